// What the file calls of this layer share: the system's form of a file name
// and the Windows error of a failed call on a path.
#pragma once

#include "platform/base/time.h"
#include "platform/base/winerror.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace platform {

// The UTF-8 name the system calls take for a 1253 file name.
std::string SysPath(std::string_view name);

// The folder part of a system path ("." when it has none, "/" for the root).
std::string SysParent(const std::string& sys_path);

// The Windows error for errno err of a call on sys_path: a missing entry is
// ERROR_PATH_NOT_FOUND (3) when its folder is missing too, else
// ERROR_FILE_NOT_FOUND (2); other values go through WinErrorFromErrno.
DWORD PathError(int err, const std::string& sys_path);

// Makes the folder sys_path and its missing parents; 0 or the errno. The
// folder itself gets mode whatever the umask (parents get the umask's
// default), and keeps the set-group-id bit it inherits from a parent that
// has it, so that files made in it get the system's group. A folder that
// exists already, or that another program makes at the same moment, is as
// good.
int MakeSharedFolder(const std::string& sys_path, mode_t mode);

// The file time of a statx timestamp.
inline FILETIME FileTimeFromStatx(const struct statx_timestamp& t)
{
    return FileTimeFromTimespec(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
}

// Sets the last error to err and returns it.
inline DWORD FileError(DWORD err)
{
    SetLastError(err);
    return err;
}
inline DWORD FileSuccess()
{
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

} // namespace platform
