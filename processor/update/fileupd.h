// The runs of the update requests, as the processor's main window starts
// them from its timer TimerFileUpd.
//
// Each run goes on a thread of its own, so that a peer that answers slowly
// or not at all never holds the main window's messages up: reloads, folder
// thread replacements and the close go on while a run waits. A run that is
// still going when the timer comes again is left alone (no second run
// starts inside it). Closing asks the run to end after its current step
// and then waits for it, which is at most one step of a remote request
// (UPDATE_STEP_SECONDS) plus the writing of a file.
#pragma once

#include "platform/proc/thread.h"
#include "processor/update/updrequests.h"

#include <memory>

// One run of the update requests (RunUpdateRequests) on the settings in
// force when it started; asking it to terminate ends it after its current
// step.
class TFileUpdThread : public platform::TThread {
public:
    // A suspended run on env's settings in force now, through the spooler
    // client's _maicomm3 (null: remote requests are skipped).
    TFileUpdThread(cENVIRON& env, ztax_maicomm3_fn maicomm3, int step_seconds);
    ~TFileUpdThread() override;

protected:
    void Execute() override;

private:
    cUPDATERUN run_;
};

class cFILEUPDATES {
public:
    // The timer's work: starts a run unless the last one still runs or
    // Stop was called. True when a run was started.
    bool Start(cENVIRON& env, ztax_maicomm3_fn maicomm3);
    // True while a run is going.
    bool Busy() const;
    // No run starts any more; a running one is asked to end after its
    // current step. Does not wait.
    void Stop();
    // Waits until the running run, if any, has ended.
    void WaitFor();

    // The time limit of each step of a remote request, in seconds.
    int StepSeconds = UPDATE_STEP_SECONDS;

private:
    std::unique_ptr<TFileUpdThread> run_;
    bool stopped_ = false;
};
