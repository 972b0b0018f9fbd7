// The thread component's life: created suspended or running, its body and
// termination handler, freeing on termination, destruction while the body
// runs, Synchronize, and the defaults without a thread.
#include "package/thread/threadcomponent.h"

#include "desktop/tests/desktop_testutil.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace {

// GoogleTest owns the registered environment and deletes it, so nothing here may. The variable
// exists to give the registration an initializer that runs before main.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

// pthread_getname_np is asked about pthread_self(), so this must be called on the thread whose
// name is wanted, inside OnExecute. The zeroed buffer yields an empty string should the call fail.
std::string CurrentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(ThreadComponent, SuspendedByDefaultRunsOnceAfterResume)
{
    TThreadComponent component;
    component.setObjectName(QStringLiteral("Worker1"));
    // Atomic because the test reads it while the body might be running; name and body_thread can
    // be plain, since they are read after WaitFor has seen the thread end.
    std::atomic<int> runs{0};
    std::string name;
    QThread* body_thread = nullptr;
    QThread* terminate_thread = nullptr;
    int terminated = 0;
    component.OnExecute = [&](QObject* sender) {
        EXPECT_EQ(sender, &component);
        body_thread = QThread::currentThread();
        name = CurrentThreadName();
        ++runs;
    };
    component.OnTerminate = [&](QObject* sender) {
        EXPECT_EQ(sender, &component);
        terminate_thread = QThread::currentThread();
        ++terminated;
    };
    EXPECT_TRUE(component.CreateSuspended());
    EXPECT_TRUE(component.Suspended());
    EXPECT_NE(component.ThreadID(), 0u) << "the thread exists, waiting";
    QTest::qWait(50);
    EXPECT_EQ(runs, 0);

    component.Resume();
    // WaitFor does not process queued events, so the end report is still pending when it returns;
    // the qWaitFor below delivers it and with it OnTerminate.
    EXPECT_EQ(component.WaitFor(), 0);
    EXPECT_EQ(runs, 1);
    EXPECT_NE(body_thread, QThread::currentThread());
    EXPECT_EQ(name, "Worker1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminated == 1; }, 5000));
    EXPECT_EQ(terminate_thread, QThread::currentThread()) << "OnTerminate runs in the main thread";
    component.Resume(); // ran already: nothing more
    QTest::qWait(20);
    EXPECT_EQ(runs, 1);
}

TEST(ThreadComponent, CreatedRunningEndsAtOnceWithoutABody)
{
    TThreadComponent component(nullptr, false);
    int terminated = 0;
    // Still in time: ThreadEnded arrives as a queued call and reads OnTerminate when events are
    // next processed, not when the thread ends.
    component.OnTerminate = [&](QObject*) { ++terminated; }; // set after construction
    EXPECT_FALSE(component.CreateSuspended());
    EXPECT_EQ(component.WaitFor(), 0);
    EXPECT_FALSE(component.Suspended());
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminated == 1; }, 5000));
}

TEST(ThreadComponent, UnnamedThreadIsInnerThread)
{
    TThreadComponent component;
    std::string name;
    component.OnExecute = [&](QObject*) { name = CurrentThreadName(); };
    component.Resume();
    component.WaitFor();
    EXPECT_EQ(name, "InnerThread");
}

TEST(ThreadComponent, FreeOnTerminateLeavesNoThread)
{
    TThreadComponent component;
    std::atomic<int> runs{0};
    int terminated = 0;
    component.OnExecute = [&](QObject*) { ++runs; };
    component.OnTerminate = [&](QObject*) { ++terminated; };
    component.SetFreeOnTerminate(true);
    EXPECT_TRUE(component.FreeOnTerminate());
    component.Resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return component.FreedByItself(); }, 5000));
    // ThreadEnded sets the freed flag after calling OnTerminate, in the same call, so the count
    // needs no wait of its own.
    EXPECT_EQ(terminated, 1);
    // The defaults without a thread, and no new thread on access.
    EXPECT_EQ(component.GetThread(), nullptr);
    EXPECT_EQ(component.Handle(), nullptr);
    EXPECT_TRUE(component.Terminated());
    EXPECT_TRUE(component.Suspended());
    EXPECT_EQ(component.ThreadID(), 0u);
    EXPECT_EQ(component.ReturnValue(), 0);
    // False although true was set above: the flag lives in the inner thread and went with it.
    EXPECT_FALSE(component.FreeOnTerminate());
    EXPECT_EQ(component.Priority(), platform::THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(component.FatalException(), nullptr);
    EXPECT_EQ(component.WaitFor(), 0);
    // With the freed flag set GetThread returns null, so these calls must do nothing, and runs
    // stays 1.
    component.Resume();
    component.Terminate();
    component.SetSuspended(false);
    QTest::qWait(20);
    EXPECT_EQ(runs, 1);

    // Allowed again, a new thread is made, suspended as the component says.
    component.SetFreedByItself(false);
    ASSERT_NE(component.GetThread(), nullptr);
    EXPECT_TRUE(component.Suspended());
    // The handlers belong to the component, so the new thread runs the same OnExecute and runs
    // goes from 1 to 2.
    component.SetSuspended(false);
    component.WaitFor();
    EXPECT_EQ(runs, 2);
}

TEST(ThreadComponent, SelfFreeingThreadIsNotFreedTwice)
{
    // The thread has ended but its end was not handled yet (no events
    // processed) when the component goes: one owner deletes it once.
    for (int i = 0; i < 20; ++i) {
        auto component = std::make_unique<TThreadComponent>();
        std::atomic<int> runs{0};
        component->OnExecute = [&](QObject*) { ++runs; };
        component->SetFreeOnTerminate(true);
        component->Resume();
        // Waits without processing events, which leaves the ThreadEnded call queued and thread_
        // still set. The destructor then deletes the thread, and Qt discards the call queued for
        // the destroyed object.
        component->WaitFor();
        component.reset();
        EXPECT_EQ(runs, 1);
    }
    QTest::qWait(20); // the ends reported meanwhile find no component
}

TEST(ThreadComponent, DestroyedWhileTheBodyWatchesTerminated)
{
    std::atomic<bool> started{false}, ended{false};
    auto component = std::make_unique<TThreadComponent>();
    // The body needs a raw pointer: unique_ptr::reset clears its own pointer before it runs the
    // destructor, so component would be null while the body still looks at Terminated.
    TThreadComponent* c = component.get();
    component->OnExecute = [&](QObject*) {
        started = true;
        while (!c->GetThread()->Terminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ended = true;
    };
    component->Resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 5000));
    component.reset();
    EXPECT_TRUE(ended);
}

TEST(ThreadComponent, DestroyWaitsForABodyThatIgnoresTerminatedPastTheLimit)
{
    std::atomic<bool> started{false}, ended{false}, release{false};
    auto component = std::make_unique<TThreadComponent>();
    // WaitEnd polls in 20 ms slices, so a limit of 50 gives up after about 60 ms. The body is
    // released at about 300 ms, well inside the destructor's second wait, which has no limit.
    component->DestroyWaitMs = 50;
    component->OnExecute = [&](QObject*) {
        started = true;
        // Ignores Terminated; ends only when the test lets it, after the
        // destructor's limit has passed.
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ended = true;
    };
    component->Resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 5000));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release = true;
    });
    component.reset();
    EXPECT_TRUE(ended) << "the destructor returned while the body still ran";
    releaser.join();
}

TEST(ThreadComponent, SynchronizeRunsInTheMainThreadAlsoDuringWaits)
{
    TThreadComponent component;
    // Needs no lock: the main thread does the appending, and the body waits inside Synchronize
    // meanwhile.
    std::vector<QThread*> ran_in;
    component.OnExecute = [&](QObject*) {
        for (int i = 0; i < 3; ++i)
            component.Synchronize([&] { ran_in.push_back(QThread::currentThread()); });
        // RunSynchronized drops the exception, so the body goes on; the 42 set after it proves
        // that.
        component.Synchronize([] { throw std::runtime_error("dropped"); });
        component.SetReturnValue(42);
    };
    component.Resume();
    // The main thread is in WaitFor, not in its event loop.
    EXPECT_EQ(component.WaitFor(), 42);
    ASSERT_EQ(ran_in.size(), 3u);
    for (QThread* t : ran_in)
        EXPECT_EQ(t, QThread::currentThread());

    // And while the destructor waits.
    std::atomic<int> calls{0};
    auto doomed = std::make_unique<TThreadComponent>();
    TThreadComponent* d = doomed.get();
    doomed->OnExecute = [&](QObject*) {
        while (!d->GetThread()->Terminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Reached once the destructor has called Terminate, so the main thread is in WaitEnd and
        // has to run this call there, or both would wait forever.
        d->Synchronize([&] { ++calls; });
    };
    doomed->Resume();
    QTest::qWait(20);
    doomed.reset();
    EXPECT_EQ(calls, 1);
}

TEST(ThreadComponent, ExceptionOfTheBodyIsKeptAndTheEndReported)
{
    TThreadComponent component;
    int terminated = 0;
    component.OnExecute = [](QObject*) { throw std::runtime_error("body failed"); };
    component.OnTerminate = [&](QObject*) { ++terminated; };
    component.Resume();
    component.WaitFor();
    ASSERT_NE(component.FatalException(), nullptr);
    try {
        std::rethrow_exception(component.FatalException());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "body failed");
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminated == 1; }, 5000));
}

TEST(ThreadComponent, NeverStartedThreadDoesNotRunItsBodyWhenDestroyed)
{
    std::atomic<int> runs{0};
    {
        TThreadComponent component;
        // The thread is still suspended at the end of the block, so the component's destructor
        // skips WaitEnd and leaves the ending to the inner thread's destructor.
        component.OnExecute = [&](QObject*) { ++runs; };
    }
    EXPECT_EQ(runs, 0);
}

TEST(ThreadComponent, PriorityGoesToTheThread)
{
    TThreadComponent component;
    EXPECT_EQ(component.Priority(), platform::THREAD_PRIORITY_NORMAL);
    component.SetPriority(platform::THREAD_PRIORITY_LOWEST);
    // Priority is stored only after platform::SetThreadPriority returned 0, so reading the value
    // back shows that the call succeeded.
    EXPECT_EQ(component.Priority(), platform::THREAD_PRIORITY_LOWEST);
    component.SetPriority(12345); // not a priority: unchanged
    EXPECT_EQ(component.Priority(), platform::THREAD_PRIORITY_LOWEST);
}

} // namespace
