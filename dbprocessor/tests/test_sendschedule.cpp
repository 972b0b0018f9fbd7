// When the e-mail thread runs its duties, driven cycle by cycle with a
// clock of the test's own: the one-hour windows with their due rule, the
// three send modes, the export run and its load, and settings that are no
// time of day.
#include "dbprocessor/mail/sendemailthread.h"

#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"
#include "support/tests/worker_testutil.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

using ::testing::HasSubstr;

namespace {

// A date-time of the test's calendar: day 0 is 2026-03-02 (a Monday).
platform::TDateTime At(int day, int hour, int minute)
{
    platform::SYSTEMTIME st;
    st.wYear = 2026;
    st.wMonth = 3;
    st.wDay = 2;
    platform::TDateTime base = 0;
    platform::SystemTimeToDateTime(st, base);
    // Date-times count in days, so hours and minutes are added as fractions: At(1, 0, 10) is ten
    // minutes past midnight on 2026-03-03.
    return base + day + hour / 24.0 + minute / 1440.0;
}

// Most tests call RunCycle through CycleAt and do not start the thread, so each step is done when
// the call returns. The tests that call Resume let the real loop run and wait for its log lines.
class Schedule : public WorkerTest {
protected:
    void TearDown() override
    {
        // The thread refers to the environment and goes first. The global pointer is cleared
        // before the environment is freed, and only if it still points to this one.
        thread_.reset();
        if (TheEnviron == env_.get())
            TheEnviron = nullptr;
        env_.reset();
    }

    // The settings (values of the settings key), the environment and a
    // thread on them, not started.
    TSendEmailThread& Thread(const std::function<void(platform::TRegistry&)>& fill)
    {
        {
            // The inner block closes the key before the environment is made. The settings must be
            // complete by then, as nothing here reads them again.
            platform::TRegistry reg;
            reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
            EXPECT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik", true));
            fill(reg);
        }
        env_ = std::make_unique<cENVIRON>();
        TheEnviron = env_.get();
        thread_ = std::make_unique<TSendEmailThread>(*env_);
        // The clock looks at now_ on each call, so CycleAt just sets the member. Tests with a
        // running thread set now_ before Resume and leave it alone afterwards.
        thread_->Clock = [this] { return now_; };
        return *thread_;
    }

    // Runs one cycle at that time.
    void CycleAt(int day, int hour, int minute)
    {
        now_ = At(day, hour, minute);
        thread_->RunCycle();
    }


    // Counts over the whole day log, so the numbers in a test are running totals and not the hits
    // since the last check.
    int Count(const std::string& text) const
    {
        const std::string log = DayLog();
        int n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    std::unique_ptr<cENVIRON> env_;
    std::unique_ptr<TSendEmailThread> thread_;
    platform::TDateTime now_ = 0;
};

} // namespace

TEST(SendSchedule, TimesOfDay)
{
    struct Case {
        std::int32_t hhmm;
        bool valid;
        double hours;
    };
    // The digits are read as hours and minutes: 1830 is 18.5 hours and 5 is 00:05. 1260 is below
    // 2400 but has 60 minutes, so it is refused like 2400 itself.
    const Case cases[] = {{0, true, 0},     {1830, true, 18.5}, {2359, true, 23 + 59 / 60.0}, {5, true, 5 / 60.0},
                          {2400, false, 0}, {1260, false, 0},   {-30, false, 0},               {99999, false, 0}};
    for (const Case& c : cases) {
        platform::TDateTime t = -1;
        EXPECT_EQ(TimeOfDayFromHhmm(c.hhmm, t), c.valid) << c.hhmm;
        if (c.valid) {
            EXPECT_NEAR(t * 24, c.hours, 1e-9) << c.hhmm;
        }
    }
}

TEST(SendSchedule, WindowsAndTheDueRule)
{
    platform::TDateTime t = 0;
    ASSERT_TRUE(TimeOfDayFromHhmm(2330, t));
    // The end is 24.5 hours, more than one day. It is not wrapped to 00:30, and InWindow has to
    // find ten past midnight inside such a window.
    const platform::TDateTime end = t + 1.0 / 24;
    struct Case {
        const char* what;
        platform::TDateTime now;
        bool in_window;
    };
    const Case cases[] = {
        {"before", At(0, 23, 29), false},   {"opening", At(0, 23, 30), true},
        {"before midnight", At(0, 23, 59), true}, {"after midnight", At(1, 0, 10), true},
        {"closing", At(1, 0, 29), true},    {"after", At(1, 0, 31), false},
        {"midday", At(1, 12, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InWindow(c.now, t, end), c.in_window) << c.what;

    // Due once a day: not since today's start, and not within 12 hours.
    EXPECT_TRUE(IsDue(At(0, 23, 30), 0, t));
    EXPECT_FALSE(IsDue(At(0, 23, 45), At(0, 23, 30), t)) << "done a moment ago";
    // Today's 23:30 has not come yet, so the first rule would allow a pass; the 40 minutes since
    // the last one are what forbids it.
    EXPECT_FALSE(IsDue(At(1, 0, 10), At(0, 23, 30), t)) << "the same night, after midnight";
    EXPECT_TRUE(IsDue(At(1, 23, 30), At(0, 23, 30), t)) << "the next evening";
    // The last pass lies before today's 23:30 and 23 hours 20 minutes back, so both rules allow
    // the next one.
    EXPECT_TRUE(IsDue(At(0, 23, 30), At(0, 0, 10), t)) << "after a pass at 00:10 of the same day";
}

TEST_F(Schedule, OnceADayPassesInTheWindowAcrossMidnight)
{
    Thread([](platform::TRegistry& r) {
        r.WriteInteger("EmailSendHow", 1);
        r.WriteInteger("EmailSendAt", 2330);
    });
    const char* pass = "Calling ProcessEmailSend(on time)...";
    // 00:10 belongs to the window that opened at 23:30 the evening before, so a thread started
    // late still makes that night's pass.
    CycleAt(0, 0, 10); // started at 00:10 with no pass that night
    EXPECT_EQ(Count(pass), 1);
    CycleAt(0, 0, 20);
    CycleAt(0, 12, 0);
    // Ten minutes before the window opens; noon is outside it too, and 00:20 is inside but already
    // served.
    CycleAt(0, 23, 20);
    EXPECT_EQ(Count(pass), 1);
    CycleAt(0, 23, 30);
    EXPECT_EQ(Count(pass), 2);
    CycleAt(0, 23, 40);
    // Still the same window on the next calendar day: the pass of 23:30 counts for it.
    CycleAt(1, 0, 10);
    CycleAt(1, 0, 40);
    EXPECT_EQ(Count(pass), 2);
    CycleAt(1, 23, 35);
    EXPECT_EQ(Count(pass), 3);
}

TEST_F(Schedule, RepeatModePassesEveryTwoHours)
{
    Thread([](platform::TRegistry& r) { r.WriteInteger("EmailSendHow", 0); });
    const char* pass = "Calling ProcessEmailSend(repeat)...";
    CycleAt(0, 10, 0);
    EXPECT_EQ(Count(pass), 1) << "the first cycle passes";
    CycleAt(0, 10, 10);
    CycleAt(0, 11, 59);
    EXPECT_EQ(Count(pass), 1);
    // Exactly two hours after the first pass is enough, while 11:59, one minute short, was not.
    CycleAt(0, 12, 0);
    EXPECT_EQ(Count(pass), 2);
}

TEST_F(Schedule, AfterSomeTimeModePassesEveryCycleWithTheSpan)
{
    const std::string folder = scratch_ / "outbox";
    std::filesystem::create_directories(folder);
    Thread([&](platform::TRegistry& r) {
        r.WriteInteger("EmailSendHow", 2);
        // In this mode the value is a span in minutes and not a time of day, so 30 means half an
        // hour.
        r.WriteInteger("EmailSendAt", 30);
        r.WriteString("EmailSendFolder", folder);
        r.WriteString("SmtpHostPort", "127.0.0.1:1");
    });
    CycleAt(0, 10, 0);
    CycleAt(0, 10, 10);
    EXPECT_EQ(Count("TSendEmailThread::ProcessEmailSend: Running now="), 2);
    // The second cycle shows the span: 10:10 less 30 minutes is 09:40.
    EXPECT_THAT(DayLog(), HasSubstr("Running now=02/03/2026 10:10:00, prev=02/03/2026 09:40:00"));
    EXPECT_EQ(Count("Calling ProcessEmailSend"), 0);
}

TEST_F(Schedule, ExportRunsInItsHourAndTheLoadFollowsPastMidnight)
{
    Thread([](platform::TRegistry& r) {
        r.WriteInteger("EmailSendHow", 9); // no e-mail passes
        r.WriteInteger("ADrunAt", 2300);
        // Minutes after the run time: 23:00 and 120 minutes make 25:00, which is 01:00 of the next
        // day.
        r.WriteInteger("ADloadAfter", 120);
    });
    const char* run = "Calling ADrun(on time)...";
    const char* load = "Calling ADload(on time)...";
    CycleAt(0, 22, 50);
    EXPECT_EQ(Count(run), 0);
    CycleAt(0, 23, 5);
    EXPECT_EQ(Count(run), 1);
    EXPECT_THAT(DayLog(), HasSubstr("/AD.exe not found"));
    // The program was not found at 23:05, yet the run counts as done for this evening and is not
    // tried again ten minutes later.
    CycleAt(0, 23, 15);
    CycleAt(1, 0, 30);
    EXPECT_EQ(Count(run), 1);
    EXPECT_EQ(Count(load), 0);
    CycleAt(1, 1, 5);
    EXPECT_EQ(Count(load), 1);
    EXPECT_THAT(DayLog(), HasSubstr("Could not open AD results file!"));
    CycleAt(1, 1, 15);
    // A new evening brings a new run, while its load is not due before 01:00 of the following day.
    CycleAt(1, 23, 5);
    EXPECT_EQ(Count(run), 2);
    EXPECT_EQ(Count(load), 1);
}

TEST_F(Schedule, LoadAfterAnEarlyRunComparesTimesAsTimes)
{
    // Run at 01:00, load two hours later: the delay in minutes is no time
    // of day to compare the run time with.
    Thread([](platform::TRegistry& r) {
        r.WriteInteger("EmailSendHow", 9);
        r.WriteInteger("ADrunAt", 100);
        r.WriteInteger("ADloadAfter", 120);
    });
    // 100 is 01:00, and 120 minutes later is 03:00, so the cycle at 02:59 must not load yet and
    // the one at 03:05 must.
    CycleAt(0, 1, 5);
    EXPECT_EQ(Count("Calling ADrun(on time)..."), 1);
    CycleAt(0, 2, 59);
    EXPECT_EQ(Count("Calling ADload(on time)..."), 0);
    CycleAt(0, 3, 5);
    EXPECT_EQ(Count("Calling ADload(on time)..."), 1);
}

TEST_F(Schedule, NoRunWithoutARunTime)
{
    Thread([](platform::TRegistry& r) {
        r.WriteInteger("EmailSendHow", 9);
        // As a time of day 0 would be a valid midnight, but for the export it means that there is
        // no run, and without a run there is no load either.
        r.WriteInteger("ADrunAt", 0);
    });
    for (int hour = 0; hour < 24; ++hour)
        CycleAt(0, hour, 0);
    // The shortened text matches both the run's and the load's log line.
    EXPECT_EQ(Count("Calling AD"), 0);
}

TEST_F(Schedule, InvalidTimesAreLoggedAndSwitchOnlyTheirDutyOff)
{
    TSendEmailThread& thread = Thread([](platform::TRegistry& r) {
        r.WriteInteger("EmailSendHow", 1);
        r.WriteInteger("EmailSendAt", 2460);
        r.WriteInteger("ADrunAt", 2500);
    });
    // Shortens the pause between cycles, so the loop comes round quickly while the test waits.
    thread.PauseSteps = 1;
    now_ = At(0, 0, 0);
    thread.Resume();
    // Waiting for the ADrunAt line is enough for both checks because the EmailSendAt line is
    // logged before it; the next check does not wait.
    ASSERT_TRUE(WaitUntil([&] { return DayLog().find("ADrunAt 2500 is no time of day") != std::string::npos; }))
        << DayLog();
    EXPECT_THAT(DayLog(), HasSubstr("TSendEmailThread::Execute: EmailSendAt 2460 is no time of day"));
    // The thread goes on: it answers a stop, it did not end by itself.
    EXPECT_FALSE(thread.Finished());
    thread.Terminate();
    EXPECT_EQ(thread.WaitForEnd(10000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(Count("Calling ProcessEmailSend"), 0);
}

TEST_F(Schedule, FailingPassIsLoggedAndTheThreadGoesOn)
{
    const std::string folder = scratch_ / "outbox";
    std::filesystem::create_directories(folder);
    TSendEmailThread& thread = Thread([&](platform::TRegistry& r) {
        r.WriteInteger("EmailSendHow", 2);
        r.WriteInteger("EmailSendAt", 30);
        r.WriteString("EmailSendFolder", folder);
        r.WriteString("SmtpHostPort", "127.0.0.1:1");
    });
    // The pass reads the clock a second time; that reading fails.
    std::atomic<int> readings{0};
    // A cycle reads the clock first and the pass inside it reads it again, so each even reading
    // throws. This depends on exactly two readings per cycle. The counter is atomic because the
    // worker thread changes it.
    thread.Clock = [&] {
        if (++readings % 2 == 0)
            throw std::runtime_error("clock failure");
        return At(0, 10, 0);
    };
    thread.PauseSteps = 1;
    thread.Resume();
    // Three errors need three cycles, so the thread has survived at least the first two.
    ASSERT_TRUE(WaitUntil([&] { return Count("TSendEmailThread::Execute: error: clock failure") >= 3; })) << DayLog();
    EXPECT_FALSE(thread.Finished());
    thread.Terminate();
    EXPECT_EQ(thread.WaitForEnd(10000), platform::WAIT_OBJECT_0);
}

TEST_F(Schedule, StopDuringThePauseEndsTheThread)
{
    TSendEmailThread& thread = Thread([](platform::TRegistry& r) { r.WriteInteger("EmailSendHow", 0); });
    now_ = At(0, 10, 0);
    thread.Resume(); // then 10 minutes of pause
    ASSERT_TRUE(WaitUntil([&] { return Count("Calling ProcessEmailSend(repeat)...") == 1; })) << DayLog();
    thread.Terminate();
    // Five seconds are far less than the ten-minute pause, so the stop has to interrupt the pause
    // and not wait for its end.
    EXPECT_EQ(thread.WaitForEnd(5000), platform::WAIT_OBJECT_0);
}
