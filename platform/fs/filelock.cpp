#include "platform/fs/filelock.h"

#include "platform/fs/fspath.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

// Open-file-description locks exclude other descriptions of this process
// too, so two threads of one program wait for each other as two programs
// do. A holder removes the file before it unlocks; whoever locked the
// removed file meanwhile finds that the name no longer leads to it and
// starts again on the new file, so two holders never exist at once.
DWORD ExclusiveFileLock::Acquire(const std::string& name, DWORD timeout_ms)
{
    Release();
    const std::string sys = SysPath(name);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The lock file is our own: a link planted under its name is not opened.
        const int fd = ::open(sys.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0660);
        if (fd < 0)
            return FileError(PathError(errno, sys));
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) {
            struct stat held {}, named {};
            if (::fstat(fd, &held) == 0 && ::stat(sys.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
                held.st_dev == named.st_dev) {
                fd_ = fd;
                sys_path_ = sys;
                return FileSuccess();
            }
            // Removed by the holder before us: try the file that is there now.
            ::close(fd);
            continue;
        }
        const int err = errno;
        ::close(fd);
        if (err != EAGAIN && err != EACCES)
            return FileError(WinErrorFromErrno(err));
        if (std::chrono::steady_clock::now() >= deadline)
            return FileError(ERROR_LOCK_VIOLATION);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ExclusiveFileLock::Release()
{
    if (fd_ < 0)
        return;
    ::unlink(sys_path_.c_str());
    ::close(fd_);
    fd_ = -1;
    sys_path_.clear();
}

} // namespace platform
