// Named events between processes: one program owns the event and waits on
// it, others set it by name (the control program asks a worker to reload
// its settings this way).
//
// The event is a Unix datagram socket in the runtime folder ($ORVIK_ROOT/run,
// mode 0660); setting it sends one datagram. It behaves as an auto-reset
// event that starts not signalled: sets that come before the owner's wait
// has woken count once, a set after that counts again. Only root, the
// owner's user and members of the system's group (primary or
// supplementary) may set it, decided when the set is sent (namedobj.h);
// sets from others are ignored.
// The owner holds a lock file beside the socket for the event's life, so two
// owners of one name cannot exist; a killed owner's stale socket is replaced
// by the next owner.
#pragma once

#include "platform/base/winerror.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace platform {

class RegisteredWait;
struct WaitStop;

class NamedEvent {
public:
    NamedEvent();
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // CreateEvent (auto-reset, not signalled) under the name (1253 text, such
    // as "Global\EV_Orvikex.Exe"). Returns 0; ERROR_ALREADY_EXISTS (183)
    // when a live owner has the name already (its sets go to it, so this
    // object stays closed); another Windows error. Also the last error.
    DWORD Create(const std::string& name);
    bool IsOpen() const;
    // Removes the name; a registered wait still running ends by itself.
    void Close();

    // SetEvent on this object's own event.
    DWORD Set();

private:
    friend class RegisteredWait;
    struct State;
    std::shared_ptr<State> state_;
    std::string entry_;
    int lock_fd_ = -1;
};

// OpenEvent, SetEvent and CloseHandle in one: sets another program's event.
// 0; ERROR_FILE_NOT_FOUND (2) when nobody owns an event of that name;
// ERROR_ACCESS_DENIED (5) when this process may not set it; another Windows
// error. An owner that has a great many sets waiting already (its queue is
// full) is signalled anyway, so that counts as success.
DWORD SetNamedEvent(const std::string& name);

// RegisterWaitForSingleObject on a named event without a time-out, the
// callback running in the wait's own thread (WT_EXECUTEINWAITTHREAD), once
// for every time the event became signalled.
class RegisteredWait {
public:
    RegisteredWait() = default;
    ~RegisteredWait() { Unregister(); }
    RegisteredWait(const RegisteredWait&) = delete;
    RegisteredWait& operator=(const RegisteredWait&) = delete;

    // 0, or the Windows error (ERROR_INVALID_HANDLE for an event that is not
    // open, a thread or descriptor error). A wait registered before is
    // unregistered first.
    DWORD Register(NamedEvent& event, std::function<void()> callback);
    bool IsRegistered() const { return thread_.joinable(); }
    // Stops the wait. A callback in progress is allowed to return first
    // (callbacks only post messages), so nothing of the wait runs after this
    // call; called from the callback itself it returns at once and the
    // thread ends after the callback.
    void Unregister();

private:
    std::thread thread_;
    std::shared_ptr<WaitStop> stop_;
};

} // namespace platform
