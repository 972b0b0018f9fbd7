// Scheduled commands: the schedule table, and the scheduler thread on a
// clock of the test's own.
#include "jobs/schedtable.h"
#include "jobs/schedulerthread.h"
#include "jobs_testutil.h"
#include "platform/tests/systemtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// A FILETIME counts units of 100 ns, so 1 ms is 10000 of them. The product is taken in 64 bits
// because a DWORD would overflow after about 429 seconds, and the tests go hours ahead. The way
// through FILETIME also carries over minutes, days and months.
platform::SYSTEMTIME Plus(const platform::SYSTEMTIME& t, platform::DWORD ms)
{
    platform::FILETIME ft;
    platform::SystemTimeToFileTime(t, ft);
    ft = platform::FileTimeFromU64(platform::FileTimeToU64(ft) + std::uint64_t(ms) * 10000u);
    platform::SYSTEMTIME out;
    platform::FileTimeToSystemTime(ft, out);
    return out;
}

TEST(ScheduleField, MeaningOfTheTexts)
{
    // An empty list of values stands for a refused text, so no row can expect a field that is
    // accepted but matches nothing. A lone start with a step runs to the upper bound: "5/20" in
    // 0-59 gives 5, 25 and 45.
    struct Case {
        const char* text;
        int low, high;
        std::vector<int> values; // empty: refused
    } cases[] = {
        {"*", 1, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"0,30", 0, 59, {0, 30}},
        {"30,0,30", 0, 59, {0, 30}},
        {"1-5", 0, 59, {1, 2, 3, 4, 5}},
        {"*/15", 0, 59, {0, 15, 30, 45}},
        {"0-30/10", 0, 59, {0, 10, 20, 30}},
        {"5/20", 0, 59, {5, 25, 45}},
        {" 7 , 9-10 ", 0, 23, {7, 9, 10}},
        {" *", 0, 23, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
        {"31", 1, 31, {31}},
        {"", 0, 59, {}},
        {"1,,2", 0, 59, {}},
        {"60", 0, 59, {}},
        {"0", 1, 31, {}},
        {"5-1", 0, 59, {}},
        {"*/0", 0, 59, {}},
        {"a", 0, 59, {}},
        {"1-5-7", 0, 59, {}},
        {"-1", 0, 59, {}},
        {"1.5", 0, 59, {}},
    };
    for (const Case& c : cases) {
        cSCHEDFIELD field;
        std::string reason;
        const bool ok = field.Parse(c.text, c.low, c.high, reason);
        EXPECT_EQ(ok, !c.values.empty()) << "'" << c.text << "' " << reason;
        std::vector<int> got;
        // The probe goes past the highest bound, 59, so a match out of range would show up. For a
        // refused text nothing at all may match.
        for (int v = 0; v < 64; ++v)
            if (field.Matches(v))
                got.push_back(v);
        EXPECT_EQ(got, c.values) << "'" << c.text << "'";
        if (!ok) {
            EXPECT_NE(reason, "") << c.text;
        }
    }
}

class Schedule : public JobsTest {
protected:
    // The runs of an entry's Due over a stretch of time, one look every
    // step_ms, as the minutes ("hh:mm") it ran in.
    std::vector<std::string> Runs(const cSCHEDULE& entry, platform::SYSTEMTIME from, int seconds, int step_ms)
    {
        // One object serves the whole stretch, because Due has to remember its last run between
        // looks. The thread is never resumed here; only Due is called.
        TSchedulerThread thread(entry, Env());
        std::vector<std::string> runs;
        for (long long elapsed = 0; elapsed < seconds * 1000LL; elapsed += step_ms) {
            // Each look is reckoned from the start time and not from the look before; the cast to
            // DWORD holds for stretches under about 49 days.
            const platform::SYSTEMTIME now = Plus(from, static_cast<platform::DWORD>(elapsed));
            // Due itself must note the run it reports: with a look every second, an entry would
            // otherwise be listed up to 60 times for one minute.
            if (thread.Due(now)) {
                char text[16];
                std::snprintf(text, sizeof text, "%02u:%02u", now.wHour, now.wMinute);
                runs.push_back(text);
            }
        }
        return runs;
    }
};

cSCHEDULE Entry(const char* minute, const char* hour = "*", const char* mday = "*", const char* month = "*")
{
    cSCHEDULE e;
    e.MINUTE = minute;
    e.HOUR = hour;
    e.MDAY = mday;
    e.MONTH = month;
    e.COMMAND = "/bin/echo";
    e.PARAMS = "hello";
    return e;
}

TEST_F(Schedule, ListedMinutesRunOnceEach)
{
    Seed();
    // The stretch goes from 9:58:30 to just before 12:58:30, so the first listed minute met is
    // 10:00 and the last is 12:30.
    EXPECT_EQ(Runs(Entry("0,30"), MakeSystemTime(2024, 3, 5, 9, 58, 30), 3 * 3600, 1000),
              (std::vector<std::string>{"10:00", "10:30", "11:00", "11:30", "12:00", "12:30"}));
    EXPECT_EQ(Runs(Entry("*/20", "10-11"), MakeSystemTime(2024, 3, 5, 9, 0), 4 * 3600, 1000),
              (std::vector<std::string>{"10:00", "10:20", "10:40", "11:00", "11:20", "11:40"}));
}

// Runs of "*" entries used to need 60 seconds since the previous start, so
// with passes a little over a second apart the start drifted through the
// minute and now and then a minute went without a run.
TEST_F(Schedule, StarEntriesNeitherDriftNorSkipMinutes)
{
    Seed();
    // 1013 and 1300 ms do not divide a minute, so the looks fall on a different second in each
    // minute.
    for (int step : {1000, 1013, 1300}) {
        // The looks start at 10:00:00.500 and end before 10:59:59.500, which touches exactly 60
        // minutes and never reaches 11:00.
        const std::vector<std::string> runs = Runs(Entry("*"), MakeSystemTime(2024, 3, 5, 10, 0, 0, 500), 3599, step);
        // This has to stop the test on a wrong count, since the loop below indexes 60 entries.
        ASSERT_EQ(runs.size(), 60u) << "a look every " << step << " ms";
        for (int m = 0; m < 60; ++m) {
            char text[16];
            std::snprintf(text, sizeof text, "10:%02d", m);
            EXPECT_EQ(runs[static_cast<std::size_t>(m)], text) << step;
        }
    }
}

TEST_F(Schedule, DaysAndMonths)
{
    Seed();
    // Day 31 runs only in months that have one.
    std::vector<std::string> months;
    for (int month = 1; month <= 12; ++month) {
        // A new object for each month, so that no earlier run can influence the answer.
        TSchedulerThread thread(Entry("0", "0", "31"), Env());
        // 2024 is a leap year, hence 29 days in February; only dates that exist are asked for.
        const int last = month == 2 ? 29 : (month == 4 || month == 6 || month == 9 || month == 11) ? 30 : 31;
        for (int day = 1; day <= last; ++day)
            if (thread.Due(MakeSystemTime(2024, month, day, 0, 0)))
                months.push_back(std::to_string(month));
    }
    EXPECT_EQ(months, (std::vector<std::string>{"1", "3", "5", "7", "8", "10", "12"}));
    TSchedulerThread june(Entry("15", "8", "*", "6"), Env());
    EXPECT_FALSE(june.Due(MakeSystemTime(2024, 5, 1, 8, 15)));
    EXPECT_TRUE(june.Due(MakeSystemTime(2024, 6, 1, 8, 15)));
}

// A clock of the test's own: every pause moves it on by the pause, up to a
// time at which it stops until the test lets it go on.
class FakeClock : public cJOBCLOCK {
public:
    FakeClock(platform::SYSTEMTIME start, platform::SYSTEMTIME hold) : now_(start), hold_(hold) {}
    platform::SYSTEMTIME Now() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }
    // Moves the clock only if the new time is not past the hold; landing exactly on the hold is
    // allowed. Otherwise it reports itself held and waits up to 50 ms of real time for HoldAt. If
    // the hold has not moved by then, it returns with the time unchanged, and the caller's next
    // Sleep tries again.
    void Sleep(platform::DWORD ms) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const platform::SYSTEMTIME next = Plus(now_, ms);
        if (Before(hold_, next)) {
            held_ = true;
            changed_.notify_all();
            // Stopped: the thread sees its terminate request within a second.
            changed_.wait_for(lock, std::chrono::milliseconds(50), [&] { return !Before(hold_, next); });
            held_ = false;
            if (Before(hold_, next))
                return;
        }
        now_ = next;
    }
    // Waits until the clock stands at its hold time.
    void WaitHeld()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return held_; });
    }
    // Clearing held_ here keeps a following WaitHeld from returning on the old hold before the
    // sleeping thread has woken.
    void HoldAt(platform::SYSTEMTIME hold)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = hold;
        held_ = false;
        changed_.notify_all();
    }

private:
    // Compares as 64-bit numbers, since the separate fields of a SYSTEMTIME have no order of their
    // own.
    static bool Before(const platform::SYSTEMTIME& a, const platform::SYSTEMTIME& b)
    {
        platform::FILETIME fa, fb;
        platform::SystemTimeToFileTime(a, fa);
        platform::SystemTimeToFileTime(b, fb);
        return platform::FileTimeToU64(fa) < platform::FileTimeToU64(fb);
    }

    // Guards both times and held_, which the test and the scheduler thread share.
    std::mutex mutex_;
    // Serves both sides: WaitHeld waits for held_, Sleep for a later hold. That is why notify_all
    // is used.
    std::condition_variable changed_;
    platform::SYSTEMTIME now_, hold_;
    bool held_ = false;
};

TEST_F(Schedule, EchoRunsAtItsMinute)
{
    Seed();
    // The hold is the last millisecond before 10:05, the entry's minute.
    FakeClock clock(MakeSystemTime(2024, 3, 5, 10, 3, 58), MakeSystemTime(2024, 3, 5, 10, 4, 59, 999));
    cSCHEDULE entry = Entry("5");
    entry.RUNHOW = "";
    TSchedulerThread thread(entry, Env(), clock);
    thread.Resume();
    // Once the clock is held the thread is back in Sleep, so no look is under way while the log is
    // counted.
    clock.WaitHeld();
    EXPECT_EQ(CountLog("About to execute \"/bin/echo\" hello"), 0) << "not before its minute";
    // Lets the clock pass through all of 10:05 and 10:06, so a second run would be seen.
    clock.HoldAt(MakeSystemTime(2024, 3, 5, 10, 7));
    clock.WaitHeld();
    // The request must come before WaitFor: at the hold the thread would go on sleeping and
    // looking without end.
    thread.Terminate();
    thread.WaitFor();
    EXPECT_EQ(CountLog("About to execute \"/bin/echo\" hello"), 1) << "once in its minute";
    EXPECT_EQ(CountLog("Running \"/bin/echo\" hello"), 1);
}

// A script that records its folder and arguments.
std::string Recorder(const std::string& folder, const std::string& out)
{
    const std::string script = folder + "/record.sh";
    // The output is written under another name and then renamed, so it is whole as soon as it
    // exists under its own. One line per argument shows how the parameters were split.
    WriteFileText(script, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" + out + ".part'\n/bin/mv '" +
                              out + ".part' '" + out + "'\n");
    chmod(script.c_str(), 0755);
    return script;
}

std::string WaitForFile(const std::string& path)
{
    // Looks up to 1000 times, 10 ms apart, so it gives up after about 10 seconds.
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFileText(path);
}

TEST_F(Schedule, WaysToStart)
{
    Seed();
    std::filesystem::create_directories(scratch_ / "work");
    // The script's pwd may print the folder with links resolved, so the expected path is resolved
    // too.
    const std::string work = std::filesystem::canonical(scratch_ / "work").string();
    // The quoted words must arrive as one argument. ShellExecute reports success by a result above
    // 32, hence 42 with error 0.
    struct Case {
        const char* runhow;
        const char* params;
        std::string expected;
        std::string log;
    } cases[] = {
        {"", "/x \"two words\"", work + "\n/x\ntwo words\n", "Running \""},
        {"stdout", "/x \"two words\"", work + "\n/x\ntwo words\n", "Running \""},
        {"ShellExecute", "/x \"two words\"", work + "\n/x\ntwo words\n", "TSchedulerThread::Execute: ShellExecute result=42 dwe=0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own output file, ran1 to ran3, so the wait cannot be met by an earlier
        // case.
        const std::string out = scratch_ / ("ran" + std::to_string(++n));
        cSCHEDULE entry = Entry("*");
        entry.COMMAND = Recorder(scratch_.Path(), out);
        entry.PARAMS = c.params;
        entry.STARTIN = work;
        entry.RUNHOW = c.runhow;
        TSchedulerThread thread(entry, Env());
        // Called directly on a thread that was never resumed, so neither clock nor table plays a
        // part.
        thread.RunCommand();
        EXPECT_EQ(WaitForFile(out), c.expected) << c.runhow;
        EXPECT_TRUE(WaitLog(c.log)) << c.runhow;
        std::filesystem::remove(entry.COMMAND);
    }
}

TEST_F(Schedule, FailedStarts)
{
    Seed();
    cSCHEDULE entry = Entry("*");
    entry.COMMAND = scratch_ / "missing-program";
    entry.PARAMS = "";
    for (const char* how : {"", "StdOut", "ShellExecute"}) {
        entry.RUNHOW = how;
        TSchedulerThread(entry, Env()).RunCommand();
    }
    EXPECT_TRUE(WaitLog("TSchedulerThread::Execute: CreateProcess error 2"));
    // The log puts the command in quotes, then a space, then the parameters; with none, the space
    // is left at the end.
    EXPECT_TRUE(WaitLog("Execution failed: \"" + entry.COMMAND + "\" "));
    EXPECT_TRUE(WaitLog("Could not start command '\"" + entry.COMMAND + "\" ', error 2l"));
    EXPECT_TRUE(WaitLog("TSchedulerThread::Execute: ShellExecute result=2 dwe=2"));
    // Only the exact command name starts the user queries.
    entry.COMMAND = "runqueries";
    // The loop above left "ShellExecute" here.
    entry.RUNHOW = "";
    TSchedulerThread(entry, Env()).RunCommand();
    EXPECT_TRUE(WaitLog("About to execute \"runqueries\" "));
}

TEST_F(Schedule, RefusedTableIsReportedAndNeverRuns)
{
    Seed();
    FakeClock clock(MakeSystemTime(2024, 3, 5, 10, 0, 30), MakeSystemTime(2024, 3, 5, 11, 0));
    // The range 1-5 is readable and only the step is bad, yet the whole entry is refused.
    cSCHEDULE entry = Entry("1-5/x");
    TSchedulerThread thread(entry, Env(), clock);
    EXPECT_FALSE(thread.TableAccepted());
    thread.Resume();
    // No Terminate comes first: a thread with a refused table has to end by itself, or this would
    // wait for ever.
    thread.WaitFor();
    EXPECT_TRUE(WaitLog("TSchedulerThread::Execute: Refused schedule entry, MINUTE '1-5/x' has a bad step in "
                        "'1-5/x'; not running \"/bin/echo\" hello"));
    // Minute 1 lies within 1-5, so this shows that the readable part of the text is not used.
    EXPECT_FALSE(thread.Due(MakeSystemTime(2024, 3, 5, 10, 1)));
}

} // namespace
