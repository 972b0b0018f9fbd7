// Events and critical sections for the threads of one process.
//
// TEvent behaves as a Windows event object: a manual-reset event stays set
// until ResetEvent, an auto-reset event lets exactly one waiter through per
// SetEvent and is reset by that waiter. TCriticalSection is re-entrant, as the
// class library's critical section is: the thread that holds it may acquire
// it again and must release it as many times.
#pragma once

#include "platform/base/winerror.h"

#include <condition_variable>
#include <mutex>

namespace platform {

enum : DWORD {
    WAIT_OBJECT_0 = 0,        // the object was signalled
    INFINITE = 0xFFFFFFFFu,   // a wait without limit
};

class TEvent {
public:
    TEvent(bool manual_reset, bool initial_state);
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits up to timeout_ms (INFINITE: without limit) for the event to be
    // set: WAIT_OBJECT_0 when it was (an auto-reset event is then reset
    // again), WAIT_TIMEOUT when the time ran out. 0 only tests the state.
    DWORD WaitFor(DWORD timeout_ms);

    bool ManualReset() const { return manual_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    const bool manual_;
    bool signalled_;
};

class TCriticalSection {
public:
    TCriticalSection() = default;
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    void Acquire() { mutex_.lock(); }
    void Release() { mutex_.unlock(); }
    // Takes the lock only when it is free or already held by this thread.
    bool TryAcquire() { return mutex_.try_lock(); }

    // The class library's other names for the same calls.
    void Enter() { Acquire(); }
    void Leave() { Release(); }

private:
    std::recursive_mutex mutex_;
};

} // namespace platform
