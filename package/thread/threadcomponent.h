// TThreadComponent puts a worker thread on a form: its body is the
// OnExecute handler, run on the thread; OnTerminate follows in the main
// (user-interface) thread once the body has returned. The component owns
// its one inner thread (ThreadCompInnerThread), made on first use, and
// forwards the thread's operations and properties to it, answering fixed
// defaults while there is none.
//
// One owner: the inner thread never deletes itself. With FreeOnTerminate
// the component deletes it in the main thread right after OnTerminate and
// then has no thread (FreedByItself) until SetFreedByItself(false).
//
// The destructor asks a running thread to terminate and waits up to
// DestroyWaitMs (10 seconds) for its end; a body that has not ended by then
// is waited for without limit, since it still uses the component. While the
// main thread waits here or in WaitFor, calls the body makes through
// Synchronize are run, so the two never wait for each other.
//
// This platform cannot stop a running thread from outside: Suspend and
// Suspended = true act only on a thread that was not started yet (a
// request the body cannot see; the body may watch Terminated instead).
// A thread that was never started does not run its body when it goes.
#pragma once

#include "platform/proc/thread.h"
#include "platform/proc/threadprio.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TThreadComponent;

class ThreadCompInnerThread : public platform::TThread {
public:
    // A new thread, started at once unless create_suspended.
    ThreadCompInnerThread(bool create_suspended, std::string name);
    ~ThreadCompInnerThread() override;

    std::string ThreadName;
    TThreadComponent* Component = nullptr;
    // The component's name when the body starts (given by the component).
    std::string ComponentName;
    std::atomic<bool> FreeOnTerminate{false};
    int Priority = platform::THREAD_PRIORITY_NORMAL;

protected:
    void Execute() override;
};

class TThreadComponent : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    // Created suspended.
    explicit TThreadComponent(QObject* owner = nullptr);
    TThreadComponent(QObject* owner, bool create_suspended);
    ~TThreadComponent() override;

    // --- Published --------------------------------------------------------
    int Priority();
    void SetPriority(int value);
    // Set the handlers before the thread starts: the body reads OnExecute.
    TNotifyEvent OnTerminate;
    TNotifyEvent OnExecute;
    TNotifyEvent OnCreate;
    bool FreeOnTerminate();
    void SetFreeOnTerminate(bool value);
    std::string Data;

    // --- Public -----------------------------------------------------------
    // The thread object (null without one).
    void* Handle();
    platform::DWORD ThreadID();
    bool Terminated();
    std::exception_ptr FatalException();
    int ReturnValue();
    void SetReturnValue(int value);
    bool Suspended();
    void SetSuspended(bool value);

    virtual void Resume();
    virtual void Suspend();
    virtual void Terminate();
    // Waits for the thread's end; its return value, 0 without a thread.
    int WaitFor();
    // Runs method in the main thread and waits for it (at once when called
    // there); an exception it throws is dropped.
    void Synchronize(const std::function<void()>& method);

    // The thread, made when there is none and it did not free itself.
    ThreadCompInnerThread* GetThread();
    bool CreateSuspended() const { return create_suspended_; }
    bool FreedByItself() const { return freed_by_itself_; }
    // true: the component has no thread and makes none (a thread it still
    // has is asked to terminate, waited for and deleted); false: a new one
    // may be made again.
    void SetFreedByItself(bool value);

    // How long the destructor waits for a running thread before it waits on
    // without limit.
    platform::DWORD DestroyWaitMs = 10000;

private:
    void AfterConstruction();
    // The termination handler, in the main thread.
    void ThreadEnded(ThreadCompInnerThread* thread);
    // Runs the Synchronize calls waiting; main thread only.
    void RunSynchronized();
    bool InMainThread() const;
    // Waits up to ms (INFINITE: without limit) for the end of a started
    // thread, running Synchronize calls meanwhile.
    bool WaitEnd(platform::DWORD ms);
    friend class ThreadCompInnerThread;

    bool create_suspended_ = true;
    bool freed_by_itself_ = false;
    std::unique_ptr<ThreadCompInnerThread> thread_;

    struct SyncCall {
        const std::function<void()>* method;
        bool done = false;
    };
    std::mutex sync_mutex_;
    std::condition_variable sync_done_;
    std::deque<SyncCall*> sync_queue_;
};
