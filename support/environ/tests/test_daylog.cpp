// The day log: its line format and lock, several processes writing one
// file, the queue and its forwarder to the log service, the purge of old
// day logs, the scoped timer and the locked file class.
#include "support/environ/environ.h"

#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/proc/process.h"
#include "platform/proc/progname.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "support/text/autolock.h"
#include "support/environ/fileex.h"
#include "support/environ/logforward.h"
#include "support/environ/profiler.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/fake_logservice.h"
#include "platform/tests/systemtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <set>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The lines of a file, split at CR LF (a line without CR LF is kept as it
// stands, so a broken line shows).
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::vector<std::string> Queue(cENVIRON& env)
{
    cAUTOLOCK hold(env.LogLock.get(), "test");
    return env.LogQueue.Lines();
}

// Each test gets empty folders of its own for ORVIK_ROOT and TESKLOGD.
class DayLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetProgramFileName("Orvikex.Exe");
        PointOrvikFolders(scratch_);
    }
    void TearDown() override { TheEnviron = nullptr; }

    std::string DayFile(const char* yyyymmdd) const { return log_dir_ + "/" + yyyymmdd + ".log"; }
    std::string TodayFile() const
    {
        platform::SYSTEMTIME now = platform::GetLocalTime();
        char name[16];
        std::snprintf(name, sizeof name, "%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
        return DayFile(name);
    }

    ScratchFolder scratch_;
    const std::string log_dir_ = scratch_ / "data";
};

// A loopback port nobody listens on now (a log service held it a moment).
int ClosedPort()
{
    FakeLogService probe;
    return probe.Port();
}

} // namespace

TEST_F(DayLog, TheFolderFromTeskLogdIsMadeAndTheLineHasItsExactForm)
{
    cENVIRON env;
    EXPECT_EQ(env.DataDir, log_dir_);
    EXPECT_TRUE(fs::is_directory(log_dir_));

    struct Case {
        const char* text;
        const char* logged;
    } cases[] = {
        {"one\r\n\ttwo  three", "one two three"},
        {"  leading", " leading"},
        {"trailing \t", "trailing "},
        {"\t\t", " "},
        {"", ""},
    };
    std::string expected;
    for (const Case& c : cases) {
        env.LogMessageAt(MakeSystemTime(2024, 3, 5, 7, 8, 9, 45), c.text);
        expected += std::string("07:08:09.045 X ") + c.logged + "\r\n";
    }
    env.LogMessageAt(MakeSystemTime(2024, 3, 5, 7, 8, 9, 45), nullptr);
    EXPECT_EQ(ReadFileText(DayFile("20240305")), expected);
}

TEST_F(DayLog, LinesAroundMidnightGoToTheirOwnDayFiles)
{
    cENVIRON env;
    env.LogMessageAt(MakeSystemTime(2023, 12, 31, 23, 59, 59, 999), "before");
    env.LogMessageAt(MakeSystemTime(2024, 1, 1, 0, 0, 0, 0), "after");
    EXPECT_EQ(ReadFileText(DayFile("20231231")), "23:59:59.999 X before\r\n");
    EXPECT_EQ(ReadFileText(DayFile("20240101")), "00:00:00.000 X after\r\n");
}

// The service runs the workers with UMask=0027; the control program an
// operator of the system's group runs appends to the same day log.
TEST_F(DayLog, ANewDayLogStaysAppendableByTheGroupUnderTheServiceUmask)
{
    cENVIRON env;
    platform::TCriticalSection lock;
    const mode_t old = ::umask(0027);
    env.LogMessageAt(MakeSystemTime(2024, 3, 5, 7, 8, 9, 45), "first");
    LogEafdssLock = &lock;
    env.LogEafdssFwd("fiscal");
    LogEafdssLock = nullptr;
    ::umask(old);
    for (const std::string& file : {DayFile("20240305"), log_dir_ + "/EafdssFwd.log"}) {
        const fs::perms perms = fs::status(file).permissions();
        EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                              fs::perms::group_write)
            << file;
    }
}

TEST_F(DayLog, ProgramLetters)
{
    struct Case {
        const char* name;
        char letter;
    } cases[] = {
        {"Orvik.Exe", 'F'},    {"ORVIKLIS.EXE", 'L'}, {"Orvikex.Exe", 'X'}, {"orvikdb.exe", 'D'},
        {"Orvikcpy.Exe", 'C'}, {"orviksv.exe", 'U'},  {"Orvik", 'U'},       {"support_daylog", 'U'},
        {"", 'U'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramLetterOf(c.name), c.letter) << c.name;
    EXPECT_EQ(ProgramLetter(), 'X');
}

TEST_F(DayLog, LinesAreQueuedOnlyOnceTheLockExists)
{
    cENVIRON env;
    env.LogMessage("before the lock");
    env.LogLock = std::make_unique<platform::TCriticalSection>();
    env.LogMessageAt(MakeSystemTime(2024, 3, 5, 1, 2, 3, 4), "a\tb");
    EXPECT_EQ(Queue(env), std::vector<std::string>{"01:02:03.004 X a b"});
}

TEST_F(DayLog, SeveralLinesAtOnceKeepTheirOrderAndFormAndAreQueuedEach)
{
    cENVIRON env;
    env.LogMessage("alone");
    env.LogLock = std::make_unique<platform::TCriticalSection>();
    env.LogMessages({"first\tline", "second", ""});
    env.LogMessages({});
    const std::vector<std::string> queued = Queue(env);
    ASSERT_EQ(queued.size(), 3u);
    const std::string stamp = queued[0].substr(0, 15); // "hh:nn:ss.zzz X "
    EXPECT_EQ(queued, (std::vector<std::string>{stamp + "first line", stamp + "second", stamp}));
    // The day files in their order (a run over midnight has two).
    std::set<std::string> days;
    for (const auto& e : fs::directory_iterator(log_dir_))
        days.insert(e.path().string());
    std::string text;
    for (const std::string& day : days)
        text += ReadFileText(day);
    const std::string block = queued[0] + "\r\n" + queued[1] + "\r\n" + queued[2] + "\r\n";
    ASSERT_GE(text.size(), block.size());
    EXPECT_EQ(text.substr(text.size() - block.size()), block);
    EXPECT_NE(text.find("alone\r\n"), std::string::npos);
}

TEST_F(DayLog, ALineThatCannotGetTheLockIsDroppedAndNotQueued)
{
    cENVIRON env;
    env.LogLock = std::make_unique<platform::TCriticalSection>();
    env.LogMessageAt(MakeSystemTime(2024, 3, 5, 1, 0, 0, 0), "first");

    // Another writer holds the lock of the first 10 bytes for longer than a
    // writer waits (about 3 s).
    platform::FileHandle other;
    ASSERT_EQ(other.Open(DayFile("20240305"), platform::GENERIC_READ | platform::GENERIC_WRITE,
                         platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, platform::OPEN_EXISTING),
              0u);
    ASSERT_EQ(other.Lock(0, 10, platform::LOCKFILE_EXCLUSIVE_LOCK | platform::LOCKFILE_FAIL_IMMEDIATELY), 0u);
    env.LogMessageAt(MakeSystemTime(2024, 3, 5, 1, 0, 1, 0), "blocked");
    other.Close();

    EXPECT_EQ(ReadFileText(DayFile("20240305")), "01:00:00.000 X first\r\n");
    EXPECT_EQ(Queue(env), std::vector<std::string>{"01:00:00.000 X first"});
}

TEST_F(DayLog, ThreeProcessesWithFourThreadsEachLoseNoLine)
{
    const std::string helper = TestHelperProgram("support_helper_daylog");
    const int kThreads = 4, kLines = 1000;
    const char* names[] = {"Orvikex.Exe", "Orvikdb.Exe", "Orvikcpy.Exe"};
    const char letters[] = {'X', 'D', 'C'};
    std::vector<platform::Process> children(3);
    for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(children[p].Start({helper, names[p], std::to_string(p),
                                     std::to_string(kThreads), std::to_string(kLines)}),
                  0u);
    }
    for (auto& child : children) {
        ASSERT_EQ(child.Wait(platform::INFINITE), platform::WAIT_OBJECT_0);
        EXPECT_EQ(child.ExitCode(), 0u);
    }

    // The run may cross midnight: read every day file.
    std::string text;
    for (const auto& entry : fs::directory_iterator(log_dir_))
        text += ReadFileText(entry.path().string());
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // Every line has the form of a log line; those of the writers (the
    // environment may log lines of its own while it starts) say who wrote
    // them.
    const std::regex any_line(R"(\d\d:\d\d:\d\d\.\d\d\d [XDC] .*)");
    const std::regex writer(R"(\d\d:\d\d:\d\d\.\d\d\d [XDC] p\d.*)");
    const std::regex form(R"(\d\d:\d\d:\d\d\.\d\d\d ([XDC]) p(\d) t(\d) n(\d+) x{60} end)");
    std::map<std::pair<int, int>, int> next; // (process, thread) -> next number
    int total = 0, bad = 0;
    for (const std::string& line : Lines(text)) {
        std::smatch m;
        if (std::regex_match(line, any_line) && !std::regex_match(line, writer))
            continue;
        if (!std::regex_match(line, m, form)) {
            if (++bad < 5)
                ADD_FAILURE() << "malformed line: " << line;
            continue;
        }
        int p = std::stoi(m[2]), t = std::stoi(m[3]), n = std::stoi(m[4]);
        EXPECT_EQ(m[1].str()[0], letters[p]);
        int& expected = next[{p, t}];
        EXPECT_EQ(n, expected) << "process " << p << " thread " << t;
        expected = n + 1;
        ++total;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(total, 3 * kThreads * kLines);
    for (int p = 0; p < 3; ++p)
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ((next[{p, t}]), kLines);
}

TEST_F(DayLog, TheForwarderDeliversInOrderOnceTheServiceIsBack)
{
    const int port = ClosedPort();
    cENVIRON env;
    TheEnviron = &env;
    env.LogPort = port;
    env.StartLogForwarder();
    std::vector<std::string> sent;
    for (int i = 0; i < 20; ++i) {
        env.LogMessageAt(MakeSystemTime(2024, 3, 5, 10, 0, 0, i), ("line " + std::to_string(i)).c_str());
        sent.push_back("10:00:00." + std::string(i < 10 ? "00" : "0") + std::to_string(i) + " X line " +
                       std::to_string(i));
    }
    // Let the forwarder fail at least once against the closed port.
    platform::Sleep(1500);
    EXPECT_EQ(Queue(env), sent);

    FakeLogService service(port);
    ASSERT_EQ(service.Port(), port);
    ASSERT_TRUE(service.WaitForLines(sent.size(), 30000));
    EXPECT_EQ(service.Lines(), sent);
    EXPECT_EQ(service.Apps().front(), "Orvikex");
    // The lines leave the queue once the forwarder has the service's answers
    // to its whole batch: its run ends before the queue is looked at.
    env.LogThread->Stop();
    EXPECT_TRUE(Queue(env).empty());
}

TEST_F(DayLog, AFullQueueDropsItsOldestLinesAndSaysHowMany)
{
    const int port = ClosedPort();
    cENVIRON env;
    TheEnviron = &env;
    env.LogPort = port;
    env.LogQueueLimit = 10;
    env.StartLogForwarder();
    // The forwarder rests while the lines come, so that none is out being
    // sent when the queue fills.
    env.LogThread->Stop();
    env.LogThread.reset();
    for (int i = 0; i < 25; ++i)
        env.LogMessageAt(MakeSystemTime(2024, 3, 5, 11, 0, 0, i), ("line " + std::to_string(i)).c_str());

    std::vector<std::string> queue = Queue(env);
    ASSERT_EQ(queue.size(), 10u);
    EXPECT_EQ(queue[0], "11:00:00.010 X Log queue full: 16 older lines dropped");
    EXPECT_EQ(queue[1], "11:00:00.016 X line 16");
    EXPECT_EQ(queue[9], "11:00:00.024 X line 24");

    FakeLogService service(port);
    ASSERT_EQ(service.Port(), port);
    env.StartLogForwarder();
    ASSERT_TRUE(service.WaitForLines(10, 30000));
    EXPECT_EQ(service.Lines(), queue);

    // Once the note has gone, a new overflow starts a new count.
    env.LogThread->Stop();
    for (int i = 0; i < 11; ++i)
        env.LogMessageAt(MakeSystemTime(2024, 3, 5, 12, 0, 0, i), ("more " + std::to_string(i)).c_str());
    queue = Queue(env);
    ASSERT_EQ(queue.size(), 10u);
    EXPECT_EQ(queue[0], "12:00:00.010 X Log queue full: 2 older lines dropped");
    EXPECT_EQ(queue[1], "12:00:00.002 X more 2");
}

// Loggers once waited while the forwarder posted to the log service, up to
// the HTTP client's time limit when the service hung: the forwarder held
// the log lock for its whole run.
TEST_F(DayLog, ALoggerDoesNotWaitForAPostToAHangingService)
{
    FakeLogService service;
    ASSERT_GT(service.Port(), 0);
    service.Hold();
    cENVIRON env;
    TheEnviron = &env;
    env.LogPort = service.Port();
    env.StartLogForwarder();
    env.LogMessageAt(MakeSystemTime(2024, 3, 5, 9, 0, 0, 1), "first");
    ASSERT_TRUE(service.WaitForArrivals(1, 30000));

    // The post of "first" hangs; the log lock is free all the same.
    ASSERT_TRUE(env.LogLock->TryAcquire());
    env.LogLock->Release();
    env.LogMessageAt(MakeSystemTime(2024, 3, 5, 9, 0, 0, 2), "second");
    // "first" stays queued while it is out: it has not been accepted.
    EXPECT_EQ(Queue(env), (std::vector<std::string>{"09:00:00.001 X first", "09:00:00.002 X second"}));

    service.Release();
    ASSERT_TRUE(service.WaitForLines(2, 30000));
    EXPECT_EQ(service.Lines(), (std::vector<std::string>{"09:00:00.001 X first", "09:00:00.002 X second"}));
    env.LogThread->Stop();
    EXPECT_TRUE(Queue(env).empty());
}

// A line the service refuses goes again, before the lines after it, and a
// line it accepted is not sent twice.
TEST_F(DayLog, ARefusedLineIsSentAgainInItsPlace)
{
    FakeLogService service(0, 2);
    ASSERT_GT(service.Port(), 0);
    cENVIRON env;
    TheEnviron = &env;
    env.LogPort = service.Port();
    env.StartLogForwarder();
    env.LogThread->Stop();
    env.LogThread.reset();
    std::vector<std::string> sent;
    for (int i = 0; i < 5; ++i) {
        env.LogMessageAt(MakeSystemTime(2024, 3, 5, 9, 30, 0, i), ("line " + std::to_string(i)).c_str());
        sent.push_back("09:30:00.00" + std::to_string(i) + " X line " + std::to_string(i));
    }
    env.StartLogForwarder();
    ASSERT_TRUE(service.WaitForLines(5, 30000));
    EXPECT_EQ(service.Lines(), sent);
    EXPECT_EQ(service.Bodies().size(), 6u); // line 1 twice, refused once
    env.LogThread->Stop();
    EXPECT_TRUE(Queue(env).empty());
}

// The queue's bound counts the lines out being sent, which nothing touches
// until the service has answered; notes that meet add up their counts.
TEST(LogQueue, LinesOutBeingSentStayUntilSettledAndTheBoundHolds)
{
    cLOGQUEUE q;
    const std::string P = "12:00:00.000 X ";
    for (const char* l : {"a", "b", "c", "d", "e", "f"})
        q.Push(P, l, 6);
    EXPECT_EQ(q.Take(3), (std::vector<std::string>{"a", "b", "c"}));
    // Full while a, b, c are out: d goes first, then e.
    q.Push("12:00:01.000 X ", "g", 6);
    q.Push("12:00:02.000 X ", "h", 6);
    EXPECT_EQ(q.Lines(), (std::vector<std::string>{"a", "b", "c", "12:00:01.000 X Log queue full: 3 older lines dropped",
                                                   "g", "h"}));
    EXPECT_LE(q.Size(), 6u);
    // The service took a only: b and c are sent again, in their place.
    q.Settle(1);
    EXPECT_EQ(q.Take(10).front(), "b");
    q.Settle(0);
    // Full again with nothing out: b becomes a note, and c and the older
    // note fold into it: b, c and the three of d, e, f.
    q.Push("12:00:03.000 X ", "i", 6);
    q.Push("12:00:04.000 X ", "j", 6);
    q.Push("12:00:05.000 X ", "k", 6);
    EXPECT_EQ(q.Lines(), (std::vector<std::string>{"12:00:04.000 X Log queue full: 5 older lines dropped", "g", "h",
                                                   "i", "j", "k"}));
    // Everything accepted: the queue is empty.
    EXPECT_EQ(q.Take(100).size(), 6u);
    q.Settle(6);
    EXPECT_TRUE(q.Empty());
}

TEST_F(DayLog, ClearOldLogsTakesOnlyOldDayLogsOfTheLogFolder)
{
    cENVIRON env;
    TheEnviron = &env;
    const platform::FILETIME old_time = platform::FileTimeFromTimeT(std::time(nullptr) - 10 * 86400);
    const platform::FILETIME cut_time = platform::FileTimeFromTimeT(std::time(nullptr) - 5 * 86400);
    const platform::FILETIME new_time = platform::FileTimeFromTimeT(std::time(nullptr) - 86400);

    auto make = [](const std::string& path, const platform::FILETIME& written) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
        platform::FileHandle h;
        ASSERT_EQ(h.Open(path, platform::FILE_WRITE_ATTRIBUTES, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                         platform::OPEN_EXISTING),
                  0u);
        ASSERT_EQ(h.SetFileTime(nullptr, nullptr, &written), 0u);
    };
    const std::string parent = fs::path(log_dir_).parent_path().string();
    struct Case {
        std::string path;
        platform::FILETIME written;
        bool stays;
    } cases[] = {
        {log_dir_ + "/20200101.log", old_time, false},
        {log_dir_ + "/20200102.LOG", old_time, false},
        {log_dir_ + "/20200103.log", cut_time, false}, // exactly at the cut-off
        {log_dir_ + "/20200104.log", new_time, true},
        {log_dir_ + "/20200105.log.bak", old_time, true},
        {log_dir_ + "/EafdssFwd.log", old_time, true},
        {log_dir_ + "/notes.log", old_time, true},
        {log_dir_ + "/sub/20200101.log", old_time, true},
        {parent + "/20200101.log", old_time, true},
    };
    for (const Case& c : cases)
        make(c.path, c.written);

    platform::FILETIME local;
    platform::SYSTEMTIME st;
    platform::TDateTime cut_off;
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(cut_time, local));
    ASSERT_TRUE(platform::FileTimeToSystemTime(local, st));
    ASSERT_TRUE(platform::SystemTimeToDateTime(st, cut_off));

    env.ClearOldLogs(nullptr, ".log", cut_off);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(c.path), c.stays) << c.path;

    // A missing folder is no error worth a line.
    env.ClearOldLogs((log_dir_ + "/none").c_str(), ".log", cut_off);
    EXPECT_EQ(ReadFileText(TodayFile()).find("FindFirstFile"), std::string::npos);
}

namespace {
std::atomic<platform::DWORD> fake_tick{0};
platform::DWORD FakeTick()
{
    return fake_tick.load();
}
} // namespace

TEST_F(DayLog, TheScopedTimerLogsOnlyPastItsThreshold)
{
    cENVIRON env;
    TheEnviron = &env;
    platform::SetTickCountHook(FakeTick);
    struct Case {
        platform::DWORD start, end;
        const char* logged; // null: nothing
    } cases[] = {
        {1000, 2250, "slow elapsed 1.250 sec"},
        {1000, 2000, nullptr},
        {0xFFFFFF00u, 0x100u, nullptr}, // the tick wrapped: 512 ms
        {0xFFFFFF00u, 0x500u, "slow elapsed 1.536 sec"},
        {500, 450, "slow elapsed -0.050 sec"},
    };
    for (const Case& c : cases) {
        fake_tick = c.start;
        {
            cPROFILER timer("slow", 1000);
            fake_tick = c.end;
            EXPECT_EQ(timer.Elapsed(), static_cast<std::int32_t>(c.end - c.start));
        }
    }
    platform::SetTickCountHook(nullptr);

    std::vector<std::string> logged;
    for (const std::string& line : Lines(ReadFileText(TodayFile()))) {
        if (line.size() > 15 && line.compare(15, 5, "slow ") == 0)
            logged.push_back(line.substr(15));
    }
    EXPECT_EQ(logged, (std::vector<std::string>{"slow elapsed 1.250 sec", "slow elapsed 1.536 sec",
                                                "slow elapsed -0.050 sec"}));
}

TEST_F(DayLog, FiscalForwardingFile)
{
    cENVIRON env;
    env.LogEafdssFwd("no lock\there");
    EXPECT_FALSE(fs::exists(log_dir_ + "/EafdssFwd.log"));
    EXPECT_NE(ReadFileText(TodayFile()).find(" X csL2 found NULL\r\n"), std::string::npos);

    platform::TCriticalSection lock;
    LogEafdssLock = &lock;
    env.LogEafdssFwd("kept\tas  is");
    std::ostringstream os;
    os << "second";
    env.LogEafdssFwd(os);
    LogEafdssLock = nullptr;
    const std::regex form(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} kept\tas  is\r\n)"
                          R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} second\r\n)");
    EXPECT_TRUE(std::regex_match(ReadFileText(log_dir_ + "/EafdssFwd.log"), form));
}

TEST_F(DayLog, LockedFileClass)
{
    fs::create_directories(log_dir_);
    const std::string name = log_dir_ + "/locked.dat";
    {
        cFILEEX missing(log_dir_ + "/no/such.dat", platform::GENERIC_READ, 0, platform::OPEN_EXISTING, 0);
        EXPECT_TRUE(missing.IsInvalid());
        EXPECT_EQ(missing.LastError, platform::ERROR_PATH_NOT_FOUND);
        EXPECT_FALSE(missing.Seek(0, platform::FILE_END));
        EXPECT_EQ(missing.LastError, platform::ERROR_PATH_NOT_FOUND);
    }
    cFILEEX file(name, platform::GENERIC_READ | platform::GENERIC_WRITE,
                 platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, platform::OPEN_ALWAYS, 0);
    ASSERT_FALSE(file.IsInvalid());
    EXPECT_EQ(file.LastError, 0u);
    EXPECT_TRUE(file.Lock(0, 5));
    EXPECT_EQ(file.LockedBytes, 0u);
    EXPECT_TRUE(file.Write(std::string("abc\0def", 7)));
    EXPECT_EQ(ReadFileText(name), "abc");

    // Another handle holds the range: a bounded attempt fails with 33.
    platform::FileHandle other;
    ASSERT_EQ(other.Open(name, platform::GENERIC_READ | platform::GENERIC_WRITE,
                         platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, platform::OPEN_EXISTING),
              0u);
    ASSERT_EQ(other.Lock(0, 10, platform::LOCKFILE_EXCLUSIVE_LOCK | platform::LOCKFILE_FAIL_IMMEDIATELY), 0u);
    EXPECT_FALSE(file.Lock(10, 5));
    EXPECT_EQ(file.LastError, platform::ERROR_LOCK_VIOLATION);
    EXPECT_EQ(file.LockedBytes, 0u);

    // Without retries the lock waits until the range is free.
    std::thread releaser([&other] {
        platform::Sleep(200);
        other.Unlock(0, 10);
    });
    EXPECT_TRUE(file.Lock(10, 0));
    EXPECT_EQ(file.LockedBytes, 10u);
    releaser.join();
    EXPECT_EQ(other.Lock(0, 10, platform::LOCKFILE_EXCLUSIVE_LOCK | platform::LOCKFILE_FAIL_IMMEDIATELY),
              platform::ERROR_LOCK_VIOLATION);
}
