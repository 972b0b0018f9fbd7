// Thread priorities in the class library's steps. A thread of this process
// is given a lower (or, with the right to do so, higher) share of the
// processor than the process's other threads by its nice value: normal is
// the process's own, and every step below adds to it.
#pragma once

#include "platform/base/winerror.h"

namespace platform {

enum : int {
    THREAD_PRIORITY_IDLE = -15,
    THREAD_PRIORITY_LOWEST = -2,
    THREAD_PRIORITY_BELOW_NORMAL = -1,
    THREAD_PRIORITY_NORMAL = 0,
    THREAD_PRIORITY_ABOVE_NORMAL = 1,
    THREAD_PRIORITY_HIGHEST = 2,
    THREAD_PRIORITY_TIME_CRITICAL = 15,
};

// SetThreadPriority for a thread of this process by its system id
// (TThread::ThreadID). Nice value over the process's own: idle +19,
// lowest +10, below normal +5, normal +0, above normal -5, highest -10,
// time critical -19 (within the system's range). 0; ERROR_INVALID_PARAMETER
// for another priority value; ERROR_ACCESS_DENIED when raising it is not
// allowed; ERROR_INVALID_HANDLE when there is no such thread.
DWORD SetThreadPriority(DWORD thread_id, int priority);

} // namespace platform
