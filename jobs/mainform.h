// The hidden main window of the background jobs ("Orvikcpy.Exe").
//
// Its creation builds the program's settings and log, claims the program's
// single-instance names and records the program's environment; the first
// idle message starts the output mover and one scheduler thread per schedule
// entry. The window deletes old day logs and kept PostScript files once a
// day (first 20 seconds after the start), checks the working set every 3
// seconds, and on the reload message (0x8001, from the reload event) stops
// its threads, reads the general settings again and starts them anew. WM_CLOSE
// stops the threads and ends the program.
#pragma once

#include "platform/ipc/window.h"
#include "support/environ/handles.h"

#include <memory>
#include <vector>

class cENVIRON;
class TMoveFileThread;
class TSchedulerThread;

// The program's logical file name.
extern const char kOrvikcpyExe[];

class TMainForm : public platform::Window {
public:
    TMainForm();
    ~TMainForm() override;

    // Settings, log, single-instance names, start line, environment record,
    // service information. False when the names could not be claimed: the
    // program then ends without starting any thread ("Failed to initialize
    // handles").
    bool FormCreate();
    // Writes the names of the process's environment to the log folder as
    // "orvikcpy.env.txt" (mode 0600), with the values of the names that
    // hold no secrets (the others masked).
    void RecordEnvironment();

    void StartThreads();
    // Stops the mover and the scheduler threads and waits for each of them
    // to end.
    void StopThreads();
    void ReloadSettings();

    // The running threads, for tests; empty when none run.
    TMoveFileThread* Mover() const { return mover_.get(); }
    std::size_t SchedulerCount() const { return schedulers_.size(); }

    cHANDLES Handles;

protected:
    void OnMessage(platform::MSG& msg, bool& handled) override;
    void OnIdle(bool& done) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    cENVIRON& Env() const;

    std::unique_ptr<TMoveFileThread> mover_;
    std::vector<std::unique_ptr<TSchedulerThread>> schedulers_;
    bool started_ = false;
};

// The daily purge: deletes the day logs (".log" files named by their day in
// the log folder) older than keep_logs_for days when that is above 0, and
// every file in the spool root's "pskeep" folder and its subfolders written
// before today's midnight less keep_ps_for days (with 0: before today).
// Symbolic links are neither followed nor deleted.
void PurgeOldFiles(cENVIRON& env);

// The program: builds the main window and runs it until it closes (or the
// stop signals SIGTERM and SIGINT close it). Returns the exit code.
int RunOrvikcpy();
