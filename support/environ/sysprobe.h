// Probes of the running program that the workers and the control program
// share: its parent, its working set, and the permission grant of a folder
// that every program writes.
#pragma once

#include "platform/base/winerror.h"

#include <cstdint>
#include <string>

// The working set at which a worker closes itself (CheckWorkingMemory):
// 500,000,001 bytes. Tests lower it.
extern std::uint64_t WorkingSetLimit;

// Hands the folder and everything in it to the system's group, with read
// and write for the group (platform::GrantSystemGroupAccess): the form of
// "full access for everyone" that keeps other users out. 0, or the Windows
// error when the folder cannot be reached.
platform::DWORD GrantEveryoneFullAccess(const std::string& folder);

// 0 or a Windows error; id is the parent process's id (0 when not found).
platform::DWORD GetParentProcessId(platform::DWORD& id);
// 0 or a Windows error; path becomes the parent's program file when found,
// else stays as it was.
platform::DWORD GetParentProcessPath(std::string& path);

// Reads the working set (into *size when given). At WorkingSetLimit or more
// it posts WM_CLOSE to the program's main window and returns 8
// (ERROR_NOT_ENOUGH_MEMORY); otherwise 0; the Windows error when the
// working set cannot be read.
platform::DWORD CheckWorkingMemory(std::uint64_t* size = nullptr);
