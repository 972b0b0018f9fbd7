/*
 * Runs the service's life on two threads: the calling thread does the first check, waits for a
 * stop signal and closes the workers, while a timer thread repeats the check in between. A check
 * asks for each worker's window and starts the program when there is none, remembering the new pid
 * in started_. The stop reads those pids to reach workers whose window is not up yet, so the timer
 * thread must have ended before it looks at them. With an argument, the program only installs or
 * removes the unit and never builds the service.
 */
#include "service/orviksrv.h"
#include "service/install.h"

#include "platform/base/text.h"
#include "platform/fs/folders.h"
#include "platform/ipc/presence.h"
#include "platform/proc/eventlog.h"
#include "platform/proc/process.h"
#include "platform/proc/progname.h"
#include "platform/proc/stopsignal.h"
#include "platform/proc/sysinfo.h"
#include "platform/proc/sysservice.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

const char* const kServiceProgram = SERVICE_PROGRAM_FILE;
const char kServiceName[] = "orviksrv";

void SystemEventLog(unsigned short type, const std::string& text)
{
    platform::ReportEvent(kServiceProgram, type, text);
    // When standard error already leads to the journal, a second copy of the entry there would
    // show it twice.
    if (!platform::StderrIsJournal()) {
        std::fprintf(stderr, "%s\n", platform::Cp1253ToUtf8(text).c_str());
        std::fflush(stderr);
    }
}

} // namespace

// The service's timer: a check every interval until stopped.
class Torviksrv::TTimer : public platform::TThread {
public:
    TTimer(Torviksrv& service, platform::DWORD interval_ms) : service_(service), interval_ms_(interval_ms) {}
    // Execute uses wake_ and service_, so the thread has to end here, before the members and the
    // base class go.
    ~TTimer() override { Stop(); }
    void Stop()
    {
        // The flag is set before the event: a thread woken first could still find itself not
        // terminated, run one more check and wait out another interval. WaitFor then lasts as long
        // as a check already under way.
        Terminate();
        wake_.SetEvent();
        WaitFor();
    }

protected:
    void Execute() override
    {
        while (!Terminated()) {
            wake_.WaitFor(interval_ms_);
            // The wait ends by timeout or by Stop's event; asking again here keeps a stop from
            // setting off a last check that would start workers.
            if (!Terminated())
                service_.Timer1Timer();
        }
    }

private:
    Torviksrv& service_;
    platform::DWORD interval_ms_;
    platform::TEvent wake_{false, false};
};

Torviksrv::Torviksrv(std::string program_folder, platform::DWORD interval_ms)
    : EventLog(&SystemEventLog), folder_(std::move(program_folder)), interval_ms_(interval_ms)
{
}

Torviksrv::~Torviksrv()
{
    timer_.reset();
}

void Torviksrv::ServiceCreate()
{
    EventLog(platform::EVENTLOG_INFORMATION_TYPE, "Orvik ServiceCreate");
}

bool Torviksrv::ServiceStart()
{
    EventLog(platform::EVENTLOG_INFORMATION_TYPE, "Orvik ServiceStart");
    // Runs on the caller's thread before the timer exists, so the workers need not wait out the
    // first interval.
    Timer1Timer();
    timer_ = std::make_unique<TTimer>(*this, interval_ms_);
    timer_->Resume();
    return true;
}

bool Torviksrv::ServiceStop()
{
    // Joins the timer thread, so no later check can restart a worker that is being closed below,
    // and started_ no longer changes under the loop. The busy_ wait covers a check called from
    // some other thread.
    timer_.reset();
    while (busy_.load())
        platform::Sleep(100);
    for (std::size_t i = 0; i < std::size(kWatchedPrograms); ++i) {
        platform::HWND window = RunningWorker(kWatchedPrograms[i]);
        // A worker started a moment ago may not show its window yet; not
        // waiting for it would leave it running with nobody to close it.
        if (!window && started_[i])
            window = StartingWorker(kWatchedPrograms[i], started_[i]);
        // The message is only posted: the stop goes on to the next worker without waiting for this
        // one to end.
        if (window)
            platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
    }
    return true;
}

platform::HWND Torviksrv::StartingWorker(const cWATCHEDPROGRAM& program, platform::DWORD pid) const
{
    const std::string path = folder_ + "/" + program.Binary;
    // Looks every 50 ms, 600 times at most (30000 / 50). The workers are waited for one after
    // another, so four that show no window can hold up the stop for about two minutes.
    for (platform::DWORD waited = 0; waited < kStartingWorkerWaitMs; waited += 50) {
        // Ended (a second instance ends at once), or the number is another
        // program's by now.
        if (!platform::ProcessRunsProgram(pid, path))
            return nullptr;
        if (platform::HWND window = platform::FindWindowByPropOfProcess(program.FileName, pid))
            return window;
        platform::Sleep(50);
    }
    EventLog(platform::EVENTLOG_WARNING_TYPE, "No window to close of " + path);
    return nullptr;
}

platform::HWND Torviksrv::RunningWorker(const cWATCHEDPROGRAM& program) const
{
    platform::DWORD pid = 0;
    if (platform::GetNamedMutexOwner(std::string("Global\\") + program.FileName, pid) != platform::ERROR_SUCCESS ||
        pid == 0)
        return nullptr;
    if (!platform::ProcessRunsProgram(pid, folder_ + "/" + program.Binary))
        return nullptr;
    // Null also when the right process holds the mutex but has no window yet; ServiceStop then
    // falls back on the pid in started_.
    return platform::FindWindowByPropOfProcess(program.FileName, pid);
}

void Torviksrv::Timer1Timer()
{
    bool expected = false;
    // Only the caller that turns busy_ from false to true goes on; any other returns at once
    // instead of starting the same workers twice.
    if (!busy_.compare_exchange_strong(expected, true))
        return;
    for (std::size_t i = 0; i < std::size(kWatchedPrograms); ++i) {
        const cWATCHEDPROGRAM& program = kWatchedPrograms[i];
        if (RunningWorker(program))
            continue;
        const std::string path = folder_ + "/" + program.Binary;
        EventLog(platform::EVENTLOG_INFORMATION_TYPE, "Starting " + path);
        platform::ProcessOptions options;
        options.Stdin = platform::StdStream::Null;
        platform::Process process;
        const platform::DWORD error = process.Start({path}, options);
        // A failed start leaves started_[i] as it was and does not keep the next workers from
        // their turn. The worker still has no window at the next check, so it is tried, and
        // logged, again.
        if (error != platform::ERROR_SUCCESS) {
            char text[64];
            std::snprintf(text, sizeof text, "Error %u starting ", static_cast<unsigned>(error));
            EventLog(platform::EVENTLOG_WARNING_TYPE, text + path);
        } else {
            started_[i] = process.Pid();
        }
        // The worker runs on by itself; the service does not wait for it.
    }
    busy_.store(false);
}

int RunOrviksv(int argc, char** argv)
{
    platform::SetProgramFileName(kServiceProgram);
    const std::string folder = platform::GetProgramFolder();
    if (argc > 1) {
        const std::string command = platform::AnsiUpperCase(argv[1]);
        std::string message;
        platform::DWORD error;
        if (command == "/INSTALL") {
            cSERVICEINSTALL install;
            install.ProgramPath = platform::GetProgramPath();
            std::string report;
            error = InstallOrviksrv(install, message, report);
            // Printed before the error is looked at, so the folders left alone are named even when
            // the install fails.
            std::fputs(platform::Cp1253ToUtf8(report).c_str(), stdout);
        } else if (command == "/UNINSTALL") {
            error = platform::UninstallService(kServiceName, message);
        } else {
            std::fprintf(stderr, "usage: orviksv [/INSTALL | /UNINSTALL]\n");
            return 2;
        }
        if (error != platform::ERROR_SUCCESS) {
            std::fprintf(stderr, "%s (error %u)\n", platform::Cp1253ToUtf8(message).c_str(),
                         static_cast<unsigned>(error));
            return 1;
        }
        return 0;
    }

    const platform::TStopSignals stop_signals;
    Torviksrv service(folder);
    service.ServiceCreate();
    service.ServiceStart();
    stop_signals.Wait();
    service.ServiceStop();
    return 0;
}
