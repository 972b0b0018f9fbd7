// The clock of the background jobs' timed work, so that tests can run it
// on a time of their choosing.
#pragma once

#include "platform/base/time.h"
#include "platform/base/winerror.h"

class cJOBCLOCK {
public:
    virtual ~cJOBCLOCK() = default;
    // The local date and time now.
    virtual platform::SYSTEMTIME Now() = 0;
    // Waits ms milliseconds (the time then has moved on by as much).
    virtual void Sleep(platform::DWORD ms) = 0;
};

// The machine's clock.
cJOBCLOCK& SystemJobClock();
