// The worker programs' states, start, stop and reload, against the real
// worker programs of the build started on a scratch root, a worker that
// holds its mutex without a window yet, and the real service program with
// stand-in workers.
#include "control/workers/programstate.h"
#include "control/workers/startstop.h"

#include "platform/ipc/presence.h"
#include "support/environ/environ.h"
#include "support/environ/workerprograms.h"
#include "support/tests/message_catcher.h"
#include "support/tests/program_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

std::string States(const cWORKERPOLL& poll)
{
    std::string text;
    for (std::int32_t state : poll.State) {
        cPROGRAMSTATEPAINT paint{};
        text += (ProgramStatePaint(state, paint) ? paint.Text : "?") + std::string(";");
    }
    return text;
}

class WorkerStates : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ImportWorkerSettings();
        env_ = std::make_unique<cENVIRON>();
        TheEnviron = env_.get();
        poll_ = std::make_unique<cWORKERPOLL>(*env_);
    }
    void TearDown() override
    {
        EndRunningWorkers();
        if (service_.Started() && !service_.HasEnded())
            service_.Terminate(2000);
        poll_.reset();
        TheEnviron = nullptr;
        env_.reset();
        ProgramTest::TearDown();
    }

    static std::string BinFolder() { return fs::path(ProgramFile("orvikreg")).parent_path().string(); }
    std::string ServiceInfo() const { return DataDir() + "/srvdata/ServiceInfo.dat"; }

    // Polls now, whatever the time since the last poll.
    std::string PollNow()
    {
        poll_->Force();
        EXPECT_TRUE(poll_->Poll(platform::GetTickCount() | 1));
        return States(*poll_);
    }

    // Waits until the worker runs and shows its window.
    bool WaitWindow(int index) { return WaitUntil([&] { return RunningWorkerWindow(WorkerPrograms[index]); }, 30000); }

    // Waits until the worker has recorded its start in ServiceInfo.dat.
    bool WaitRecorded(int index)
    {
        return WaitUntil([&] {
            return ReadFileText(ServiceInfo()).find(std::string(WorkerPrograms[index].FileName) + "=") !=
                   std::string::npos;
        });
    }

    // Starts a worker that holds its mutex without a window yet; what it
    // said ("held", or "taken" when the name was not free).
    std::string StartLockHolder(platform::Process& holder, const std::string& file_name)
    {
        platform::ProcessOptions pipes;
        pipes.Stdin = platform::StdStream::Pipe;
        pipes.Stdout = platform::StdStream::Pipe;
        EXPECT_EQ(holder.Start({TestHelperProgram("control_workers_helper_lockholder"), file_name}, pipes), 0u);
        std::string said;
        WaitUntil([&] {
            holder.ReadAvailable(&said, nullptr);
            return said.find('\n') != std::string::npos;
        });
        return said;
    }

    // Starts the real service program from a folder of its own, beside
    // stand-ins of the four workers; the folder.
    std::string StartServiceWithStandIns()
    {
        const std::string folder = scratch_ / "service";
        fs::create_directories(folder);
        fs::copy_file(ProgramFile("orviksv"), folder + "/orviksv");
        for (const cWORKERPROGRAM& program : WorkerPrograms)
            fs::copy_file(TestHelperProgram("service_helper_standin"), folder + "/" + program.Binary);
        platform::ProcessOptions quiet;
        quiet.Stdout = platform::StdStream::Null;
        quiet.Stderr = platform::StdStream::Null;
        EXPECT_EQ(service_.Start({folder + "/orviksv"}, quiet), 0u);
        return folder;
    }

    MessageCatcher messages_;
    std::unique_ptr<cENVIRON> env_;
    std::unique_ptr<cWORKERPOLL> poll_;
    platform::Process service_;
};

} // namespace

TEST(WorkerStatePaint, EachStateHasItsTextAndColourAndOthersLeaveTheBox)
{
    struct Case {
        std::int32_t state;
        bool painted;
        std::string text;
        int r, g, b;
    } cases[] = {{0, true, "Not found", 255, 0, 0}, {1, true, "EXE", 0, 0, 160}, {2, true, "Service", 0, 128, 0},
                 {3, false, "", 0, 0, 0},          {-1, false, "", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        cPROGRAMSTATEPAINT paint{"unchanged", 1, 2, 3};
        EXPECT_EQ(ProgramStatePaint(c.state, paint), c.painted);
        if (c.painted)
            EXPECT_EQ(std::tie(paint.Text, paint.R, paint.G, paint.B),
                      std::make_tuple(c.text, std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)));
        else
            EXPECT_EQ(std::string(paint.Text), "unchanged");
    }
}

TEST_F(WorkerStates, TheBoxesFollowTheMutexHoldersAndServiceInfo)
{
    EXPECT_EQ(PollNow(), "Not found;Not found;Not found;Not found;");

    // The listener and the background jobs, started as the dialog starts
    // them; the processor still starting (its mutex held, no window yet).
    const bool checked[4] = {true, false, false, true};
    platform::DWORD last_error = 0;
    EXPECT_EQ(StartStopWorkers(true, checked, BinFolder(), last_error), "");
    ASSERT_TRUE(WaitWindow(0) && WaitWindow(3)) << DayLog();
    ASSERT_TRUE(WaitRecorded(0) && WaitRecorded(3));
    platform::Process starting;
    ASSERT_EQ(StartLockHolder(starting, "Orvikex.Exe"), "held\n");

    struct Case {
        const char* what;
        const char* service_info; // nullptr: no file
        const char* states;
    } cases[] = {
        {"as they recorded it", nullptr, "EXE;EXE;Not found;EXE;"},
        {"listed 1 by an earlier run under the service", "Orviklis.Exe=1\r\nOrvikcpy.Exe=0\r\n",
         "Service;EXE;Not found;EXE;"},
        {"names compared without case, other lines ignored", "orviklis.exe=1\r\nnoise\r\nOrvikex.Exe=1=2\r\n",
         "Service;EXE;Not found;EXE;"},
        {"a flag that is no number reads 0", "Orviklis.Exe=yes\r\nOrvikcpy.Exe=1\r\n", "EXE;EXE;Not found;Service;"},
        {"listed but not running", "Orvikdb.Exe=1\r\n", "EXE;EXE;Not found;EXE;"},
    };
    const std::string recorded = ReadFileText(ServiceInfo());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.service_info)
            WriteFileText(ServiceInfo(), c.service_info);
        else
            WriteFileText(ServiceInfo(), recorded);
        EXPECT_EQ(PollNow(), c.states);
    }

    starting.CloseStdin();
    EXPECT_EQ(starting.Wait(10000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(PollNow(), "EXE;Not found;Not found;EXE;");
}

TEST_F(WorkerStates, AWorkerStartingDuringAPollIsNeverRefused)
{
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        cWORKERPOLL poll(*env_);
        while (!stop) {
            poll.Force();
            poll.Poll(platform::GetTickCount() | 1);
        }
    });
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        platform::Process holder;
        refused += StartLockHolder(holder, "Orviklis.Exe").find("taken") != std::string::npos;
        holder.CloseStdin();
        holder.Wait(10000);
    }
    stop = true;
    poller.join();
    EXPECT_EQ(refused, 0);
    // Nor does a probe leave a name behind that it found free.
    EXPECT_FALSE(fs::exists(scratch_ / "root/run/mutex.Global%5COrvikex.Exe"));
}

TEST_F(WorkerStates, ACloseRequestNeverReachesAForgedWindow)
{
    // Another program of the system's group publishes a window under the
    // database processor's name while the worker does not run, then again
    // while it runs.
    ChildLines forger;
    ASSERT_EQ(forger.Start({TestHelperProgram("platform_helper_objects"), "window", "Orvikdb.Exe"}), 0u);
    ASSERT_NE(forger.WaitLine("ready"), "");
    StopPdfProcessing();
    EXPECT_EQ(forger.WaitLine("close", 1000), "");

    const bool database[4] = {false, false, true, false};
    platform::DWORD last_error = 0;
    StartStopWorkers(true, database, BinFolder(), last_error);
    ASSERT_TRUE(WaitWindow(2)) << DayLog();
    StopPdfProcessing();
    EXPECT_TRUE(WaitUntil([&] { return PollNow() == "Not found;Not found;Not found;Not found;"; }));
    EXPECT_EQ(forger.WaitLine("close", 1000), "");
}

TEST_F(WorkerStates, AWorkerThatServiceInfoDoesNotListIsNotShownAsService)
{
    const bool checked[4] = {true, false, false, false};
    platform::DWORD last_error = 0;
    StartStopWorkers(true, checked, BinFolder(), last_error);
    ASSERT_TRUE(WaitWindow(0) && WaitRecorded(0));
    WriteFileText(ServiceInfo(), "Orvikcpy.Exe=1\r\n");
    EXPECT_EQ(PollNow(), "EXE;Not found;Not found;Not found;");
    fs::remove(ServiceInfo());
    EXPECT_EQ(PollNow(), "EXE;Not found;Not found;Not found;");
}

TEST_F(WorkerStates, WorkersTheServiceStartedAreServiceWithoutAServiceInfoLine)
{
    // The service program beside stand-ins of the four workers, which
    // record nothing in ServiceInfo.dat.
    StartServiceWithStandIns();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(WaitWindow(i)) << WorkerPrograms[i].FileName;
    EXPECT_FALSE(fs::exists(ServiceInfo()));
    EXPECT_EQ(PollNow(), "Service;Service;Service;Service;");
    // Listed 0 (a plain program's line left from an earlier run): the line
    // holds until the worker writes its own.
    WriteFileText(ServiceInfo(), "Orvikex.Exe=0\r\n");
    EXPECT_EQ(PollNow(), "Service;EXE;Service;Service;");
}

TEST_F(WorkerStates, StoppingAWorkerTheServiceRunsSaysTheServiceStartsItAgain)
{
    const std::string folder = StartServiceWithStandIns();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(WaitWindow(i)) << WorkerPrograms[i].FileName;
    EXPECT_EQ(ServiceProgramProcess(folder), service_.Pid());
    platform::DWORD before = 0;
    WorkerHolder(WorkerPrograms[1].FileName, before);

    const bool processor[4] = {false, true, false, false};
    platform::DWORD last_error = 0;
    std::string notice;
    EXPECT_EQ(StartStopWorkers(false, processor, folder, last_error, &notice), "");
    EXPECT_EQ(notice, "Orvikex.Exe closed. The service program orviksv (pid " + std::to_string(service_.Pid()) +
                          ") that started it starts it again within 3 seconds: stop the service to keep it stopped.");
    // And so it does, as a new process.
    EXPECT_TRUE(WaitUntil([&] {
        platform::DWORD pid = 0;
        WorkerHolder(WorkerPrograms[1].FileName, pid);
        return pid != 0 && pid != before;
    }, 30000));

    // A worker this program started is closed for good: nothing to tell.
    service_.Terminate(5000);
    EXPECT_TRUE(WaitUntil([&] { return PollNow() == "Not found;Not found;Not found;Not found;"; }, 30000));
    const bool listener[4] = {true, false, false, false};
    StartStopWorkers(true, listener, BinFolder(), last_error);
    ASSERT_TRUE(WaitWindow(0));
    EXPECT_EQ(StartStopWorkers(false, listener, BinFolder(), last_error, &notice), "");
    EXPECT_EQ(notice, "");
}

TEST_F(WorkerStates, StartFromTheProgramFolderReloadAndCloseEachWorker)
{
    // Nothing runs: reload signals go nowhere, silently.
    NotifyPrograms();
    EXPECT_TRUE(messages_.Texts.empty());

    const bool all[4] = {true, true, true, true};
    platform::DWORD last_error = 0;
    EXPECT_EQ(StartStopWorkers(true, all, BinFolder(), last_error), "");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(WaitWindow(i)) << WorkerPrograms[i].FileName << "\n" << DayLog();
    platform::DWORD pids[4] = {};
    for (int i = 0; i < 4; ++i)
        WorkerHolder(WorkerPrograms[i].FileName, pids[i]);

    // A second start of running workers starts nothing.
    for (const cWORKERPROGRAM& program : WorkerPrograms) {
        bool started = true;
        EXPECT_EQ(StartWorker(program, BinFolder(), started), 0u);
        EXPECT_FALSE(started) << program.FileName;
    }

    const int opened = CountLog("L Opening TCP...");
    const int threads = CountLog("X Did start");
    NotifyPrograms();
    EXPECT_TRUE(messages_.Texts.empty());
    EXPECT_TRUE(WaitUntil([&] { return CountLog("L Opening TCP...") > opened; })) << DayLog();
    EXPECT_TRUE(WaitUntil([&] { return CountLog("X Did start") > threads; })) << DayLog();

    EXPECT_EQ(StartStopWorkers(false, all, BinFolder(), last_error), "");
    EXPECT_TRUE(WaitUntil([&] { return PollNow() == "Not found;Not found;Not found;Not found;"; }));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(WaitUntil([&] { return kill(static_cast<pid_t>(pids[i]), 0) != 0; }))
            << WorkerPrograms[i].FileName << " still runs";
}

TEST_F(WorkerStates, AFailedStartIsToldAndTheOthersStillStart)
{
    const std::string folder = scratch_ / "bin";
    fs::create_directories(folder);
    fs::create_symlink(ProgramFile("orvikcpy"), folder + "/orvikcpy");
    const bool checked[4] = {true, false, false, true};
    platform::DWORD last_error = 0;
    EXPECT_EQ(StartStopWorkers(true, checked, folder, last_error), "Failed to start helper app., error 2");
    EXPECT_EQ(last_error, 2u);
    EXPECT_TRUE(WaitWindow(3));
}

TEST_F(WorkerStates, StopPdfProcessingClosesTheDatabaseProcessorOnly)
{
    StopPdfProcessing(); // nothing runs: nothing happens
    const bool checked[4] = {false, false, true, true};
    platform::DWORD last_error = 0;
    StartStopWorkers(true, checked, BinFolder(), last_error);
    ASSERT_TRUE(WaitWindow(2) && WaitWindow(3));
    StopPdfProcessing();
    EXPECT_TRUE(WaitUntil([&] { return !RunningWorkerWindow(WorkerPrograms[2]); }));
    EXPECT_NE(RunningWorkerWindow(WorkerPrograms[3]), nullptr);
}
