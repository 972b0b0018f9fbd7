#include "processor/app/program.h"

#include "platform/proc/sync.h"
#include "support/environ/environ.h"
#include "support/environ/sysprobe.h"
#include "processor/app/mainform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

bool ParseProcessorOptions(int argc, char** argv, cPROCESSOROPTIONS& options)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--working-set-limit") == 0 && i + 1 < argc) {
            const std::string text = argv[++i];
            char* end = nullptr;
            const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || value == 0 || text[0] == '-')
                return false;
            options.WorkingSetLimit = value;
        } else {
            return false;
        }
    }
    return true;
}

int RunProcessor(const cPROCESSOROPTIONS& options, const platform::TStopSignals& stop_signals)
{
    if (options.WorkingSetLimit != 0)
        WorkingSetLimit = options.WorkingSetLimit;
    // Guards "EafdssFwd.log" from the program's load to its end.
    platform::TCriticalSection eafdss_lock;
    LogEafdssLock = &eafdss_lock;

    int exit_code = 0;
    {
        TMainForm form;
        // A stop signal closes the window the way the service manager does.
        std::atomic<bool> ended{false};
        const platform::HWND window = form.Handle();
        std::thread stopper([&] {
            stop_signals.Wait();
            if (!ended)
                platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
        });
        try {
            if (form.FormCreate())
                exit_code = form.Run();
            else
                exit_code = 1;
        } catch (...) {
            // An error that escapes the message loop ends the program at
            // once; the service manager starts it again.
            std::_Exit(1);
        }
        form.Destroy();
        ended = true;
        stop_signals.Raise();
        stopper.join();
    }
    ReleaseProcessorEnviron();
    LogEafdssLock = nullptr;
    return exit_code;
}
