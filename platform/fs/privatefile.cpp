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

// Writes bytes under a temporary name beside name and renames it over name.
// exact: the file gets mode whatever the umask.
DWORD ReplaceWhole(const std::string& name, std::string_view bytes, unsigned mode, bool exact)
{
    const std::string sys = SysPath(name);
    std::uint32_t tag = 0;
    SecureRandomRange(0, 0x7FFFFFFF, tag);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%u.%08x.tmp", static_cast<unsigned>(getpid()), static_cast<unsigned>(tag));
    const std::string temp = sys + suffix;

    // O_EXCL: a name that someone placed there (a link) is never written
    // through.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
    if (fd < 0)
        return FileError(PathError(errno, temp));
    int err = exact && fchmod(fd, static_cast<mode_t>(mode)) != 0 ? errno : 0;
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
    return ReplaceWhole(name, bytes, 0600, true);
}

DWORD WriteFileReplacing(const std::string& name, std::string_view bytes)
{
    return ReplaceWhole(name, bytes, 0666, false);
}

} // namespace platform
