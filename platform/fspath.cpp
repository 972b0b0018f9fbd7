/*
 * Converts names for system calls and errno values to Windows errors; PathError asks SysParent for
 * the folder to tell a missing file from a missing folder.
 */
#include "platform/fspath.h"

#include "platform/text.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

std::string SysPath(std::string_view name) { return Cp1253ToUtf8(name); }

std::string SysParent(const std::string& sys_path)
{
    std::string::size_type end = sys_path.size();
    // Trailing slashes don't count: "/a/b/" gives "/a". Stopping at 1 keeps "/" itself.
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

} // namespace platform
