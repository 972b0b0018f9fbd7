// The service manager "orviksv.exe" (service "orviksrv"): keeps the four
// worker programs of the system running.
//
// Every 3 seconds it looks for each worker: the listener "Orviklis.Exe",
// the document processor "Orvikex.Exe", the database processor
// "Orvikdb.Exe" and the background jobs "Orvikcpy.Exe", in this order. A
// worker that does not run is started from the service's own folder. When
// the service stops it asks each running worker to close (WM_CLOSE).
//
// A worker runs when a process holds its single-instance mutex
// ("Global\<name>"), that process runs the worker's program file from the
// service's folder, and it has published a window carrying the property
// "<name>". Window properties alone are names that any program of the
// system could publish; the mutex's holder and its program file come from
// the kernel.
//
// What happens goes to the system's event log (source "orviksv.exe"), and
// to standard error as well when that is not the journal already (a run
// from a terminal).
#pragma once

#include "platform/ipc/window.h"
#include "platform/proc/sync.h"
#include "platform/proc/thread.h"
#include "support/environ/workerprograms.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// The watched workers: their logical file names and their program files.
using cWATCHEDPROGRAM = cWORKERPROGRAM;
inline constexpr const cWATCHEDPROGRAM (&kWatchedPrograms)[4] = WorkerPrograms;

class Torviksrv {
public:
    // The service for the workers in program_folder (the folder of the
    // service's own program file), checking every interval_ms.
    explicit Torviksrv(std::string program_folder, platform::DWORD interval_ms = 3000);
    // Stops the checks when they still run.
    ~Torviksrv();
    Torviksrv(const Torviksrv&) = delete;
    Torviksrv& operator=(const Torviksrv&) = delete;

    // The handlers of the service's life: creation, start (one check at
    // once, then the timer) and stop (timer off, a running check waited
    // for, WM_CLOSE to every running worker, and to every worker this
    // service started that still runs, once its window shows: at most
    // kStartingWorkerWaitMs for each). True: started, stopped.
    void ServiceCreate();
    bool ServiceStart();
    bool ServiceStop();

    // One check: every worker that does not run is started. A check that
    // finds another still busy does nothing.
    void Timer1Timer();

    // The main window of the worker when it runs (see the heading), else
    // null.
    platform::HWND RunningWorker(const cWATCHEDPROGRAM& program) const;

    // Where the entries go; the system's event log (and standard error, see
    // the heading) unless a test says otherwise.
    std::function<void(unsigned short type, const std::string& text)> EventLog;

    static constexpr platform::DWORD kStartingWorkerWaitMs = 30000;

private:
    class TTimer;
    // The window of a worker this service started as pid, waiting for it
    // while that process runs the worker's program; null when it ended or
    // showed none in time.
    platform::HWND StartingWorker(const cWATCHEDPROGRAM& program, platform::DWORD pid) const;
    // The process this service last started for each watched worker (0:
    // none), in the order of kWatchedPrograms; written by the checks only.
    platform::DWORD started_[4] = {};
    std::string folder_;
    platform::DWORD interval_ms_;
    std::atomic<bool> busy_{false};
    std::unique_ptr<TTimer> timer_;
};

// The program: "/INSTALL" and "/UNINSTALL" (any case) install and remove the
// systemd unit of the service; without arguments the service runs in the
// foreground until SIGTERM or SIGINT. Returns the exit code.
int RunOrviksv(int argc, char** argv);
