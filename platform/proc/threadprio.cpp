/*
 * Turns a priority step into a nice value relative to the process's own and applies it to one
 * thread, reporting the outcome both as the return value and as the last error.
 */
#include "platform/proc/threadprio.h"

#include <cerrno>
#include <sys/resource.h>

namespace platform {

DWORD SetThreadPriority(DWORD thread_id, int priority)
{
    int step;
    switch (priority) {
    case THREAD_PRIORITY_IDLE: step = 19; break;
    case THREAD_PRIORITY_LOWEST: step = 10; break;
    case THREAD_PRIORITY_BELOW_NORMAL: step = 5; break;
    case THREAD_PRIORITY_NORMAL: step = 0; break;
    case THREAD_PRIORITY_ABOVE_NORMAL: step = -5; break;
    case THREAD_PRIORITY_HIGHEST: step = -10; break;
    case THREAD_PRIORITY_TIME_CRITICAL: step = -19; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return ERROR_INVALID_PARAMETER;
    }
    // The process's nice value is that of its main thread.
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    // -1 is also a valid nice value, so only errno, cleared before the call, tells a failure.
    if (base == -1 && errno != 0)
        return SetLastErrorFromErrno(errno);
    // With a base of 5, lowest gives 15, while idle gives 24 and is cut to 19.
    int nice = base + step;
    if (nice > 19)
        nice = 19;
    if (nice < -20)
        nice = -20;
    // On Linux a thread id given here changes that thread alone.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread_id), nice) != 0) {
        const DWORD err = errno == ESRCH ? ERROR_INVALID_HANDLE
                          : (errno == EACCES || errno == EPERM) ? ERROR_ACCESS_DENIED
                                                                : WinErrorFromErrno(errno);
        SetLastError(err);
        return err;
    }
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

} // namespace platform
