// orvikcpy as the process it is: started from the build on a scratch root
// with a registry fixture, driven by files, messages and signals, its day
// log read back.
#include "jobs_testutil.h"
#include "platform/ipc/named_event.h"
#include "platform/proc/process.h"
#include "platform/tests/dbtest.h"
#include "platform/tests/mailsink.h"
#include "platform/base/text.h"
#include "support/decode/gzipfile.h"
#include "support/environ/handles.h"
#include "support/tests/zip_testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::string kProgram = "Orvikcpy.Exe";

// The words of a PDF, as pdftotext reads them.
std::string PdfWords(const std::string& pdf)
{
    platform::Process text;
    platform::ProcessOptions options;
    options.Stdout = platform::StdStream::Pipe;
    EXPECT_EQ(text.Start({"pdftotext", pdf, "-"}, options), 0u);
    std::string words;
    text.ReadToEnd(&words, nullptr, 30000);
    return words;
}

class Orvikcpy : public JobsTest {
protected:
    void Start(const platform::ProcessOptions& options = {})
    {
        StartProgram("orvikcpy", {}, options);
        ASSERT_TRUE(WaitLog(" initialized as ")) << DayLog();
    }

    // What the program wrote to its standard output so far, waiting up to
    // limit_ms for text to appear in it.
    std::string WaitStdout(const std::string& text, int limit_ms = 20000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (stdout_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            program_.ReadAvailable(&stdout_, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return stdout_;
    }

    std::string stdout_;
};

TEST_F(Orvikcpy, StartsRecordsItselfAndCloses)
{
    Seed();
    platform::ProcessOptions options;
    options.Environment = {{"ORVIK_TEST_SECRET", "hunter2"}, {"LANG", "el_GR.UTF-8"}};
    Start(options);

    // The environment: every name, the values of harmless ones, mode 0600.
    const std::string env_file = DataDir() + "/orvikcpy.env.txt";
    ASSERT_TRUE(WaitFile(env_file));
    const std::string env = ReadFileText(env_file);
    EXPECT_NE(env.find("ORVIK_TEST_SECRET=********\r\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("hunter2"), std::string::npos);
    EXPECT_NE(env.find("LANG=el_GR.UTF-8\r\n"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(env_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The output mover runs at the lowest priority by default: ten steps
    // of nice below the program's main thread.
    auto nice_of = [&](const std::string& task) {
        std::string line = ReadFileText("/proc/" + std::to_string(program_.Pid()) + "/task/" + task + "/stat");
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 19 && rest >> field; ++i) {
        }
        return std::stoi(field);
    };
    const int main_nice = nice_of(std::to_string(program_.Pid()));
    bool lowered = false;
    for (int attempt = 0; attempt < 100 && !lowered; ++attempt) {
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(program_.Pid()) + "/task"))
            lowered = lowered || nice_of(task.path().filename().string()) == std::min(main_nice + 10, 19);
        if (!lowered)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(lowered);

    // A second copy cannot claim the names and ends.
    platform::Process second;
    ASSERT_EQ(second.Start({ProgramFile("orvikcpy")}), 0u);
    ASSERT_EQ(second.Wait(30000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(second.ExitCode(), 1u);
    EXPECT_TRUE(WaitLog("Failed to initialize handles"));

    EXPECT_EQ(CloseProgram(kProgram), 0);
    EXPECT_TRUE(LogHasInOrder({"Created mutex Global\\Orvikcpy.Exe", "Orvikcpy.Exe 1.", " initialized as ",
                               "About to close...", "Asked cp2file thread to stop", "Terminated cp2file thread",
                               "Orvikcpy.Exe quit!"}));
    EXPECT_EQ(CountLog("vscht["), 0) << "no schedule, no scheduler threads";
    // Every line of this program carries its letter.
    EXPECT_NE(DayLog().find(" C About to close..."), std::string::npos);
}

TEST_F(Orvikcpy, StopSignalClosesItAsWmCloseDoes)
{
    Seed("\"DebugFlags\"=dword:00000001\r\n");
    Start();
    ASSERT_TRUE(WaitLog("TMoveFileThread running"));
    kill(static_cast<pid_t>(program_.Pid()), SIGTERM);
    EXPECT_EQ(WaitProgramExit(), 0);
    EXPECT_TRUE(LogHasInOrder({"About to close...", "Terminated cp2file thread", "Orvikcpy.Exe quit!"}));
}

TEST_F(Orvikcpy, DeliversOutputFiles)
{
    Seed("\"DebugFlags\"=dword:00000001\r\n");
    const char* data = std::getenv("ORVIK_TEST_DATA");
    ASSERT_NE(data, nullptr);
    Start();

    // A plain file and its description.
    WriteFileText(Outdir() + "/doc.say", "OUTPATH=" + Dest() + "/doc.prn\r\n");
    WriteFileText(Outdir() + "/doc.bin", "\x1b@PRINT DATA\f");
    ASSERT_TRUE(WaitFile(Dest() + "/doc.prn"));
    EXPECT_EQ(ReadFileText(Dest() + "/doc.prn"), "\x1b@PRINT DATA\f");

    // PostScript output whose destination asks for PDF: Ghostscript makes
    // the PDF in the queue, the next pass delivers it.
    WriteFileText(Outdir() + "/report.say", "OUTPATH=" + Dest() + "/report.psa\r\n");
    fs::copy_file(std::string(data) + "/page.ps", Outdir() + "/report.bin");
    ASSERT_TRUE(WaitFile(Dest() + "/report.pdf", 60000)) << DayLog();
    const std::string pdf = ReadFileText(Dest() + "/report.pdf");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    const std::string words = PdfWords(Dest() + "/report.pdf");
    EXPECT_NE(words.find("Orvik delivery"), std::string::npos) << words;
    EXPECT_TRUE(WaitLog("About to convert " + Outdir() + "/report.bin into "));

    // A destination folder that is missing is remembered, not probed in
    // every pass.
    WriteFileText(Outdir() + "/late.say", "OUTPATH=" + Dest() + "/later/late.prn\r\n");
    WriteFileText(Outdir() + "/late.bin", "LATE");
    ASSERT_TRUE(WaitLog("Add to NonExistent: " + Dest() + "/later"));
    fs::create_directories(Dest() + "/later");
    ASSERT_TRUE(WaitLog("TMoveFileThread running", 20000, CountLog("TMoveFileThread running") + 3));
    EXPECT_FALSE(fs::exists(Dest() + "/later/late.prn"));
    EXPECT_EQ(CountLog("Add to NonExistent: " + Dest() + "/later"), 1);
    EXPECT_TRUE(fs::exists(Outdir() + "/late.bin"));

    EXPECT_EQ(CloseProgram(kProgram), 0);
    EXPECT_FALSE(fs::exists(Outdir() + "/doc.bin"));
    EXPECT_FALSE(fs::exists(Outdir() + "/report.pdf"));
}

TEST_F(Orvikcpy, PackedPostScriptForAPsaDestinationIsDeliveredAsPdf)
{
    Seed();
    const char* data = std::getenv("ORVIK_TEST_DATA");
    ASSERT_NE(data, nullptr);
    Start();
    // As an action that keeps its output packed leaves it: the description,
    // then the gzip copy of the PostScript under a name the mover does not
    // take until it is whole.
    WriteFileText(Outdir() + "/report.say", "OUTPATH=" + Dest() + "/report.psa\r\n");
    ASSERT_TRUE(GzipFile(platform::WideFromUtf8(std::string(data) + "/page.ps"),
                         platform::WideFromUtf8(Outdir() + "/report.gz_")));
    fs::rename(Outdir() + "/report.gz_", Outdir() + "/report.bin.gz");
    // Delivered, and nothing of the job stays in the queue.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Dest() + "/report.pdf") && fs::is_empty(Outdir()); }, 60000))
        << DayLog();
    const std::string words = PdfWords(Dest() + "/report.pdf");
    EXPECT_NE(words.find("Orvik delivery"), std::string::npos) << words;
    EXPECT_FALSE(fs::exists(Dest() + "/report.psa.gz"));
    EXPECT_EQ(CloseProgram(kProgram), 0);
}

TEST_F(Orvikcpy, CarriesOutMoveRequests)
{
    Seed();
    const std::string src = Dest() + "/incoming";
    fs::create_directories(src + "/2024/03");
    WriteFileText(src + "/a.pdf", "A");
    WriteFileText(src + "/2024/03/b.pdf", "B");
    const std::string outside = scratch_ / "private";
    fs::create_directories(outside);
    WriteFileText(outside + "/keys", "K");
    Start();

    WriteFileText(DataDir() + "/archive.mov", "Source=" + src + "\r\nDestination=" + Dest() + "/archive\r\n");
    WriteFileText(DataDir() + "/grab.mov", "Source=" + outside + "\r\nDestination=" + Dest() + "/grabbed\r\n");
    ASSERT_TRUE(WaitFile(Dest() + "/archive/2024/03/b.pdf"));
    ASSERT_TRUE(WaitLog("Refused request " + DataDir() + "/grab.mov of "));
    for (int i = 0; i < 200 && fs::exists(DataDir() + "/archive.mov"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::exists(DataDir() + "/archive.mov"));
    EXPECT_EQ(ReadFileText(Dest() + "/archive/a.pdf"), "A");
    EXPECT_TRUE(fs::is_empty(src));
    EXPECT_TRUE(fs::exists(DataDir() + "/grab.mov"));
    EXPECT_TRUE(fs::exists(outside + "/keys"));
    EXPECT_FALSE(fs::exists(Dest() + "/grabbed"));
    EXPECT_EQ(CloseProgram(kProgram), 0);
}

TEST_F(Orvikcpy, RunsScheduledCommandsAndRestartsThemOnReload)
{
    const std::string fds_file = scratch_ / "fds.txt";
    Seed("", "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\SCHEDULE\\1]\r\n"
             "\"MINUTE\"=\"*\"\r\n\"HOUR\"=\"*\"\r\n\"MDAY\"=\"*\"\r\n\"MONTH\"=\"*\"\r\n"
             "\"COMMAND\"=\"/bin/echo\"\r\n\"PARAMS\"=\"hello from the schedule\"\r\n\r\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\SCHEDULE\\2]\r\n"
             "\"MINUTE\"=\"*\"\r\n\"HOUR\"=\"*\"\r\n\"MDAY\"=\"*\"\r\n\"MONTH\"=\"*\"\r\n"
             "\"COMMAND\"=\"" + TestHelperProgram("jobs_helper_jobs") + "\"\r\n\"PARAMS\"=\"fds " + fds_file + "\"\r\n"
             "\"RUNHOW\"=\"StdOut\"\r\n\r\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\SCHEDULE\\3]\r\n"
             "\"MINUTE\"=\"61\"\r\n\"HOUR\"=\"*\"\r\n\"MDAY\"=\"*\"\r\n\"MONTH\"=\"*\"\r\n"
             "\"COMMAND\"=\"/bin/true\"\r\n");
    platform::ProcessOptions options;
    options.Stdout = platform::StdStream::Pipe;
    Start(options);

    // Started directly, the command writes to the program's own output.
    EXPECT_NE(WaitStdout("hello from the schedule\n").find("hello from the schedule\n"), std::string::npos);
    EXPECT_TRUE(WaitLog("Running \"/bin/echo\" hello from the schedule"));
    // A scheduled command gets none of the program's files, locks or sockets.
    ASSERT_TRUE(WaitFile(fds_file));
    EXPECT_EQ(ReadFileText(fds_file), "end\n");
    EXPECT_TRUE(WaitLog("TSchedulerThread::Execute: Refused schedule entry, MINUTE '61' has '61' outside 0-59; "
                        "not running \"/bin/true\" "));

    // The reload message stops every thread and waits for it, then starts
    // them anew.
    ASSERT_TRUE(PostToProgram(kProgram, WM_RELOAD_SETTINGS));
    EXPECT_TRUE(WaitLog("Terminated vscht[2] thread"));
    EXPECT_TRUE(LogHasInOrder({"Asked cp2file thread to stop", "Terminated cp2file thread",
                               "Asked vscht[0] thread to stop", "Asked vscht[1] thread to stop",
                               "Asked vscht[2] thread to stop", "Terminated vscht[0] thread",
                               "Terminated vscht[1] thread", "Terminated vscht[2] thread"}));
    // The restarted entries have forgotten their last run: the same minute
    // runs again.
    EXPECT_TRUE(WaitLog("Running \"/bin/echo\" hello from the schedule", 20000, 2));
    EXPECT_EQ(CloseProgram(kProgram), 0);
}

// The tables of users' queries with one request, and the registry of a
// program that answers the requests of that database every minute.
class OrvikcpyQueries : public Orvikcpy {
protected:
    void Prepare(const std::string& query, const std::string& recipient)
    {
        ASSERT_TRUE(db_.Ready());
        db_.Run("CREATE TABLE orvik_uxquery (RXID INT PRIMARY KEY, UQUERY TEXT, QRYTITLE VARCHAR(200), QREADY INT NULL, "
                "CREDAYTIME DATETIME, STARTRUN DATETIME NULL, ENDRUN DATETIME NULL, QRESULT TEXT NULL)");
        db_.Run("CREATE TABLE orvik_usrquery (RXID INT, EMAILTO VARCHAR(200))");
        db_.Run("INSERT INTO orvik_uxquery VALUES (21, '" + query + "', 'Answer', NULL, NOW(), NULL, NULL, NULL)");
        db_.Run("INSERT INTO orvik_usrquery VALUES (21, '" + recipient + "')");
        std::string costr;
        for (char c : db_.Odbc()) {
            if (c == '\\' || c == '"')
                costr += '\\';
            costr += c;
        }
        Seed("\"UqueriesDir\"=\"" + Results() + "\"\r\n\"SmtpHostPort\"=\"127.0.0.1:" + std::to_string(SmtpSinkPort()) +
                 "\"\r\n\"SmtpFrom\"=\"orvik@example.com\"\r\n",
             "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\ADO\\1]\r\n\"AdoAlias\"=\"Reports\"\r\n"
             "\"dbType\"=\"mysql\"\r\n\"AdoCoStr\"=\"" + costr + "\"\r\n\r\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\SCHEDULE\\1]\r\n"
             "\"MINUTE\"=\"*\"\r\n\"HOUR\"=\"*\"\r\n\"MDAY\"=\"*\"\r\n\"MONTH\"=\"*\"\r\n"
             "\"COMMAND\"=\"RUNQUERIES\"\r\n\"PARAMS\"=\"reports\"\r\n");
    }
    std::string Results() const { return scratch_ / "uq"; }

    TestDatabase db_;
};

TEST_F(OrvikcpyQueries, ScheduledUserQueries)
{
    const std::string asker = UniqueAddress("asker");
    Prepare("SELECT 6 * 7", asker);
    Start();
    ASSERT_TRUE(WaitFile(Results() + "/21.zip"));
    EXPECT_EQ(SinkMessagesTo(asker, 1).size(), 1u);
    EXPECT_EQ(CloseProgram(kProgram), 0);
    const std::vector<ZipItem> zip = ReadZip(Results() + "/21.zip");
    ASSERT_EQ(zip.size(), 1u);
    EXPECT_EQ(zip[0].data, "Answer\r\n\"42\",\r\n");
    EXPECT_EQ(db_.Scalar("SELECT QREADY FROM orvik_uxquery WHERE RXID = 21"), "1");
}

// A run of users' queries that is still busy when the program closes used
// to go on with the settings and the log taken from under it.
TEST_F(OrvikcpyQueries, CloseWaitsForARunningQuery)
{
    const std::string asker = UniqueAddress("asker");
    Prepare("SELECT SLEEP(2)", asker);
    Start();
    ASSERT_TRUE(WaitLog("About to execute: SELECT SLEEP(2)"));
    EXPECT_EQ(CloseProgram(kProgram), 0);
    // The request in hand was finished before the program ended.
    EXPECT_EQ(db_.Scalar("SELECT QREADY FROM orvik_uxquery WHERE RXID = 21"), "1");
    EXPECT_TRUE(fs::exists(Results() + "/21.zip"));
    EXPECT_TRUE(LogHasInOrder({"About to execute: SELECT SLEEP(2)", "Orvikcpy.Exe quit!"}));
}

} // namespace
