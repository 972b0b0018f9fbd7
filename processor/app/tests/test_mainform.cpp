// The main window driven in this process: its timers with an injected
// clock, the libraries it binds, the threads it starts, replaces and stops.
#include "platform/print/spooler.h"
#include "support/environ/sysprobe.h"
#include "processor/app/closerequest.h"
#include "processor/app/mainform.h"
#include "processor/tests/processor_fixture.h"

#include <cups/cups.h>

#include <atomic>
#include <filesystem>

namespace {

// The tick hook is a plain function, so the time it reports has to live outside the fixture. The
// value carries over from one test to the next, so each test sets it before it calls a timer
// handler.
std::atomic<platform::DWORD> fake_tick{0};
platform::DWORD FakeTick()
{
    return fake_tick.load();
}

class MainForm : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        saved_ = WorkingSetLimit;
    }
    // The real clock comes back first. The window and the threads it still owns then go before the
    // environment, because those threads work through TheEnviron.
    void TearDown() override
    {
        platform::SetTickCountHook(nullptr);
        form_.reset();
        ReleaseProcessorEnviron();
        WorkingSetLimit = saved_;
        ProcessorTest::TearDown();
    }

    // The window after its start-up, with the settings seeded.
    TMainForm& Form()
    {
        form_ = std::make_unique<TMainForm>();
        // StopAllThreads sleeps this long between asking the threads to stop and waiting for them.
        // Zero drops the pause but not the waits.
        form_->StopPauseMs = 0;
        // An EXPECT, because an ASSERT returns without a value and cannot stand in a function that
        // returns a reference.
        EXPECT_TRUE(form_->FormCreate()) << DayLog();
        return *form_;
    }

    std::unique_ptr<TMainForm> form_;
    std::uint64_t saved_ = 0;
};

// A print thread that runs until it is asked to stop and leaves its result.
class TFakePrint : public platform::TThread {
public:
    // The thread must have ended before the members go, since Execute still writes PrintResult
    // after it has been asked to stop.
    ~TFakePrint() override
    {
        Terminate();
        WaitFor();
    }
    std::atomic<bool> PrintResult{false};

protected:
    void Execute() override
    {
        while (!Terminated())
            platform::Sleep(5);
        PrintResult = true;
    }
};

} // namespace

TEST_F(MainForm, SpoolerStateIsLoggedOncePerInterval)
{
    // Without this variable CUPS would fall back to its default server instead of the one the
    // tests run.
    ASSERT_NE(std::getenv("CUPS_SERVER"), nullptr) << "the test services are not running";
    Seed({Dw("PSTimerCheck", 600)});
    TMainForm& form = Form();
    platform::SetTickCountHook(FakeTick);

    struct Step {
        platform::DWORD tick;
        int lines; // "Print Spooler " lines so far
    } steps[] = {{20000, 0}, {600000, 0}, {600001, 1}, {620001, 1}, {1200001, 1}, {1200002, 2}};
    for (const Step& step : steps) {
        fake_tick = step.tick;
        form.SpoolerCheckTimerTimer();
        EXPECT_EQ(CountLog("Print Spooler "), step.lines) << step.tick;
    }
    EXPECT_EQ(CountLog("Print Spooler SERVICE_RUNNING"), 2);

    // A spooler that does not answer; the next line comes an interval later.
    EnvVar nowhere("CUPS_SERVER", (scratch_ / "no-cups.sock").c_str());
    // A null server makes CUPS drop the name it has cached and read CUPS_SERVER again; otherwise
    // the changed variable would go unnoticed.
    cupsSetServer(nullptr);
    fake_tick = 1800003;
    form.SpoolerCheckTimerTimer();
    // Drops the dead socket's name again, so that it does not stay cached for later tests.
    cupsSetServer(nullptr);
    EXPECT_EQ(CountLog("Print Spooler SERVICE_STOPPED"), 1);
}

TEST_F(MainForm, NoSpoolerLineWithoutAnInterval)
{
    Seed({Dw("PSTimerCheck", -5)});
    TMainForm& form = Form();
    platform::SetTickCountHook(FakeTick);
    // The second tick is above the signed 32-bit range, so a negative interval must not start
    // logging through a signed comparison either.
    for (platform::DWORD tick : {1000000u, 4000000000u}) {
        fake_tick = tick;
        form.SpoolerCheckTimerTimer();
    }
    EXPECT_EQ(CountLog("Print Spooler"), 0);
}

TEST_F(MainForm, CloseRequestAndWorkingSetCloseTheWindowTheOrdinaryWay)
{
    Seed({});
    TMainForm& form = Form();
    form.StartThreads();
    RequestProcessorClose();
    form.TimerStopTimer();
    EXPECT_TRUE(form.Destroyed());
    EXPECT_TRUE(LogHasInOrder({"About to close...", "All threads stopped", "Orvikex.Exe quit!"}));

    // The working set: checked every 2 s of the clock; at the limit the
    // window is asked to close.
    form_.reset();
    // The second FormCreate sets up an environment of its own, so the first one is released before
    // it runs.
    ReleaseProcessorEnviron();
    TMainForm& second = Form();
    platform::SetTickCountHook(FakeTick);
    fake_tick = 500000;
    WorkingSetLimit = 1;
    second.TimerStopTimer();
    EXPECT_EQ(CountLog("CheckWorkingMemory() error 8"), 1);
    // This is 1999 ms after the check at 500000, one short of the 2 s period, so the count of
    // error lines stays at one.
    fake_tick = 501999;
    second.TimerStopTimer();
    EXPECT_EQ(CountLog("CheckWorkingMemory() error 8"), 1);
    second.ProcessMessages();
    EXPECT_TRUE(second.Destroyed());
}

TEST_F(MainForm, LibrariesAreBoundByTheirExactNamesAndFreedWhenNoLongerNeeded)
{
    // MakeBarcode without a Barcode39 value is what makes NeedsBarcodeWrapper answer true for this
    // action.
    Seed({Key(""), Sz("BarcDllPath", PROCESSOR_FAKE_LIBS), Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "lp"),
          Dw("MakeBarcode", 2)});
    TMainForm& form = Form();
    // Set between the two calls: TheEnviron is there only after FormCreate, and StartThreads loads
    // the spooler client from ExeDir.
    TheEnviron->ExeDir = PROCESSOR_FAKE_LIBS;
    form.StartThreads();
    ASSERT_NE(MaiComm2.load(), nullptr);
    ASSERT_NE(MaiComm3.load(), nullptr);
    ASSERT_NE(PrintBarcodeEx.load(), nullptr);
    char reply[8] = {};
    int size = 8;
    EXPECT_EQ(MaiComm2.load()("INVOICES", "127.0.0.1", "abc", 3, reply, 8, 5), 2003);
    EXPECT_EQ(MaiComm3.load()("x", "127.0.0.1", "", 0, reply, &size, 5, 7), 3007);
    EXPECT_EQ(PrintBarcodeEx.load()(nullptr, nullptr, "123"), 1);

    // A reload whose actions draw their barcodes as text frees the wrapper;
    // the spooler client stays.
    Seed({Key("maps\\1\\Master"), Sz("Barcode39", "1;0;0;0;;;1;0;Code39;12;0;0;0;0")});
    form.ReloadSettings();
    EXPECT_EQ(PrintBarcodeEx.load(), nullptr);
    EXPECT_FALSE(form.Libraries.BarcodeWrapper.Loaded());
    EXPECT_NE(MaiComm2.load(), nullptr);
    EXPECT_EQ(CountLog("Could not"), 0);
}

TEST_F(MainForm, MissingLibrariesAreLoggedAndTheThreadsStartAnyway)
{
    // BarcDllPath is not seeded, so the wrapper too is looked for in ExeDir, here a scratch folder
    // without libraries.
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "lp"), Dw("MakeBarcode", 1)});
    TMainForm& form = Form();
    TheEnviron->ExeDir = scratch_.Path();
    form.StartThreads();
    EXPECT_EQ(MaiComm2.load(), nullptr);
    EXPECT_EQ(PrintBarcodeEx.load(), nullptr);
    EXPECT_TRUE(LogHasInOrder({"Could not load library: " + scratch_.Path() + "/libbarwrap.so",
                               "Could not load library: libztaxapi.so", "Did start 1 threads"}));
}

TEST_F(MainForm, DefinitionsWithoutAnEscapeFileUseTheShippedOneAfterEveryStart)
{
    Seed({Key("maps\\1"), Key("maps\\2"), Sz("EscFile", "/own.esc")});
    TMainForm& form = Form();
    form.StartThreads();
    const std::u16string shipped = platform::WideFrom1253(TheEnviron->ExeDir + "/generic.esc");
    EXPECT_EQ(TheEnviron->Settings()->Maps[0].EscFile, shipped);
    EXPECT_EQ(TheEnviron->Settings()->Maps[1].EscFile, u"/own.esc");
    // The reload reads the settings afresh and so loses the path filled in by the first start;
    // StartThreads has to fill it in again.
    form.ReloadSettings();
    EXPECT_EQ(TheEnviron->Settings()->Maps[0].EscFile, shipped);
}

TEST_F(MainForm, OneFolderThreadIsReplacedAndStaleIndexesAreIgnored)
{
    Seed({Key("maps\\1"), Key("maps\\2")});
    TMainForm& form = Form();
    EXPECT_TRUE(form.ProcDirThreads.empty());
    // The definitions are already loaded here, so it is the check against the number of running
    // threads that refuses index 0.
    form.XmlFileReload(0); // no thread runs yet: nothing to replace
    form.StartThreads();
    ASSERT_EQ(form.ProcDirThreads.size(), 2u);
    const platform::DWORD first = form.ProcDirThreads[0]->ThreadID();
    const platform::DWORD second = form.ProcDirThreads[1]->ThreadID();
    form.XmlFileReload(1);
    EXPECT_EQ(form.ProcDirThreads[0]->ThreadID(), first);
    EXPECT_NE(form.ProcDirThreads[1]->ThreadID(), second);
    EXPECT_FALSE(form.ProcDirThreads[1]->Suspended());
    EXPECT_EQ(form.ProcDirThreads[1]->DefinitionIndex(), 1);
    // With two definitions the valid indexes are 0 and 1, so 2 is the first one past the end.
    form.XmlFileReload(2);
    EXPECT_EQ(form.ProcDirThreads.size(), 2u);
    EXPECT_EQ(CountLog("XmlFileReload: no folder thread at index 0, request ignored"), 1);
    EXPECT_EQ(CountLog("XmlFileReload: no folder thread at index 2, request ignored"), 1);
    EXPECT_EQ(CountLog("XmlFileReload: about to stop TProcDirThread 1"), 1);
}

TEST_F(MainForm, StoppingAllThreadsLeavesAWaitingFolderThreadItsPrintThread)
{
    Seed({Key("maps\\1")});
    TMainForm& form = Form();
    form.StartThreads();
    auto print = std::make_shared<TFakePrint>();
    print->Resume();
    // The folder thread that started it keeps its own reference while it
    // waits for the result.
    std::shared_ptr<TFakePrint> waiting = print;
    // Moved, not copied, so that the map and waiting hold the only two references. Once
    // StopAllThreads has cleared the map, the use count must be 1.
    TheEnviron->PrintThreads["lp"] = std::move(print);

    form.StopAllThreads();
    EXPECT_TRUE(TheEnviron->PrintThreads.empty());
    EXPECT_TRUE(waiting->Finished());
    // Execute sets the result only after its loop has ended, so true here shows that
    // StopAllThreads waited for the thread and did not just drop it.
    EXPECT_TRUE(waiting->PrintResult);
    EXPECT_EQ(waiting.use_count(), 1);
    EXPECT_TRUE(LogHasInOrder({"Stopping threads...", "StopAllThreads: about to stop TProcDirThread",
                               "Requested stop PrintThread for lp", "All threads stopped"}));
    EXPECT_TRUE(form.ProcDirThreads.empty());
}

TEST_F(MainForm, AReloadBeforeTheFirstIdleMomentStartsTheThreadsOnce)
{
    Seed({Key("maps\\1")});
    TMainForm& form = Form();
    // Posted before Run, so the reload is handled first and starts the threads itself; the start
    // at the first idle moment must then not add a second set.
    ASSERT_TRUE(platform::PostMessage(form.Handle(), WM_RELOAD_SETTINGS, 0, 0));
    // Closes the window after 300 ms, as Run would otherwise not return.
    form.SetTimer(99, 300, [&form] { form.Close(); });
    EXPECT_EQ(form.Run(), 0);
    EXPECT_EQ(CountLog("Did start 1 threads"), 1);
    EXPECT_EQ(CountLog("Starting TProcDirThread for "), 1);
}
