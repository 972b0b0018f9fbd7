// orviklis: the network listener ("Orviklis.Exe"). Print jobs and database
// files arrive over TCP, clients draw sequence numbers and ask for files,
// versions, definitions, prices and SQL results, web pages for folder
// listings. It runs until WM_CLOSE, which SIGTERM and SIGINT post.
#include "listener/mainform.h"
#include "platform/proc/progname.h"
#include "platform/proc/stopsignal.h"

#include <thread>

int main()
{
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
