// What the file calls of this layer share: the system's form of a file name
// and the Windows error of a failed call on a path.
#pragma once

#include "platform/winerror.h"

#include <string>
#include <string_view>

namespace platform {

// The UTF-8 name the system calls take for a 1253 file name.
std::string SysPath(std::string_view name);

// The folder part of a system path ("." when it has none, "/" for the root).
std::string SysParent(const std::string& sys_path);

// The Windows error for errno err of a call on sys_path: a missing entry is
// ERROR_PATH_NOT_FOUND (3) when its folder is missing too, else
// ERROR_FILE_NOT_FOUND (2); other values go through WinErrorFromErrno.
DWORD PathError(int err, const std::string& sys_path);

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
