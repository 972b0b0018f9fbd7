#include "platform/proc/sync.h"

#include <chrono>

namespace platform {

TEvent::TEvent(bool manual_reset, bool initial_state)
    : manual_(manual_reset), signalled_(initial_state)
{
}

void TEvent::SetEvent()
{
    // Notified under the lock: a waiter that wakes may destroy the event at
    // once (a thread freeing itself sets an event that its owner waits on),
    // so nothing of it may be touched after the lock is released.
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    // An auto-reset event releases one waiter; that waiter resets it, so
    // waking more would only let them find it reset again.
    if (manual_)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void TEvent::ResetEvent()
{
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

DWORD TEvent::WaitFor(DWORD timeout_ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return signalled_; };
    if (timeout_ms == INFINITE)
        cv_.wait(lock, ready);
    else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready))
        return WAIT_TIMEOUT;
    if (!manual_)
        signalled_ = false;
    return WAIT_OBJECT_0;
}

} // namespace platform
