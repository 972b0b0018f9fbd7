// The control program as the process it is, on a scratch root: one
// instance per machine, and the successor started with "/restart" that
// waits for its predecessor. Message boxes go to the day log
// (ORVIK_UNATTENDED), the windows to the offscreen platform.
#include "platform/ipc/presence.h"
#include "platform/ipc/window.h"
#include "support/tests/program_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class ControlProgram : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        options_.Stdin = platform::StdStream::Null;
        options_.Environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"ORVIK_UNATTENDED", "1"}};
    }
    void TearDown() override
    {
        // Ends what a failed test left running, before the base fixture tears down; a slot never
        // started or already ended is left alone.
        for (platform::Process* p : {&first_, &second_})
            if (p->Started() && !p->HasEnded())
                p->Terminate(2000);
        ProgramTest::TearDown();
    }

    void Start(platform::Process& process, const std::vector<std::string>& args = {})
    {
        std::vector<std::string> argv{ProgramFile("orvik")};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(process.Start(argv, options_), 0u);
    }
    // The main window of that process, once it shows.
    platform::HWND WindowOf(platform::Process& process, int limit_ms = 30000)
    {
        // The search is bound to the process id, so the window of the other instance is not taken
        // for this one's. After the limit the result is null.
        platform::HWND found = nullptr;
        WaitUntil([&] { return (found = platform::FindWindowByPropOfProcess("Orvik.Exe", process.Pid())) != nullptr; },
                  limit_ms);
        return found;
    }
    platform::DWORD Holder()
    {
        // The value stays 0 when nobody holds the mutex, which is how the first test sees that it
        // was released.
        platform::DWORD pid = 0;
        platform::GetNamedMutexOwner("Orvik.Exe", pid);
        return pid;
    }

    platform::ProcessOptions options_;
    platform::Process first_, second_;
};

} // namespace

TEST_F(ControlProgram, ASecondStartSaysTheApplicationRunsAndEnds)
{
    Start(first_);
    // The window is awaited before the second start, so that the second instance meets a first one
    // that is fully up.
    platform::HWND window = WindowOf(first_);
    ASSERT_NE(window, nullptr) << DayLog();
    Start(second_);
    ASSERT_EQ(second_.Wait(30000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(second_.ExitCode(), 0u);
    EXPECT_EQ(CountLog("F MessageBox Tesk Orvik: Application already running!"), 1) << DayLog();
    EXPECT_EQ(platform::FindWindowByPropOfProcess("Orvik.Exe", second_.Pid()), nullptr);
    EXPECT_EQ(Holder(), first_.Pid());

    // Closed as other programs close it.
    ASSERT_TRUE(platform::PostMessage(window, platform::WM_CLOSE, 0, 0));
    ASSERT_EQ(first_.Wait(30000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(first_.ExitCode(), 0u);
    EXPECT_EQ(Holder(), 0u);
}

TEST_F(ControlProgram, RestartWaitsForThePredecessorAndTakesOver)
{
    Start(first_);
    platform::HWND window = WindowOf(first_);
    ASSERT_NE(window, nullptr) << DayLog();
    // Upper case here and lower case in the next test: the switch is recognised in both.
    Start(second_, {"/RESTART"});
    // It waits: 2 s, then an attempt each second.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    // The waits of a restart add up to 11 s, so after 3.5 s the second instance must neither have
    // ended nor taken the mutex.
    EXPECT_FALSE(second_.HasEnded());
    EXPECT_EQ(Holder(), first_.Pid());
    ASSERT_TRUE(platform::PostMessage(window, platform::WM_CLOSE, 0, 0));
    ASSERT_EQ(first_.Wait(30000), platform::WAIT_OBJECT_0);
    // The first attempt after the release succeeds. The 30 s that WindowOf allows are longer than
    // the waits still left.
    EXPECT_NE(WindowOf(second_), nullptr) << DayLog();
    EXPECT_EQ(Holder(), second_.Pid());
    EXPECT_EQ(CountLog("Application already running!"), 0) << DayLog();
}

TEST_F(ControlProgram, RestartGivesUpWhileThePredecessorStays)
{
    Start(first_);
    ASSERT_NE(WindowOf(first_), nullptr) << DayLog();
    Start(second_, {"/restart"});
    // 5 s is less than the 11 s of waits (2 s and nine of 1 s), so the process must still live;
    // the Wait below leaves room for the rest.
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    EXPECT_FALSE(second_.HasEnded()) << "ended before its ten attempts";
    ASSERT_EQ(second_.Wait(30000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(second_.ExitCode(), 0u);
    EXPECT_EQ(CountLog("F MessageBox Tesk Orvik: Application already running!"), 1) << DayLog();
    EXPECT_EQ(Holder(), first_.Pid());
}
