#include "support/environ/logforward.h"

#include "platform/proc/progname.h"
#include "support/environ/environ.h"
#include "support/net/logservice.h"
#include "support/text/strsplit.h"

cLOGFORWARDER::cLOGFORWARDER(cENVIRON& env) : env_(env)
{
}

cLOGFORWARDER::~cLOGFORWARDER()
{
    Stop();
}

void cLOGFORWARDER::Stop()
{
    Terminate();
    wake_.SetEvent();
    WaitFor();
}

void cLOGFORWARDER::Execute()
{
    // The service knows a program by its file name up to the first ".".
    const std::string app = cANSISTRSPLIT(platform::ProgramFileName(), ".")[0];
    while (!Terminated()) {
        bool sent = AppendToTcpLog(app, env_.LogPort, env_.LogLock.get(), env_.LogQueue);
        wake_.WaitFor(sent ? 50 : 1000);
    }
}
