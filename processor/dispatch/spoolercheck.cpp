// The print-spooler check before a print: the CUPS scheduler that printing
// goes to must answer.
//
// On this system the scheduler is started by the system's service manager
// (on demand, when a client connects), not by this program, which has no
// right to. So a scheduler that does not answer is waited for, as one
// that is starting up, and a print is set aside when it does not come up
// in time.
#include "processor/folder/procdirthread.h"

#include "platform/print/spooler.h"
#include "support/environ/environ.h"
#include "support/environ/profiler.h"

platform::DWORD TProcDirThread::SpoolerPollMs = 1000;

namespace {

// The scheduler's state; false, the failure logged, when it cannot be asked.
bool SpoolerState(platform::DWORD& state)
{
    const platform::DWORD error = platform::QueryPrintSpoolerState(state);
    if (error == platform::ERROR_SUCCESS)
        return true;
    TheEnviron->LogMessage("QueryServiceStatus error " + std::to_string(error));
    return false;
}

} // namespace

bool TProcDirThread::StartVerifyPrintSpooler()
{
    cPROFILER profiler("TProcDirThread::StartVerifyPrintSpooler", 1000);
    platform::DWORD state = 0;
    if (!SpoolerState(state))
        return false;
    if (state == platform::SERVICE_RUNNING)
        return true;
    if (state != platform::SERVICE_START_PENDING)
        LogLine("Print Spooler service is not running");
    return WaitForPendingStart();
}

bool TProcDirThread::WaitForPendingStart()
{
    cPROFILER profiler("TProcDirThread::WaitForPendingStart", 1000);
    LogLine("Waiting Print Spooler service to start...");
    for (int sleeps = 0;; ++sleeps) {
        platform::DWORD state = 0;
        if (!SpoolerState(state))
            return false;
        if (state == platform::SERVICE_RUNNING)
            return true;
        if (state != platform::SERVICE_START_PENDING && state != platform::SERVICE_STOPPED)
            return false;
        if (sleeps == 10) {
            LogLine("Print Spooler not timely started");
            return false;
        }
        platform::Sleep(SpoolerPollMs);
    }
}
