// The process table, as a process snapshot (CreateToolhelp32Snapshot) or
// PowerShell's Get-Process lists it: each process with its program name and
// the moment it started. Read from /proc.
#pragma once

#include "platform/base/winerror.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct TProcessEntry {
    DWORD Pid = 0;
    std::string Name;           // the program file's name without folder (1253)
    std::int64_t StartTime = 0; // seconds since 1970 (UTC)
};

// Every process this user may look at. 0, or the error of reading the
// table; processes that end while it is read are left out.
DWORD ListProcesses(std::vector<TProcessEntry>& processes);

} // namespace platform
