// Named mutexes between processes, as the programs use them: a program
// creates its mutex owned from the start and holds it while it runs, so
// that the name tells everyone that it runs.
//
// The mutex is a lock file in the runtime folder ($ORVIK_ROOT/run) held with
// flock. The lock goes with the descriptor: when the owner ends, however it
// ends, the name is free again, so a killed program never blocks its own
// restart. The descriptor is close-on-exec, so children that the owner
// starts never keep the name held after it.
#pragma once

#include "platform/base/winerror.h"

#include <string>

namespace platform {

class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex() { Close(); }
    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // CreateMutex with initial ownership of the name (1253 text, such as
    // "Global\Orvikex.Exe"). Returns 0 when this object now owns the name;
    // ERROR_ALREADY_EXISTS (183) when another holder has it (another process,
    // or another object of this process): the object is then open on the
    // existing mutex but does not own it, as Windows gives back a handle to
    // an existing mutex; another Windows error when nothing could be opened.
    // The result is also left as the thread's last error.
    DWORD Create(const std::string& name);

    bool IsOpen() const { return fd_ >= 0; }
    bool Owned() const { return owned_; }
    // Releases the name (when owned) and the handle.
    void Close();

private:
    int fd_ = -1;
    bool owned_ = false;
};

// OpenMutex as a probe: true when some holder owns the named mutex now.
// The probe takes no lock (GetNamedMutexOwner), so it never makes a
// program that claims the name at the same moment find it taken.
bool IsNamedMutexHeld(const std::string& name);

} // namespace platform
