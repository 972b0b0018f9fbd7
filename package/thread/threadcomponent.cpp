/*
 * Makes a component's worker thread on demand, runs the OnExecute handler on it and brings its end
 * back to the thread the component lives in. Accessors reach the inner thread through GetThread
 * and answer a default when that returns null. Execute reports its end by a queued call to
 * ThreadEnded, which fires OnTerminate and may delete the thread. The destructor and WaitFor wait
 * through WaitEnd, which polls in short slices so that it can also empty the queue Synchronize
 * fills; sync_mutex_ guards that queue and each call's done flag.
 */
#include "package/thread/threadcomponent.h"

#include "platform/proc/sync.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>

ThreadCompInnerThread::ThreadCompInnerThread(bool create_suspended, std::string name) : ThreadName(std::move(name))
{
    // Component is still null here. GetThread therefore constructs the thread suspended, fills in
    // Component and the name, and resumes it afterwards.
    if (!create_suspended)
        Resume();
}

ThreadCompInnerThread::~ThreadCompInnerThread()
{
    // The body may still use the members of this class.
    Terminate();
    WaitFor();
}

void ThreadCompInnerThread::Execute()
{
    // ThreadName comes from the object name at creation, which is still empty when the constructor
    // makes the thread; a name set later arrives as ComponentName through Resume. So "Worker1" set
    // after construction is taken from ComponentName.
    const std::string& name = !ThreadName.empty()       ? ThreadName
                              : !ComponentName.empty() ? ComponentName
                                                       : std::string("InnerThread");
    platform::SetCurrentThreadName(name);
    TThreadComponent* component = Component;
    // The end is reported to the main thread however the body ends.
    struct Report {
        ThreadCompInnerThread* thread;
        TThreadComponent* component;
        // Runs on the worker thread, on return and on an exception alike. The pointer t may be
        // stale when the queued call runs, so ThreadEnded compares it before any use.
        ~Report()
        {
            if (component)
                QMetaObject::invokeMethod(
                    component, [c = component, t = thread] { c->ThreadEnded(t); }, Qt::QueuedConnection);
        }
    } report{this, component};
    if (component && component->OnExecute)
        component->OnExecute(component);
}

TThreadComponent::TThreadComponent(QObject* owner) : TThreadComponent(owner, true) {}

TThreadComponent::TThreadComponent(QObject* owner, bool create_suspended)
    : QObject(owner), create_suspended_(create_suspended)
{
    AfterConstruction();
}

void TThreadComponent::AfterConstruction()
{
    try {
        GetThread();
        if (OnCreate)
            OnCreate(this);
    } catch (...) {
    }
}

TThreadComponent::~TThreadComponent()
{
    if (thread_) {
        if (!thread_->Suspended()) {
            thread_->Terminate();
            // The first wait may give up, the second cannot, so thread_ is reset only after the
            // body's end; until then the body may still call GetThread.
            if (!WaitEnd(DestroyWaitMs))
                WaitEnd(platform::INFINITE);
        }
        thread_.reset();
    }
    RunSynchronized();
}

ThreadCompInnerThread* TThreadComponent::GetThread()
{
    if (!thread_ && !freed_by_itself_) {
        try {
            auto thread = std::make_unique<ThreadCompInnerThread>(true, objectName().toStdString());
            thread->Component = this;
            thread->ComponentName = objectName().toStdString();
            // Stored before Resume, so a body that calls GetThread at once finds this thread.
            thread_ = std::move(thread);
            if (!create_suspended_)
                thread_->Resume();
        } catch (...) {
            thread_.reset();
        }
    }
    return thread_.get();
}

void TThreadComponent::SetFreedByItself(bool value)
{
    if (value == freed_by_itself_)
        return;
    freed_by_itself_ = value;
    // The component is the thread's one owner: a thread still here goes
    // the way the destructor takes it.
    if (value && thread_) {
        if (!thread_->Suspended()) {
            thread_->Terminate();
            WaitEnd(platform::INFINITE);
        }
        thread_.reset();
    }
}

int TThreadComponent::Priority()
{
    ThreadCompInnerThread* thread = GetThread();
    return thread ? thread->Priority : platform::THREAD_PRIORITY_NORMAL;
}

void TThreadComponent::SetPriority(int value)
{
    ThreadCompInnerThread* thread = GetThread();
    if (thread && thread->Priority != value && platform::SetThreadPriority(thread->ThreadID(), value) == 0)
        thread->Priority = value;
}

bool TThreadComponent::FreeOnTerminate()
{
    ThreadCompInnerThread* thread = GetThread();
    return thread ? thread->FreeOnTerminate.load() : false;
}

void TThreadComponent::SetFreeOnTerminate(bool value)
{
    if (ThreadCompInnerThread* thread = GetThread())
        thread->FreeOnTerminate = value;
}

void* TThreadComponent::Handle()
{
    return GetThread();
}

platform::DWORD TThreadComponent::ThreadID()
{
    ThreadCompInnerThread* thread = GetThread();
    return thread ? thread->ThreadID() : 0;
}

bool TThreadComponent::Terminated()
{
    ThreadCompInnerThread* thread = GetThread();
    return thread ? thread->Terminated() : true;
}

std::exception_ptr TThreadComponent::FatalException()
{
    ThreadCompInnerThread* thread = GetThread();
    return thread ? thread->FatalException() : nullptr;
}

int TThreadComponent::ReturnValue()
{
    ThreadCompInnerThread* thread = GetThread();
    return thread ? thread->ReturnValue() : 0;
}

void TThreadComponent::SetReturnValue(int value)
{
    ThreadCompInnerThread* thread = GetThread();
    if (thread && thread->ReturnValue() != value)
        thread->SetReturnValue(value);
}

bool TThreadComponent::Suspended()
{
    ThreadCompInnerThread* thread = GetThread();
    return thread ? thread->Suspended() : true;
}

void TThreadComponent::SetSuspended(bool value)
{
    ThreadCompInnerThread* thread = GetThread();
    if (!thread || thread->Suspended() == value)
        return;
    if (!value)
        Resume();
    else
        Suspend();
}

void TThreadComponent::Resume()
{
    if (ThreadCompInnerThread* thread = GetThread()) {
        // A started body reads ComponentName without a lock, so the name is refreshed only before
        // the start.
        if (thread->Suspended())
            thread->ComponentName = objectName().toStdString();
        thread->Resume();
    }
}

void TThreadComponent::Suspend()
{
    // A running thread cannot be held from outside here; see the header.
}

void TThreadComponent::Terminate()
{
    if (ThreadCompInnerThread* thread = GetThread())
        thread->Terminate();
}

int TThreadComponent::WaitFor()
{
    ThreadCompInnerThread* thread = GetThread();
    if (!thread)
        return 0;
    // A thread not yet started would not end, and an unlimited wait for it would hang.
    if (!thread->Suspended())
        WaitEnd(platform::INFINITE);
    return thread->ReturnValue();
}

bool TThreadComponent::InMainThread() const
{
    return QThread::currentThread() == thread();
}

bool TThreadComponent::WaitEnd(platform::DWORD ms)
{
    if (!thread_)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (thread_->WaitForEnd(20) == platform::WAIT_OBJECT_0)
            return true;
        if (InMainThread())
            RunSynchronized();
        if (ms != platform::INFINITE && std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

void TThreadComponent::Synchronize(const std::function<void()>& method)
{
    if (!method)
        return;
    // Queueing from this thread would block it on a call that it alone can run.
    if (InMainThread()) {
        try {
            method();
        } catch (...) {
        }
        return;
    }
    // Lives on this stack while the queue holds its address; the wait below keeps it valid until
    // done is set.
    SyncCall call{&method};
    {
        std::lock_guard<std::mutex> lock(sync_mutex_);
        sync_queue_.push_back(&call);
    }
    // Serves a main thread in its event loop; one inside WaitEnd takes the call from the queue
    // first, and this then finds the queue empty.
    QMetaObject::invokeMethod(this, [this] { RunSynchronized(); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(sync_mutex_);
    sync_done_.wait(lock, [&] { return call.done; });
}

void TThreadComponent::RunSynchronized()
{
    for (;;) {
        SyncCall* call = nullptr;
        {
            std::lock_guard<std::mutex> lock(sync_mutex_);
            if (sync_queue_.empty())
                return;
            call = sync_queue_.front();
            sync_queue_.pop_front();
        }
        try {
            (*call->method)();
        } catch (...) {
        }
        {
            std::lock_guard<std::mutex> lock(sync_mutex_);
            call->done = true;
        }
        // Each waiter checks its own done flag, so all are woken. call must not be touched any
        // more: its owner may have returned.
        sync_done_.notify_all();
    }
}

void TThreadComponent::ThreadEnded(ThreadCompInnerThread* thread)
{
    if (thread != thread_.get())
        return;
    if (OnTerminate)
        OnTerminate(this);
    // OnTerminate may have freed the thread itself (SetFreedByItself).
    if (thread_.get() == thread && thread->FreeOnTerminate) {
        // The report is queued from inside Execute, so the thread may still be finishing.
        thread_->WaitFor();
        thread_.reset();
        freed_by_itself_ = true;
    }
}
