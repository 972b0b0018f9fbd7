// The processor as the process it is: started from the build tree on a
// scratch ORVIK_ROOT with settings seeded by orvikreg, driven by files in
// its spool folders, its reload event and window messages, and read back
// from its day log.
#include "platform/ipc/named_event.h"
#include "platform/ipc/window.h"
#include "processor/tests/processor_fixture.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

const char kName[] = "Orvikex.Exe";

class Program : public ProcessorTest {
protected:
    // Definitions 1 and 2 with the shipped escape file (no EscFile of their
    // own), Greek DOS print data and one printing action each.
    void SeedTwoDefinitions(const std::vector<std::string>& more = {})
    {
        std::vector<std::string> lines = {Key("maps\\1"),         Dw("Encoding", 437), Key("maps\\1\\Master"),
                                          Sz("Printer", "lp"),    Key("maps\\2"),      Dw("Encoding", 437),
                                          Key("maps\\2\\Master"), Sz("Printer", "lp")};
        lines.insert(lines.end(), more.begin(), more.end());
        Seed(lines);
    }

    void StartProcessor(const std::vector<std::string>& args = {})
    {
        StartProgram("orvikex", args);
        ASSERT_TRUE(WaitLog("Did start ")) << DayLog();
    }
};

// A captured job as a dot-matrix (ESC/P) and a laser (PCL) driver write
// them: set-up sequences, Greek in code page 737, line ends and a form feed.
std::string EscpAndPclJob()
{
    const std::string E = "\x1b";
    return E + "@" + E + "x1" + E + "t\x0e" + E + "E" + "\x8f\x8b\x9d" + E + "F" + " INVOICE 17\r\n" + E + "3\x18" +
           E + std::string("$\x10\x00", 3) + "line two\r\n" + E + "%-12345X@PJL JOB NAME=\"x\"\r\n" + E + "E" + E + "&l26A" + E +
           "&l0O" + E + "(10U" + E + "(s0p16.67h8.5v0s0b0T" + "total 3,50\r\n\x0c";
}

} // namespace

TEST_F(Program, StartsServesAJobWithTheShippedEscapesAndClosesOnWmClose)
{
    SeedTwoDefinitions();
    WriteFileText(Folder(1) + "/orvik_0000000017.txt", EscpAndPclJob());
    StartProcessor();
    EXPECT_TRUE(LogHasInOrder({"X Created mutex Global\\Orvikex.Exe", "X Orvikex.Exe 1.0.0.1 initialized as ",
                               "X Orvikex.Exe temp ascii: " + Spool(), "X Locale id: ", "X Did start 3 threads"}));
    EXPECT_TRUE(WaitLog("Starting TProcDirThread for " + Spool() + "/1"));
    EXPECT_TRUE(WaitLog("Starting TProcDirThread for " + Spool() + "/2"));

    const std::string working = Folder(1) + "/!orvik_0000000017.tx1";
    ASSERT_TRUE(WaitFile(working)) << DayLog();
    // Its action prints on a form that it does not have: it stays.
    EXPECT_TRUE(WaitLog("TProcDirThread::ProcessFile_1_2: value (1) without cXMLINFO"));
    EXPECT_EQ(ReadFileText(working), platform::G("ΠΜζ INVOICE 17\r\nline two\r\n\r\ntotal 3,50\r\n\x0c"));
    EXPECT_EQ(ReadFileText(Folder(1) + "/!orvik_0000000017.bin1"), EscpAndPclJob());

    EXPECT_EQ(CloseProgram(kName), 0);
    EXPECT_TRUE(LogHasInOrder({"About to close...", "Stopping threads...",
                               "StopAllThreads: about to stop TProcDirThread", "All threads stopped",
                               "Orvikex.Exe quit!"}));
    EXPECT_EQ(CountLog("Stopping threads..."), 1);
}

TEST_F(Program, ASecondInstanceIsRefusedAndLeavesTheFirstAlone)
{
    SeedTwoDefinitions();
    StartProcessor();
    const platform::HWND first = ProgramWindow(kName);
    ASSERT_NE(first, nullptr);

    platform::Process second;
    ASSERT_EQ(second.Start({ProgramFile("orvikex")}), 0u);
    ASSERT_EQ(second.Wait(30000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(second.ExitCode(), 1u);
    EXPECT_TRUE(LogHasInOrder({"CreateMutex FAILURE for Global\\Orvikex.Exe: error 183", "Failed to initialize handles"}));
    EXPECT_EQ(CountLog("Did start"), 1);

    EXPECT_EQ(platform::FindWindowByProp(kName), first);
    EXPECT_EQ(CloseProgram(kName), 0);
}

TEST_F(Program, TheReloadEventRereadsTheSettingsAndRestartsTheThreads)
{
    Seed({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "lp")});
    StartProcessor();
    EXPECT_TRUE(WaitLog("Did start 2 threads"));

    SeedTwoDefinitions();
    ASSERT_EQ(platform::SetNamedEvent("Global\\EV_Orvikex.Exe"), 0u);
    ASSERT_TRUE(WaitLog("Did start 3 threads")) << DayLog();
    EXPECT_TRUE(LogHasInOrder({"Did start 2 threads", "Stopping threads...", "All threads stopped",
                               "Did start 3 threads"}));
    EXPECT_TRUE(WaitLog("Starting TProcDirThread for " + Spool() + "/2"));
    // The new definition is served.
    WriteFileText(Folder(2) + "/orvik_0000000002.txt", "second\r\n");
    EXPECT_TRUE(WaitFile(Folder(2) + "/!orvik_0000000002.tx1"));
    EXPECT_EQ(CloseProgram(kName), 0);
}

TEST_F(Program, AJobCapturedWhilePrintingIsStoppedWaitsAndIsTakenWhenPrintingIsSwitchedOn)
{
    SeedTwoDefinitions({Key(""), Dw("Printing", 0)});
    StartProcessor();
    ASSERT_TRUE(WaitLog("Starting TProcDirThread for " + Spool() + "/1")) << DayLog();
    const std::string job = Folder(1) + "/orvik_0000000031.txt";
    WriteFileText(job, "captured while stopped\r\n");
    ASSERT_TRUE(WaitLog("Printing is stopped, " + job + " waits until it is switched on")) << DayLog();
    EXPECT_TRUE(Exists(job));

    // The main window's switch: the value, then the reload event.
    Seed({Key(""), Dw("Printing", 1)});
    ASSERT_EQ(platform::SetNamedEvent("Global\\EV_Orvikex.Exe"), 0u);
    EXPECT_TRUE(WaitFile(Folder(1) + "/!orvik_0000000031.tx1")) << DayLog();
    EXPECT_FALSE(Exists(job));
    EXPECT_EQ(CloseProgram(kName), 0);
}

TEST_F(Program, AFolderThreadIsReplacedAloneAndAStaleRequestIsIgnored)
{
    SeedTwoDefinitions();
    StartProcessor();
    ASSERT_TRUE(WaitLog("Starting TProcDirThread for ", 20000, 2));
    ASSERT_TRUE(PostToProgram(kName, 0x8002, 5));
    EXPECT_TRUE(WaitLog("XmlFileReload: no folder thread at index 5, request ignored"));
    ASSERT_TRUE(PostToProgram(kName, 0x8002, 1));
    EXPECT_TRUE(WaitLog("XmlFileReload: about to stop TProcDirThread 1"));
    EXPECT_TRUE(WaitLog("Starting TProcDirThread for " + Spool() + "/2", 20000, 2));
    EXPECT_EQ(CountLog("Starting TProcDirThread for " + Spool() + "/1"), 1);
    EXPECT_EQ(CountLog("Stopping threads..."), 0);
    EXPECT_EQ(CloseProgram(kName), 0);
}

TEST_F(Program, ClosesItselfAtTheWorkingSetLimit)
{
    SeedTwoDefinitions();
    StartProgram("orvikex", {"--working-set-limit", "1"});
    EXPECT_EQ(WaitProgramExit(), 0);
    // The memory check may come before or after the threads' start on a
    // busy machine; either way the close follows it in order.
    EXPECT_TRUE(LogHasInOrder({"CheckWorkingMemory() error 8", "About to close...", "All threads stopped",
                               "Orvikex.Exe quit!"}));
}

TEST_F(Program, AStopSignalClosesItAsWmCloseDoes)
{
    SeedTwoDefinitions();
    StartProcessor();
    ASSERT_EQ(kill(static_cast<pid_t>(program_.Pid()), SIGTERM), 0);
    EXPECT_EQ(WaitProgramExit(), 0);
    EXPECT_TRUE(LogHasInOrder({"About to close...", "All threads stopped", "Orvikex.Exe quit!"}));
}

TEST_F(Program, BindsItsLibrariesByTheirExactNamesFromItsFolders)
{
    // A program folder of its own, with the spooler client beside the
    // program; the barcode wrapper in the folder BarcDllPath names.
    const std::string folder = scratch_ / "program";
    std::filesystem::create_directories(folder);
    for (const char* file : {"orvikex", "generic.esc"})
        std::filesystem::copy_file(ProgramFile(file), folder + "/" + file);
    std::filesystem::copy_file(std::string(PROCESSOR_FAKE_LIBS) + "/libztaxapi.so", folder + "/libztaxapi.so");
    SeedTwoDefinitions({Key(""), Sz("BarcDllPath", PROCESSOR_FAKE_LIBS), Key("maps\\2\\Master"),
                        Dw("MakeBarcode", 1)});
    ASSERT_EQ(program_.Start({folder + "/orvikex"}), 0u);
    ASSERT_TRUE(WaitLog("Did start 3 threads"));
    EXPECT_EQ(CountLog("Could not"), 0) << DayLog();
    EXPECT_EQ(CloseProgram(kName), 0);

    // A program folder without the spooler client; a wrapper without its
    // entry point.
    std::filesystem::remove(folder + "/libztaxapi.so");
    SeedTwoDefinitions({Key(""), Sz("BarcDllPath", std::string(PROCESSOR_FAKE_LIBS) + "/bare/"),
                        Key("maps\\2\\Master"), Dw("MakeBarcode", 1)});
    ASSERT_EQ(program_.Start({folder + "/orvikex"}), 0u);
    ASSERT_TRUE(WaitLog("Did start 3 threads", 20000, 2));
    EXPECT_TRUE(WaitLog("Could not load library: libztaxapi.so"));
    EXPECT_TRUE(WaitLog("Could not get proc. address for _print_barcode!"));
    EXPECT_EQ(CloseProgram(kName), 0);
}

TEST_F(Program, AJobHeldOpenByItsWriterIsTakenOnlyOnceItIsClosed)
{
    SeedTwoDefinitions();
    StartProcessor();
    const std::string job = Folder(1) + "/orvik_0000000100.txt";

    platform::Process writer;
    platform::ProcessOptions options;
    options.Stdin = platform::StdStream::Pipe;
    options.Stdout = platform::StdStream::Pipe;
    ASSERT_EQ(writer.Start({TestHelperProgram("processor_helper_slowwriter"), job, "first half\r\n", "second half\r\n"},
                           options),
              0u);
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out.find("open\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        writer.ReadAvailable(&out, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(out.find("open\n"), std::string::npos);

    // Passes go by; the job is reported once and not touched.
    ASSERT_TRUE(WaitLog("Error 32 trying to open " + job)) << DayLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(CountLog("Error 32 trying to open " + job), 1);
    EXPECT_FALSE(Exists(Folder(1) + "/!orvik_0000000100.txt"));
    EXPECT_TRUE(Exists(job));

    ASSERT_EQ(writer.WriteStdin("close\n", 5000), 0u);
    ASSERT_EQ(writer.Wait(20000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(writer.ExitCode(), 0u);
    const std::string working = Folder(1) + "/!orvik_0000000100.tx1";
    ASSERT_TRUE(WaitFile(working));
    EXPECT_EQ(ReadFileText(working), "first half\r\nsecond half\r\n");
    EXPECT_EQ(CloseProgram(kName), 0);
}
