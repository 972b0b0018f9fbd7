#include "platform/ipc/named_mutex.h"

#include "platform/ipc/namedobj.h"
#include "platform/ipc/presence.h"

#include <unistd.h>
#include <utility>

namespace platform {

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, false))
{
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

DWORD NamedMutex::Create(const std::string& name)
{
    Close();
    namedobj::RunFolder run;
    DWORD error = 0;
    bool locked = false;
    fd_ = namedobj::OpenLockFile(run, namedobj::EntryName("mutex", name), locked, error);
    if (fd_ >= 0) {
        owned_ = locked;
        error = locked ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;
    }
    SetLastError(error);
    return error;
}

void NamedMutex::Close()
{
    if (fd_ >= 0)
        close(fd_); // the lock goes with the last descriptor
    fd_ = -1;
    owned_ = false;
}

bool IsNamedMutexHeld(const std::string& name)
{
    // Asked of the kernel's lock table, never by trying the lock: a probe
    // that held the lock even for a moment would make a program claiming
    // the name at that instant believe that another copy runs.
    DWORD pid = 0;
    return GetNamedMutexOwner(name, pid) == ERROR_SUCCESS && pid != 0;
}

} // namespace platform
