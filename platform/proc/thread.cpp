#include "platform/proc/thread.h"

#include "platform/proc/sync.h"

#include <chrono>
#include <pthread.h>
#include <unistd.h>

namespace platform {

TThread::TThread()
{
    thread_ = std::thread(&TThread::ThreadProc, this);
    // The id is known from creation on, as for a thread created suspended.
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return have_id_; });
}

TThread::~TThread()
{
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // FreeOnTerminate: the thread deletes its own object after Execute.
        thread_.detach();
        return;
    }
    terminated_.store(true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }
    thread_.join();
}

void TThread::ThreadProc()
{
    bool run;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        thread_id_ = GetCurrentThreadId();
        have_id_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return released_; });
        run = started_;
    }
    if (run) {
        try {
            Execute();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            fatal_ = std::current_exception();
        }
    }
    // Read the flag before announcing the end: once finished_ is seen the
    // owner may delete the object.
    bool free_self = run && free_on_terminate_.load();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        cv_.notify_all();
    }
    if (free_self)
        delete this;
}

void TThread::Resume()
{
    // Notified under the lock: a FreeOnTerminate thread may run, end and
    // delete itself as soon as the lock is released.
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ || released_)
        return;
    started_ = true;
    released_ = true;
    cv_.notify_all();
}

void TThread::Terminate()
{
    terminated_.store(true);
}

DWORD TThread::WaitFor()
{
    WaitForEnd(INFINITE);
    return static_cast<DWORD>(return_value_.load());
}

DWORD TThread::WaitForEnd(DWORD timeout_ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto ended = [this] { return finished_ || !started_; };
    if (timeout_ms == INFINITE)
        cv_.wait(lock, ended);
    else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ended))
        return WAIT_TIMEOUT;
    return WAIT_OBJECT_0;
}

bool TThread::Suspended() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !started_;
}

bool TThread::Finished() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

std::exception_ptr TThread::FatalException() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fatal_;
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(gettid());
}

void Sleep(DWORD ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetCurrentThreadName(const std::string& name)
{
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

} // namespace platform
