/*
 * Checks the life of a TThread from its suspended creation through Resume, Terminate and WaitFor
 * to its deletion, and then the events and critical sections that threads coordinate with. Small
 * thread classes report what happened through events and atomics, which the tests read once a wait
 * has shown that the thread got that far. Things that should happen are awaited with LONG_WAIT, so
 * a slow machine doesn't fail them; things that must not happen get only SETTLE. Objects a thread
 * refers to are declared before it, so they outlive it.
 */
#include "platform/proc/sync.h"
#include "platform/proc/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace platform;

namespace {

// Long enough for anything that should happen to happen on a loaded machine;
// only ever reached when the code under test is wrong.
constexpr DWORD LONG_WAIT = 30000;
// How long a check waits for something that must NOT happen.
constexpr DWORD SETTLE = 100;

// A body that reports its start, runs until asked to stop and returns 42.
class LoopThread : public TThread {
public:
    // Manual-reset and initially unset: once the body has started, later waits succeed too.
    TEvent Started{true, false};
    std::atomic<DWORD> RanOn{0};
    std::atomic<bool> Ended{false};

    // Execute uses the members of this class, which are gone by the time the base destructor runs,
    // so the thread has to be stopped here. If it was never resumed, WaitFor returns at once and
    // the base destructor lets the thread out of its gate.
    ~LoopThread() override
    {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override
    {
        // Stored before the event is set, so a test that has seen Started reads the final id.
        RanOn = GetCurrentThreadId();
        Started.SetEvent();
        while (!Terminated())
            Sleep(1);
        SetReturnValue(42);
        Ended = true;
    }
};

class ThrowingThread : public TThread {
protected:
    void Execute() override { throw std::runtime_error("boom"); }
};

// Frees itself; reports its destruction through an event that outlives it.
class SelfFreeingThread : public TThread {
public:
    explicit SelfFreeingThread(TEvent& destroyed) : destroyed_(destroyed) {}
    // Runs on the thread itself when it frees itself after Execute, and on the caller's thread
    // when it is deleted before Resume.
    ~SelfFreeingThread() override { destroyed_.SetEvent(); }

protected:
    void Execute() override {}

private:
    TEvent& destroyed_;
};

class CountingThread : public TThread {
public:
    explicit CountingThread(std::atomic<int>& runs) : runs_(runs) {}

protected:
    void Execute() override { ++runs_; }

private:
    std::atomic<int>& runs_;
};

} // namespace

TEST(Thread, CreatedSuspendedRunsOnlyAfterResume)
{
    LoopThread t;
    EXPECT_NE(t.ThreadID(), 0u);
    EXPECT_NE(t.ThreadID(), GetCurrentThreadId());
    EXPECT_TRUE(t.Suspended());
    // The system thread already exists but is held at its gate, so the event must stay unset for
    // the whole wait.
    EXPECT_EQ(t.Started.WaitFor(SETTLE), WAIT_TIMEOUT);

    t.Resume();
    ASSERT_EQ(t.Started.WaitFor(LONG_WAIT), WAIT_OBJECT_0);
    EXPECT_FALSE(t.Suspended());
    EXPECT_EQ(t.RanOn.load(), t.ThreadID()) << "ThreadID is the id Execute runs with";
    t.Resume(); // a second Resume changes nothing
}

TEST(Thread, TerminateAndWaitForGiveTheResult)
{
    LoopThread t;
    t.Resume();
    ASSERT_EQ(t.Started.WaitFor(LONG_WAIT), WAIT_OBJECT_0);
    EXPECT_FALSE(t.Terminated());
    EXPECT_EQ(t.WaitForEnd(SETTLE), WAIT_TIMEOUT) << "runs until asked to stop";
    EXPECT_FALSE(t.Finished());

    t.Terminate();
    EXPECT_TRUE(t.Terminated());
    EXPECT_EQ(t.WaitFor(), 42u);
    EXPECT_TRUE(t.Ended);
    EXPECT_TRUE(t.Finished());
    EXPECT_EQ(t.ReturnValue(), 42);
    EXPECT_EQ(t.WaitForEnd(0), WAIT_OBJECT_0);
    EXPECT_EQ(t.FatalException(), nullptr);
}

namespace {
// Kept outside the class because Execute still uses them while the base destructor waits, when
// members of the derived object would already be destroyed.
std::atomic<bool> plain_ended{false};
TEvent plain_started(true, false);
} // namespace

TEST(Thread, DestructorStopsARunningThread)
{
    // A body that uses nothing of the derived object may simply be deleted:
    // the base destructor asks it to stop and waits for it.
    class Plain : public TThread {
    protected:
        void Execute() override
        {
            plain_started.SetEvent();
            while (!Terminated())
                Sleep(1);
            plain_ended = true;
        }
    };
    auto t = std::make_unique<Plain>();
    t->Resume();
    // Execute must have been entered before the delete: it is a virtual call, and the derived part
    // of the object goes first.
    ASSERT_EQ(plain_started.WaitFor(LONG_WAIT), WAIT_OBJECT_0);
    // The base destructor joins the thread, so the flag is final when reset returns.
    t.reset();
    EXPECT_TRUE(plain_ended);
}

TEST(Thread, NeverResumedThreadNeverRuns)
{
    std::atomic<int> runs{0};
    {
        CountingThread t(runs);
        // The 0 is the initial return value, as Execute never set one.
        EXPECT_EQ(t.WaitFor(), 0u) << "does not wait for a start that never comes";
        EXPECT_EQ(t.WaitForEnd(0), WAIT_OBJECT_0);
    }
    // The destructor opened the gate without a Resume, so the thread left without calling Execute.
    EXPECT_EQ(runs, 0);

    {
        CountingThread t(runs);
        t.Resume();
        t.WaitFor();
    }
    EXPECT_EQ(runs, 1);
}

TEST(Thread, FreeOnTerminateDeletesItself)
{
    TEvent destroyed(true, false);
    // A plain pointer, because the object deletes itself and an owning pointer would delete it a
    // second time.
    auto* t = new SelfFreeingThread(destroyed);
    t->SetFreeOnTerminate(true);
    EXPECT_TRUE(t->FreeOnTerminate());
    t->Resume();
    // t must not be touched any more.
    EXPECT_EQ(destroyed.WaitFor(LONG_WAIT), WAIT_OBJECT_0);
}

TEST(Thread, FreeOnTerminateThreadDeletedBeforeResumeIsFreedOnce)
{
    TEvent destroyed(true, false);
    auto* t = new SelfFreeingThread(destroyed);
    t->SetFreeOnTerminate(true);
    // The thread deletes itself only if it was resumed. Here it just ends, the destructor joins
    // it, and this delete is the only one.
    delete t;
    EXPECT_EQ(destroyed.WaitFor(0), WAIT_OBJECT_0);
}

TEST(Thread, ExceptionInExecuteIsKept)
{
    ThrowingThread t;
    t.Resume();
    // The exception is stored before the thread is marked finished, so it can be read after this
    // wait.
    t.WaitFor();
    ASSERT_NE(t.FatalException(), nullptr);
    try {
        std::rethrow_exception(t.FatalException());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
}

TEST(Event, TimedWaitRunsOut)
{
    TEvent manual(true, false), automatic(false, false);
    EXPECT_EQ(manual.WaitFor(0), WAIT_TIMEOUT);
    EXPECT_EQ(manual.WaitFor(20), WAIT_TIMEOUT);
    EXPECT_EQ(automatic.WaitFor(20), WAIT_TIMEOUT);
    EXPECT_EQ(WAIT_TIMEOUT, 258u);
}

TEST(Event, InitialStateAndReset)
{
    // The first argument chooses manual reset, the second the initial state.
    TEvent manual(true, true), automatic(false, true);
    EXPECT_EQ(manual.WaitFor(0), WAIT_OBJECT_0);
    EXPECT_EQ(manual.WaitFor(0), WAIT_OBJECT_0) << "manual-reset stays set";
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(0), WAIT_TIMEOUT);

    EXPECT_EQ(automatic.WaitFor(0), WAIT_OBJECT_0);
    EXPECT_EQ(automatic.WaitFor(0), WAIT_TIMEOUT) << "the wait reset it";
    automatic.SetEvent();
    automatic.SetEvent(); // setting a set event adds nothing
    EXPECT_EQ(automatic.WaitFor(0), WAIT_OBJECT_0);
    EXPECT_EQ(automatic.WaitFor(0), WAIT_TIMEOUT);
    automatic.SetEvent();
    automatic.ResetEvent();
    EXPECT_EQ(automatic.WaitFor(0), WAIT_TIMEOUT);
}

namespace {

// Threads that each wait once on an event and count themselves through.
struct Waiters {
    TEvent& event;
    std::atomic<int> through{0};
    // Auto-reset, so each wait on it takes the report of one waiter.
    TEvent one_through{false, false};
    std::vector<std::thread> threads;

    Waiters(TEvent& e, int n) : event(e)
    {
        // The threads use this local by reference; the constructor stays until all n have counted
        // themselves, and none touches it after that.
        std::atomic<int> ready{0};
        for (int i = 0; i < n; ++i)
            threads.emplace_back([this, &ready] {
                ++ready;
                if (event.WaitFor(LONG_WAIT) == WAIT_OBJECT_0) {
                    ++through;
                    one_through.SetEvent();
                }
            });
        while (ready < n)
            Sleep(1);
        Sleep(SETTLE); // let them reach their wait
    }
    // Each waiter ends when it is released or when LONG_WAIT runs out, so a test that sets the
    // event too seldom is held up here.
    ~Waiters()
    {
        for (auto& t : threads)
            t.join();
    }
};

} // namespace

TEST(Event, AutoResetWakesExactlyOneWaiterPerSet)
{
    TEvent event(false, false);
    Waiters w(event, 4);
    EXPECT_EQ(w.through, 0);
    for (int set = 1; set <= 4; ++set) {
        event.SetEvent();
        // Waiting for a waiter to get through before the next set matters: two sets in a row on an
        // unset event could merge into one and release a single thread.
        ASSERT_EQ(w.one_through.WaitFor(LONG_WAIT), WAIT_OBJECT_0);
        Sleep(SETTLE); // room for a wrong second waiter to get through
        EXPECT_EQ(w.through, set);
    }
    EXPECT_EQ(event.WaitFor(0), WAIT_TIMEOUT) << "the last waiter reset it";
}

TEST(Event, ManualResetReleasesAllWaitersAndStaysSet)
{
    TEvent event(true, false);
    {
        Waiters w(event, 4);
        event.SetEvent();
    } // joins all four: each got through
    EXPECT_EQ(event.WaitFor(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.WaitFor(0), WAIT_OBJECT_0);
}

TEST(CriticalSection, ReentrantForItsOwnerExclusiveForOthers)
{
    TCriticalSection cs;
    // Tries from a new thread, since the owner's own attempt would succeed. The thread that took
    // the section also releases it.
    auto other_can_take = [&cs] {
        bool took = false;
        std::thread([&] {
            took = cs.TryAcquire();
            if (took)
                cs.Release();
        }).join();
        return took;
    };

    cs.Acquire();
    cs.Acquire(); // nested hold in the same thread
    // This makes three holds, so after two releases one is left and others are still kept out.
    EXPECT_TRUE(cs.TryAcquire());
    EXPECT_FALSE(other_can_take());
    cs.Release();
    cs.Release();
    EXPECT_FALSE(other_can_take()) << "still held once";
    cs.Release();
    EXPECT_TRUE(other_can_take());
}

TEST(CriticalSection, SerialisesThreads)
{
    TCriticalSection cs;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                cs.Acquire();
                // The nested hold checks that the inner Release doesn't let another thread in
                // early.
                cs.Acquire();
                // Read and write are separate steps, so without exclusion two threads could store
                // the same v + 1 and the total would fall short of 4 * 20000.
                long v = counter;
                counter = v + 1;
                cs.Release();
                cs.Release();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}
