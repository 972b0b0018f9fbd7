// The document processor's hidden main window.
//
// It owns the program's state: the environment (all settings and the day
// log), the single-instance names, the run-time bound libraries and every
// worker thread. Its creation (FormCreate) builds the environment and
// claims the names; the first idle moment of the message loop starts the
// threads; messages reload the settings (0x8001, from the reload event) or
// replace one folder thread (0x8002, from that thread); closing it stops
// the threads; destroying it frees the libraries and the names.
//
// Three timers run on it: the print-spooler status line (every 20 s, a line
// every PSTimerCheck seconds), the stop timer (200 ms: the close request of
// the threads, and the working-set check every 2 s) and, from the first idle
// moment when file_upd_ms is 1000 or more, the update requests (every
// file_upd_ms, each run on a thread of its own).
#pragma once

#include "platform/ipc/window.h"
#include "platform/proc/thread.h"
#include "support/environ/handles.h"
#include "processor/app/runtimelibs.h"
#include "processor/folder/procdirthread.h"
#include "processor/update/fileupd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The processor's logical program file name: its named objects, its log
// letter and its line in the service information file.
inline const char* const PROCESSOR_FILE_NAME = "Orvikex.Exe";

class TMainForm : public platform::Window {
public:
    TMainForm();
    // Destroys the window (FormDestroy) when it still exists.
    ~TMainForm() override;

    // The start-up: the environment, the log forwarder, the
    // single-instance names, the pattern tables, the start lines, the
    // service information, the graphics libraries and the locks. False when
    // the program must end at once (the reason is logged); no thread has
    // been started then.
    bool FormCreate();

    // --- Threads (threadcontrol.cpp) ----------------------------------------------

    // Binds the libraries the settings need and starts one folder thread
    // per document definition.
    void StartThreads();
    // Asks every thread to end and waits for each without a limit: folder
    // threads are asked first, print threads stopped next, then, after
    // StopPauseMs, the folder threads awaited.
    void StopAllThreads();
    // Message 0x8001: stop, re-read the settings, start.
    void ReloadSettings();
    // Message 0x8002: replaces the folder thread of the definition at
    // index. An index that names no definition of the settings in force (a
    // request that crossed a reload) is logged and ignored.
    void XmlFileReload(std::uintptr_t index);

    // --- Timers -------------------------------------------------------------------

    // Every 20 s: "Print Spooler " and the spooler's state, once every
    // PSTimerCheck seconds.
    void SpoolerCheckTimerTimer();
    // Every 200 ms: the close request, and the working set every 2 s.
    void TimerStopTimer();
    // Every file_upd_ms: a run of the update requests, unless the last one
    // still runs or the window is closing.
    void TimerFileUpdTimer();

    // --- Closing ------------------------------------------------------------------

    void FormClose();
    void FormDestroy();

    cHANDLES Handles;
    cRUNTIMELIBS Libraries;
    // Position = index of the definition.
    std::vector<std::unique_ptr<TProcDirThread>> ProcDirThreads;
    std::vector<std::unique_ptr<platform::TThread>> ParseDirThreads;
    std::unique_ptr<platform::TThread> Ps2PdfThread;
    cFILEUPDATES FileUpdates;

    // The pause between asking the threads to stop and awaiting them.
    platform::DWORD StopPauseMs = 2000;
    platform::DWORD LastSpoolerCheck = 0;
    platform::DWORD LastMemoryCheck = 0;

    static constexpr platform::UINT_PTR SPOOLER_CHECK_TIMER = 1;
    static constexpr platform::UINT_PTR FILE_UPD_TIMER = 2;
    static constexpr platform::UINT_PTR STOP_TIMER = 3;

protected:
    void OnMessage(platform::MSG& msg, bool& handled) override;
    void OnIdle(bool& done) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    bool started_ = false;
    bool idle_seen_ = false;
    bool closing_ = false;
    bool stopping_ = false;
    bool destroyed_ = false;
};

// The processor's environment: made by FormCreate, kept after the main
// window is gone, destroyed by ReleaseProcessorEnviron at the program's end.
cENVIRON* ProcessorEnviron();
void ReleaseProcessorEnviron();
