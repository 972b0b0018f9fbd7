#include "platform/ipc/named_mutex.h"

#include "platform/ipc/namedobj.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
    namedobj::RunFolder run;
    if (run.Error())
        return false;
    std::string entry = namedobj::EntryName("mutex", name);
    int fd = openat(run.Fd(), entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = flock(fd, LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    bool held = rc != 0 && errno == EWOULDBLOCK;
    close(fd); // also drops the probe's own shared lock
    return held;
}

} // namespace platform
