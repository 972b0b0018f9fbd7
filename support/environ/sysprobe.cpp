/*
 * Small process and folder probes that return a Windows error code and hand results back through
 * parameters.
 */
#include "support/environ/sysprobe.h"

#include "platform/proc/application.h"
#include "platform/ipc/groupaccess.h"
#include "platform/proc/sysinfo.h"
#include "platform/ipc/window.h"

// Compared with >=, so 500000000 bytes still pass and one more trips it.
std::uint64_t WorkingSetLimit = 500000001;

platform::DWORD GrantEveryoneFullAccess(const std::string& folder)
{
    return platform::GrantSystemGroupAccess(folder);
}

platform::DWORD GetParentProcessId(platform::DWORD& id)
{
    id = 0;
    return platform::GetParentPid(id);
}

platform::DWORD GetParentProcessPath(std::string& path)
{
    platform::DWORD id = 0;
    platform::DWORD error = GetParentProcessId(id);
    // A parent id of 0 returns success with path untouched, so callers must check path too.
    if (error != platform::ERROR_SUCCESS || id == 0)
        return error;
    return platform::GetProcessProgramPath(id, path);
}

platform::DWORD CheckWorkingMemory(std::uint64_t* size)
{
    std::uint64_t working_set = 0;
    platform::DWORD error = platform::GetWorkingSetSize(working_set);
    if (error != platform::ERROR_SUCCESS)
        return error;
    // The size is reported even when the limit is reached and the main window is asked to close.
    if (size)
        *size = working_set;
    if (working_set >= WorkingSetLimit) {
        platform::PostMessage(platform::App().MainWindow, platform::WM_CLOSE, 0, 0);
        return platform::ERROR_NOT_ENOUGH_MEMORY;
    }
    return platform::ERROR_SUCCESS;
}
