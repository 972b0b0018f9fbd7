/*
 * Runs the processor's main window from start-up to shutdown. FormCreate prepares the environment,
 * the first idle call starts the threads, and timers and messages drive the window from then on.
 * Closing stops the update requests and the threads; destroying waits for what is left before it
 * frees the libraries. The flags closing_ and destroyed_ make a repeated FormClose or FormDestroy
 * return at once. The environment is held outside the window, so shutdown can log to its last
 * step.
 */
#include "processor/app/mainform.h"

#include "platform/base/text.h"
#include "platform/gfx/graphics.h"
#include "platform/print/spooler.h"
#include "platform/proc/userlocale.h"
#include "support/environ/environ.h"
#include "support/environ/sysprobe.h"
#include "support/text/regex.h"
#include "processor/app/closerequest.h"
#include "processor/folder/spoolnames.h"

#include <clocale>
#include <cstdio>

namespace {

// Owned by the program, not by the window: it outlives the main window.
std::unique_ptr<cENVIRON> environ_owner;

} // namespace

cENVIRON* ProcessorEnviron()
{
    return environ_owner.get();
}

void ReleaseProcessorEnviron()
{
    // Cleared only when it still points at this environment; a pointer set to another one is left
    // alone.
    if (TheEnviron == environ_owner.get())
        TheEnviron = nullptr;
    environ_owner.reset();
}

TMainForm::TMainForm()
{
    RandomizeSpoolNumbers();
    // A request left from an earlier window would otherwise close this one at its first stop timer
    // tick.
    ClearProcessorCloseRequest();
    SetTimer(SPOOLER_CHECK_TIMER, 20000, [this] { SpoolerCheckTimerTimer(); });
    SetTimer(STOP_TIMER, 200, [this] { TimerStopTimer(); });
}

TMainForm::~TMainForm()
{
    // FormDestroy needs the members that go before the base destructor.
    Destroy();
}

bool TMainForm::FormCreate()
{
    // Cleared first, so that it never points at an earlier environment while the assignment below
    // destroys that one.
    TheEnviron = nullptr;
    environ_owner = std::make_unique<cENVIRON>();
    TheEnviron = environ_owner.get();
    cENVIRON& env = *TheEnviron;
    env.StartLogForwarder();

    if (!Handles.Initialize(Handle(), PROCESSOR_FILE_NAME)) {
        env.LogMessage("Failed to initialize handles");
        return false;
    }

    // Patterns work on code page 1253 with tables of its own (the system
    // has no Greek locale to build them from).
    env.PcreTables.reset(MakeGreekPcreTables());
    // Missing tables are only logged and start-up goes on, unlike the failures that return false.
    if (!env.PcreTables)
        env.LogMessage("Failed to set Greek locale!");
    // Numbers that other programs read are written the neutral way.
    if (!std::setlocale(LC_NUMERIC, "C")) {
        env.LogMessage("Failed to set C locale!");
        return false;
    }

    const auto settings = env.Settings();
    env.LogMessage(std::string(PROCESSOR_FILE_NAME) + " " + env.Version + " initialized as " + env.UserName);
    env.LogMessage(std::string(PROCESSOR_FILE_NAME) + " temp ascii: " + platform::WideTo1253(settings->TempAscii));
    std::string locale;
    for (const std::string& part : {platform::UserLanguageId(), platform::UserLocaleName()})
        if (!part.empty())
            locale += part + " ";
    env.LogMessage("Locale id: " + locale);
    env.UpdateServiceInfo(PROCESSOR_FILE_NAME);

    const int status = platform::StartGraphics();
    if (status != 0) {
        env.LogMessage("GdiplusStartup failed, status " + std::to_string(status));
        return false;
    }
    // Made before FormCreate returns true, and so before the first idle call starts the threads.
    env.PrinterCheckLock = std::make_unique<platform::TCriticalSection>();
    env.PrintThreadsLock = std::make_unique<platform::TCriticalSection>();
    return true;
}

void TMainForm::OnIdle(bool& done)
{
    done = true;
    if (idle_seen_ || !TheEnviron)
        return;
    // Set ahead of the work, so any further idle call returns above.
    idle_seen_ = true;
    // A reload that came first has started them already.
    if (!started_)
        StartThreads();
    // Armed once: a reload changes neither the interval nor whether it runs.
    const std::int32_t interval = TheEnviron->Settings()->file_upd_ms;
    // An interval of 999 turns the update requests off; 5000 runs them now and then every 5
    // seconds. The direct call is needed because a timer first fires after a full interval.
    if (interval >= 1000) {
        TimerFileUpdTimer();
        SetTimer(FILE_UPD_TIMER, static_cast<platform::UINT>(interval), [this] { TimerFileUpdTimer(); });
    }
}

void TMainForm::OnMessage(platform::MSG& msg, bool& handled)
{
    if (msg.message == WM_RELOAD_SETTINGS) {
        handled = true;
        ReloadSettings();
    } else if (msg.message == WM_XMLFILE_RELOAD) {
        handled = true;
        XmlFileReload(msg.wParam);
    }
}

void TMainForm::SpoolerCheckTimerTimer()
{
    const platform::DWORD tick = platform::GetTickCount();
    const std::int32_t interval = TheEnviron->Settings()->PSTimerCheck;
    // The unsigned difference stays right when the tick count wraps: from 4294967000 to 1000 it
    // gives 1296 ms. The comparison includes equality, so with an interval of 60 a gap of exactly
    // 60000 ms logs nothing yet.
    if (interval <= 0 || static_cast<platform::DWORD>(tick - LastSpoolerCheck) <=
                             static_cast<platform::DWORD>(interval) * 1000u)
        return;
    platform::DWORD state = 0;
    const platform::DWORD error = platform::QueryPrintSpoolerState(state);
    if (error != platform::ERROR_SUCCESS) {
        TheEnviron->LogMessage("QueryServiceStatus error " + std::to_string(error));
    } else {
        static const char* const names[] = {
            nullptr,           "SERVICE_STOPPED",          "SERVICE_START_PENDING", "SERVICE_STOP_PENDING",
            "SERVICE_RUNNING", "SERVICE_CONTINUE_PENDING", "SERVICE_PAUSE_PENDING", "SERVICE_PAUSED",
        };
        // The range test keeps the null entry at index 0 from being read: state 4 gives
        // SERVICE_RUNNING, state 9 gives "state=9".
        const std::string name =
            (state >= 1 && state <= 7) ? std::string(names[state]) : "state=" + std::to_string(state);
        TheEnviron->LogMessage("Print Spooler " + name);
    }
    // Also updated after a failed query, so an error is logged no more often than a state.
    LastSpoolerCheck = tick;
}

void TMainForm::TimerStopTimer()
{
    if (ProcessorCloseRequested()) {
        Close();
        return;
    }
    const platform::DWORD tick = platform::GetTickCount();
    // The timer fires every 200 ms, so the check runs at about every tenth tick.
    if (static_cast<platform::DWORD>(tick - LastMemoryCheck) >= 2000u) {
        LastMemoryCheck = tick;
        const platform::DWORD result = CheckWorkingMemory();
        if (result != platform::ERROR_SUCCESS)
            TheEnviron->LogMessage("CheckWorkingMemory() error " + std::to_string(result));
    }
}

void TMainForm::TimerFileUpdTimer()
{
    // A tick that arrives after FormClose must not start a new run. The entry point is read afresh
    // each time and is null while the tax client is not bound.
    if (!closing_ && TheEnviron)
        FileUpdates.Start(*TheEnviron, MaiComm3.load());
}

void TMainForm::OnClose()
{
    FormClose();
}

void TMainForm::FormClose()
{
    if (closing_)
        return;
    closing_ = true;
    TheEnviron->LogMessage("About to close...");
    // The timer goes first, so that it cannot start another run once the updates are told to stop.
    KillTimer(FILE_UPD_TIMER);
    FileUpdates.Stop();
    StopAllThreads();
}

void TMainForm::OnDestroy()
{
    FormDestroy();
}

void TMainForm::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    // Threads that are still there (a start-up that ended the program
    // early has none) end before the libraries they call go.
    if (!ProcDirThreads.empty() || !ParseDirThreads.empty() || Ps2PdfThread)
        StopAllThreads();
    // A run of the update requests may be inside the spooler client.
    FileUpdates.Stop();
    FileUpdates.WaitFor();
    Libraries.FreeBarcodeWrapper();
    Libraries.FreeTaxClient();
    RemoveProp(PROCESSOR_FILE_NAME);
    if (TheEnviron)
        TheEnviron->LogMessage(std::string(PROCESSOR_FILE_NAME) + " quit!");
}
