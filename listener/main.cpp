// orviklis: the network listener ("Orviklis.Exe"). Print jobs and database
// files arrive over TCP, clients draw sequence numbers and ask for files,
// versions, definitions, prices and SQL results, web pages for folder
// listings. It runs until WM_CLOSE, which SIGTERM and SIGINT post.
#include "listener/mainform.h"
#include "platform/proc/progname.h"
#include "platform/proc/stopsignal.h"
#include "support/environ/programhelp.h"

#include <thread>

namespace {

const cPROGRAMHELP kHelp{
    "orviklis", "",
    "The network listener: takes print jobs and database files over TCP into the spool\n"
    "and hand-off folders, and answers its peers' requests (sequence numbers, files,\n"
    "versions, definitions, prices, SQL data sets, folder listings). It runs until\n"
    "SIGTERM or SIGINT; its settings are in the registry under ORVIK_ROOT.\n",
    {"ORVIK_ROOT", "TESKLOGD"}};

} // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, kHelp))
        return 0;
    platform::SetProgramFileName(kListenerProgram);
    const platform::TStopSignals stop_signals;
    int rc = 0;
    {
        TMainForm form;
        std::thread stopper([&stop_signals, hwnd = form.Handle()] {
            stop_signals.Wait();
            platform::PostMessage(hwnd, platform::WM_CLOSE, 0, 0);
        });
        if (form.FormCreate())
            rc = form.Run();
        else
            rc = 1;
        stop_signals.Raise();
        stopper.join();
    }
    ReleaseEnviron();
    return rc;
}
