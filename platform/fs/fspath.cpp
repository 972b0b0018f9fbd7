#include "platform/fs/fspath.h"

#include "platform/base/text.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

std::string SysPath(std::string_view name) { return Cp1253ToUtf8(name); }

std::string SysParent(const std::string& sys_path)
{
    std::string::size_type end = sys_path.size();
    while (end > 1 && sys_path[end - 1] == '/')
        --end;
    const std::string::size_type slash = sys_path.rfind('/', end - 1);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return sys_path.substr(0, slash);
}

DWORD PathError(int err, const std::string& sys_path)
{
    if (err == ENOENT) {
        struct stat st;
        if (stat(SysParent(sys_path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    return WinErrorFromErrno(err);
}

int MakeSharedFolder(const std::string& path, mode_t mode)
{
    struct stat st{};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        int err = MakeSharedFolder(path.substr(0, slash), 0777);
        if (err)
            return err;
    }
    if (mkdir(path.c_str(), mode) != 0)
        return errno == EEXIST ? 0 : errno;
    // mkdir's mode passes through the umask; a shared folder's must not.
    // The set-group-id bit a folder inherits from a parent that has it
    // (files made in it then get the system's group) is kept.
    if (mode != 0777 && (stat(path.c_str(), &st) != 0 ||
                         chmod(path.c_str(), mode | (st.st_mode & S_ISGID)) != 0))
        return errno;
    return 0;
}

} // namespace platform
