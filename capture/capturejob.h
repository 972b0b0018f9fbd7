// One job of a capture queue, from the scheduler's hand-over to the
// listener's answer, and the backend program's calls around it.
//
// The job goes to the listener that the queue's device URI names, for its
// document definition (and print action), with the note that the job
// option orvik-note gives (lp -o orvik-note=NAME: the name of the
// document's e-invoice PDF). It is sent once, whatever copies were asked
// for: the definition's print actions make the copies, and a second upload
// would be a second document.
//
// A job is never dropped for want of a listener. While the listener cannot
// be reached, or cannot store the job for now, the backend keeps the job
// and tries again, first after 1 second, then after twice as long each
// time up to 30 seconds, for as long as it takes: the queue shows the
// reason ("connecting-to-device") and the last failure as its message, and
// the queue's later jobs wait in the scheduler behind it. The scheduler's
// own retry (exit status 6) is not used for this: it aborts the job after
// JobRetryLimit tries. The scheduler ends the wait by cancelling or
// stopping the job (SIGTERM), which ends the backend at once, also while
// a try still waits for a listener that has stopped answering (the
// scheduler kills a backend that takes more than 30 seconds). Exit
// statuses otherwise:
//   0  the listener has the job
//   4  (stop the queue, the job stays at its head) the device URI is not a
//      capture URI, or the listener refuses the queue's requests (no such
//      definition): an operator must mend the set-up, then let the queue go
//      on
//   1  (the queue's error policy decides) this job cannot be sent: its
//      note is not one the listener can store, or its data cannot be read
#pragma once

#include "support/portmon/deviceuri.h"
#include "capture/jobsender.h"
#include "platform/print/backend.h"
#include "platform/proc/stopsignal.h"

#include <string>

class TCaptureJob {
public:
    // The waits between tries, in seconds: doubled from the first up to
    // the last, which then repeats.
    static constexpr int kFirstRetrySeconds = 1;
    static constexpr int kLastRetrySeconds = 30;

    TCaptureJob(const platform::TBackendJob& job, const platform::TStopSignals& stop_signals)
        : job_(job), stop_signals_(stop_signals)
    {
    }
    // Removes the backend's copy of the job's data, if it made one.
    ~TCaptureJob();
    TCaptureJob(const TCaptureJob&) = delete;
    TCaptureJob& operator=(const TCaptureJob&) = delete;

    // Sends the job; the exit status for the scheduler. When a stop signal
    // ended a wait, StopSignal() tells which; any copy of the job's data
    // that the backend made is gone by then.
    int Run();
    int StopSignal() const { return stop_signal_; }

private:
    // The URI, the note and the job text; false with the exit status.
    bool Prepare(int& status);
    // The job's data as a 1253 path (a private copy of the standard
    // input when the scheduler gave no file); false with the exit status.
    bool TakeData(int& status);
    // Tries until the listener has the job, refuses it, or a stop signal
    // comes; the exit status.
    int SendUntilDone();
    // One try. False when a stop signal ended it (stop_signal_ holds it).
    bool TryOnce(TSendResult& result);

    const platform::TBackendJob& job_;
    const platform::TStopSignals& stop_signals_;
    TCaptureUri uri_;
    std::string address_;
    std::string text_;
    bool noted_ = false;
    std::string data_file_;
    std::string spooled_copy_;
    int stop_signal_ = 0;
};

// The backend program: lists its device kind when called without
// arguments, sends one job when called with a job, and shows its usage
// otherwise. The exit status; stop_signal as TCaptureJob::StopSignal.
int RunCaptureBackend(int argc, const char* const* argv, const platform::TStopSignals& stop_signals,
                      int& stop_signal);
