#include "platform/fs/privatefile.h"

#include "platform/base/random.h"
#include "platform/fs/fspath.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Writes all of bytes to fd; 0 or the errno.
int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Writes bytes under a temporary name beside name and renames it over
// name; the file's mode is mode, or (mode < 0) the mode of the file it
// replaces, or the usual one for a new file.
DWORD WriteReplacing(const std::string& name, std::string_view bytes, int mode)
{
    const std::string sys = SysPath(name);
    std::uint32_t tag = 0;
    SecureRandomRange(0, 0x7FFFFFFF, tag);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%u.%08x.tmp", static_cast<unsigned>(getpid()), static_cast<unsigned>(tag));
    const std::string temp = sys + suffix;

    // O_EXCL: a name that someone placed there (a link) is never written
    // through.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode >= 0 ? mode : 0666);
    if (fd < 0)
        return FileError(PathError(errno, temp));
    int err = 0;
    if (mode >= 0) {
        err = fchmod(fd, static_cast<mode_t>(mode)) != 0 ? errno : 0;
    } else {
        struct stat old;
        // A new file has the creation mode less the umask.
        if (stat(sys.c_str(), &old) == 0)
            err = fchmod(fd, old.st_mode & 07777) != 0 ? errno : 0;
    }
    if (!err)
        err = WriteAll(fd, bytes);
    if (!err && fsync(fd) != 0)
        err = errno;
    if (close(fd) != 0 && !err)
        err = errno;
    if (!err && rename(temp.c_str(), sys.c_str()) != 0)
        err = errno;
    if (err) {
        unlink(temp.c_str());
        return FileError(WinErrorFromErrno(err));
    }
    return FileSuccess();
}

} // namespace

DWORD WritePrivateFile(const std::string& name, std::string_view bytes)
{
    return WriteReplacing(name, bytes, 0600);
}

DWORD ReplaceFileBytes(const std::string& name, std::string_view bytes)
{
    return WriteReplacing(name, bytes, -1);
}

} // namespace platform
