// The print spooler as a service: whether the CUPS scheduler that printing
// goes to (the one CUPS_SERVER names, else the system's) answers.
//
// The processor watches its spooler the way a Windows program watches the
// "Spooler" service, so the answer comes in the service states of the
// service control manager. A CUPS scheduler has no paused or pending state
// of its own: it answers (running) or nobody listens where it should
// (stopped).
#pragma once

#include "platform/base/winerror.h"
#include "platform/proc/sysservice.h" // the service states

namespace platform {

// Asks the scheduler for its default destination, waiting at most
// timeout_ms for the connection and again for the answer. 0 with state
// SERVICE_RUNNING when any IPP answer came back (also "no default
// destination"), 0 with SERVICE_STOPPED when nothing accepts the connection
// (no socket, refused, unknown host); ERROR_TIMEOUT when the scheduler took
// the connection but did not answer in time. Also the last error.
DWORD QueryPrintSpoolerState(DWORD& state, DWORD timeout_ms = 5000);

} // namespace platform
