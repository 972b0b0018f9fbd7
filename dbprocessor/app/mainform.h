// The database processor "Orvikdb.Exe": its hidden main window and the
// program around it.
//
// The main window builds the program's one environment, claims the
// program's single-instance names, checks the MySQL caches and then runs
// the scan cycle (scancycle.h) from a 1-second timer, one cycle at a time;
// its first tick starts the worker threads (the idle property-check
// thread, the archive update thread, the e-mail thread and the signature
// image thread). The cycle runs the imports (imports.h) at their
// intervals. A 3-second timer watches the working set.
//
// Message 0x8001 re-reads the general settings and the database sources
// while everything runs on: the cycle and the threads read the settings
// through snapshots, so what they hold stays valid. WM_CLOSE sets the stop
// flag; a pass in progress ends after its current file, and only then does
// the window close: the threads are stopped one by one, the connections
// closed, and "Orvikdb.Exe quit!" logged.
#pragma once

#include "dbprocessor/filing/docfiler.h"
#include "dbprocessor/filing/srccache.h"
#include "dbprocessor/scan/scancycle.h"
#include "platform/ipc/window.h"
#include "platform/proc/thread.h"
#include "support/database/connections.h"
#include "support/environ/environ.h"
#include "support/environ/handles.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The program's logical file name.
extern const char* const DbProcessorName;

class TMainForm : public platform::Window {
public:
    // environ is the program-wide holder of the settings object: FormCreate
    // fills it, and it outlives the window.
    explicit TMainForm(std::unique_ptr<cENVIRON>& environ);
    ~TMainForm() override;

    // The start-up sequence; false when the program must end at once
    // (another instance runs): the window is then terminated and its timers
    // never start.
    bool FormCreate();

    // The connection of a database source for the imports; null with status
    // 2 when the number is not a source, 0 when no connection can be made.
    platform::TADOConnection* PrepareDBMS(std::int32_t number, cPDFINDEX& record, int& status);

    void StartWorkerThreads();
    void StopWorkerThreads();
    // Reloads the cache of a source when its newest document of this
    // station is older than today.
    void CheckCache(const std::string& main_connection, const std::string& cache_connection, int days);

    std::atomic<bool> StopFlag{false};
    cHANDLES Handles;
    cCONNECTIONS Connections;
    cSRCCACHE SrcCache;

protected:
    void OnMessage(platform::MSG& msg, bool& handled) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    void Timer1Timer();
    void TimerMSlotTimer();

    std::unique_ptr<cENVIRON>& environ_;
    std::unique_ptr<cDOCFILER> filer_;
    std::unique_ptr<cSCANCYCLE> cycle_;
    std::unique_ptr<cIMPORTS> imports_;
    // PropCheckThread, TUpdateDocThread, TSendEmailThread, AddSignatureThread.
    std::array<std::unique_ptr<platform::TThread>, 4> threads_;
    bool threads_started_ = false;
    bool cycle_running_ = false;
    bool close_pending_ = false;
};

// The program: the main window with its message loop, a stop signal
// (SIGTERM, SIGINT) closing it as WM_CLOSE does. The exit code.
int RunDbProcessor();
