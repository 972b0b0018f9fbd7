/*
 * Makes per-user folders in the temporary folder, one kind with a fixed name that later calls find
 * again, the other with a random name that lives as long as its object. Both take 1253 names and
 * convert them only for the system calls.
 */
#include "platform/fs/privatefolder.h"

#include "platform/fs/folders.h"
#include "platform/fs/fspath.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

DWORD PrivateTempFolder(const std::string& name, std::string& folder)
{
    std::string path = TempFolder();
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name + "-" + std::to_string(static_cast<unsigned long>(geteuid()));
    const std::string sys = SysPath(path);
    if (::mkdir(sys.c_str(), 0700) != 0 && errno != EEXIST) {
        const DWORD error = WinErrorFromErrno(errno);
        SetLastError(error);
        return error;
    }
    struct stat st;
    if (::lstat(sys.c_str(), &st) != 0) {
        const DWORD error = WinErrorFromErrno(errno);
        SetLastError(error);
        return error;
    }
    // Runs for a folder just made and for one that mkdir reported as existing, so a name taken
    // earlier by another user is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return ERROR_ACCESS_DENIED;
    }
    folder = path;
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

PrivateWorkFolder::PrivateWorkFolder(const std::string& name)
{
    std::string path = TempFolder();
    if (path.empty() || path.back() != '/')
        path += '/';
    std::string sys = SysPath(path + name) + ".XXXXXX";
    // mkdtemp makes the folder with mode 0700 under a name nobody held.
    if (::mkdtemp(sys.data()) == nullptr) {
        SetLastError(WinErrorFromErrno(errno));
        return;
    }
    // The last 7 bytes are the "." and the six characters mkdtemp filled in; they are ASCII, so
    // they fit the 1253 path unchanged.
    path_ = path + name + sys.substr(sys.size() - 7);
}

PrivateWorkFolder::~PrivateWorkFolder()
{
    if (path_.empty())
        return;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(SysPath(path_), ec);
}

} // namespace platform
