/*
 * Supplies one process-wide job clock, built on first use, that reads and waits on the system's
 * time.
 */
#include "jobs/jobclock.h"

#include "platform/proc/thread.h"

namespace {

class cSYSTEMJOBCLOCK : public cJOBCLOCK {
public:
    platform::SYSTEMTIME Now() override { return platform::GetLocalTime(); }
    void Sleep(platform::DWORD ms) override { platform::Sleep(ms); }
};

} // namespace

cJOBCLOCK& SystemJobClock()
{
    static cSYSTEMJOBCLOCK clock;
    return clock;
}
