#include "platform/proc/stopsignal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>

using namespace platform;

TEST(StopSignals, ASignalOrARaiseEndsTheWaitInsteadOfTheProgram)
{
    const TStopSignals stop;
    for (int sig : {SIGINT, SIGTERM, 0}) {
        int got = -1;
        std::thread waiter([&] { got = stop.Wait(); });
        if (sig)
            kill(getpid(), sig); // would end the program if it were not taken
        else
            stop.Raise();
        waiter.join();
        EXPECT_EQ(got, sig ? sig : SIGTERM) << sig;
    }
    // A write to a pipe nobody reads fails instead of ending the program.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    close(fds[1]);
}

TEST(StopSignals, ATimedWaitEndsWithTheSignalOrWithTheTime)
{
    const TStopSignals stop;
    EXPECT_EQ(stop.WaitFor(50), 0);
    stop.Raise();
    EXPECT_EQ(stop.WaitFor(10000), SIGTERM);
    kill(getpid(), SIGINT);
    EXPECT_EQ(stop.WaitFor(0), SIGINT); // one already pending needs no wait
    EXPECT_EQ(stop.WaitFor(0), 0);
}

// A signal that waits shows as pending and stays for the wait that takes
// it.
TEST(StopSignals, APendingSignalIsSeenAndLeftForTheWait)
{
    const TStopSignals stop;
    EXPECT_FALSE(stop.Pending());
    for (int sig : {SIGTERM, SIGINT}) {
        kill(getpid(), sig);
        EXPECT_TRUE(stop.Pending()) << sig;
        EXPECT_TRUE(stop.Pending()) << "looking takes nothing";
        EXPECT_EQ(stop.WaitFor(0), sig);
        EXPECT_FALSE(stop.Pending());
    }
}

TEST(StopSignalsDeathTest, EndByEndsTheProgramAsTheSignalWould)
{
    for (int sig : {SIGTERM, SIGINT}) {
        EXPECT_EXIT(
            {
                const TStopSignals stop;
                kill(getpid(), sig);
                stop.EndBy(stop.Wait());
            },
            ::testing::KilledBySignal(sig), "")
            << sig;
    }
}
