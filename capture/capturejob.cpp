/*
 * Carries one print job from a CUPS-style backend call to a capture listener and turns the result
 * into a backend exit status. A job is first checked and given its text, then its data is found as
 * a file, and then it is sent again and again until the listener takes it, the failure is final or
 * a stop signal arrives. The steps share the parsed URI, the text and the data file's name through
 * members, so they must run in that order.
 */
#include "capture/capturejob.h"

#include "platform/base/text.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"

#include <algorithm>
#include <cstdio>

using platform::BackendLevel;
using platform::BackendMessage;

namespace {

// The job option that carries a job's note.
constexpr const char* kNoteOption = "orvik-note";
// The printer state reason shown while the listener cannot be reached.
constexpr const char* kWaitingReason = "connecting-to-device";

} // namespace

// Only the copy made from standard input is deleted. For a job that came with a file name
// spooled_copy_ stays empty, and that file is left alone.
TCaptureJob::~TCaptureJob()
{
    if (!spooled_copy_.empty())
        platform::DeleteFile(spooled_copy_);
}

// Prepare comes first, so a bad URI or note is refused before standard input is read and copied to
// disk. The step that returns false has set status.
int TCaptureJob::Run()
{
    int status = platform::BACKEND_OK;
    if (!Prepare(status) || !TakeData(status))
        return status;
    return SendUntilDone();
}

bool TCaptureJob::Prepare(int& status)
{
    std::string why;
    // The URI is not repeated: it is the queue's own (lpstat -v), and one
    // that is not ours may carry a password.
    if (!ParseCaptureUri(job_.DeviceUri, uri_, why)) {
        BackendMessage(BackendLevel::Error, "The device URI is not a capture URI: " + why);
        // A bad URI would fail every job of the queue, hence STOP; the later errors concern this
        // job alone and give FAILED.
        status = platform::BACKEND_STOP;
        return false;
    }
    address_ = ListenerAddress(uri_);
    std::string option, note;
    const platform::BackendOption noted = platform::BackendJobOption(job_, kNoteOption, option, why);
    if (noted == platform::BackendOption::Unreadable) {
        BackendMessage(BackendLevel::Error, "Job " + job_.JobId + " cannot be sent: its options cannot be read: " + why);
        status = platform::BACKEND_FAILED;
        return false;
    }
    // A job without the option passes both tests with an empty note; only an option that is
    // present but cannot be read or parsed fails the job.
    if (noted == platform::BackendOption::Found && !ReadJobNote(option, note, why)) {
        BackendMessage(BackendLevel::Error, "Job " + job_.JobId + " cannot be sent: " + why);
        status = platform::BACKEND_FAILED;
        return false;
    }
    if (!MakeJobText(uri_, note, text_, why)) {
        BackendMessage(BackendLevel::Error, "Job " + job_.JobId + " cannot be sent: " + why);
        status = platform::BACKEND_FAILED;
        return false;
    }
    // An option that yields an empty note counts as no note. SendJob is told which of the two it
    // was.
    noted_ = !note.empty();
    return true;
}

bool TCaptureJob::TakeData(int& status)
{
    if (!job_.File.empty()) {
        // The conversion must be exact, since a replaced character would name a different file.
        if (!platform::Utf8ToCp1253Exact(job_.File, data_file_)) {
            BackendMessage(BackendLevel::Error, "The job's file name " + job_.File +
                                                    " holds a character of no Greek Windows code page (1253)");
            status = platform::BACKEND_FAILED;
            return false;
        }
        return true;
    }
    const std::string folder = platform::TempFolder();
    if (const platform::DWORD rc = platform::SpoolStandardInput(folder, spooled_copy_)) {
        BackendMessage(BackendLevel::Error, "Job " + job_.JobId + " could not be kept from the standard input in " +
                                                platform::Cp1253ToUtf8(folder) + ", error " + std::to_string(rc));
        status = platform::BACKEND_FAILED;
        return false;
    }
    data_file_ = spooled_copy_;
    return true;
}

// Loops without a limit on tries: only an outcome other than TryAgain, or a stop signal, ends it.
int TCaptureJob::SendUntilDone()
{
    // Converted for the messages only; SendJob gets text_ in code page 1253.
    const std::string text = platform::Cp1253ToUtf8(text_);
    BackendMessage(BackendLevel::Info, "Sending job " + job_.JobId + " (\"" + job_.Title + "\" of " + job_.User +
                                           ") to the listener at " + address_ + " as \"" + text + "\"");
    if (job_.Copies > 1)
        BackendMessage(BackendLevel::Debug, std::to_string(job_.Copies) +
                                                " copies asked for: the document is captured once and its "
                                                "definition's print actions make the copies");
    // Keeps the state reason and the warning to the first failed try; later ones log only the Info
    // line.
    bool waiting = false;
    int delay = kFirstRetrySeconds;
    for (;;) {
        TSendResult rc;
        if (!TryOnce(rc))
            return platform::BACKEND_FAILED;
        const std::string what = DescribeResult(rc, address_, text_);
        const TSendOutcome outcome = OutcomeOf(rc);
        // Takes the waiting reason back before the job ends, which is needed only if an earlier
        // try had set it.
        if (waiting && outcome != TSendOutcome::TryAgain)
            platform::BackendState(false, kWaitingReason);
        switch (outcome) {
        case TSendOutcome::Delivered:
            BackendMessage(BackendLevel::Info, "Job " + job_.JobId + ": " + what);
            return platform::BACKEND_OK;
        case TSendOutcome::StopQueue:
            BackendMessage(BackendLevel::Error, "Job " + job_.JobId + ": " + what +
                                                    "; the queue stops with the job until that is mended");
            return platform::BACKEND_STOP;
        case TSendOutcome::FailJob:
            BackendMessage(BackendLevel::Error, "Job " + job_.JobId + ": " + what);
            return platform::BACKEND_FAILED;
        case TSendOutcome::TryAgain:
            break;
        }
        if (!waiting) {
            waiting = true;
            platform::BackendState(true, kWaitingReason);
            BackendMessage(BackendLevel::Warning, "Job " + job_.JobId + ": " + what + "; the job waits for the listener");
        }
        BackendMessage(BackendLevel::Info, "Job " + job_.JobId + ": " + what + "; trying again in " +
                                               std::to_string(delay) + (delay == 1 ? " second" : " seconds"));
        // The pause between tries is also the wait for a signal, so a stop request ends it at once
        // instead of after the full delay. The signal is kept for StopSignal.
        if (const int sig = stop_signals_.WaitFor(static_cast<platform::DWORD>(delay) * 1000u)) {
            stop_signal_ = sig;
            return platform::BACKEND_FAILED;
        }
        // The pause doubles with each failed try until it reaches kLastRetrySeconds, and stays
        // there.
        delay = std::min(delay * 2, kLastRetrySeconds);
    }
}

// Returns false only when a stop signal ended the try. SendJob gets a callback that tells it
// whether a signal is pending; if it reports Stopped, the zero wait fetches the signal's number
// without blocking.
bool TCaptureJob::TryOnce(TSendResult& result)
{
    result = SendJob(uri_, text_, noted_, data_file_, job_.JobNumber, [this] { return stop_signals_.Pending(); });
    if (result.failure != TSendFailure::Stopped)
        return true;
    stop_signal_ = stop_signals_.WaitFor(0);
    return stop_signal_ == 0;
}

// stop_signal is written only when a job was run; after a device listing or a usage error the
// caller's value stands, so it should be set beforehand.
int RunCaptureBackend(int argc, const char* const* argv, const platform::TStopSignals& stop_signals,
                      int& stop_signal)
{
    platform::TBackendJob job;
    switch (platform::ReadBackendCall(argc, argv, job)) {
    case platform::BackendCall::ListDevices:
        platform::BackendListDevice("network", kCaptureScheme, "Orvik listener (print capture)");
        return platform::BACKEND_OK;
    case platform::BackendCall::Usage:
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argc > 0 ? argv[0] : kCaptureScheme);
        return platform::BACKEND_FAILED;
    case platform::BackendCall::SendJob:
        break;
    }
    TCaptureJob capture(job, stop_signals);
    const int status = capture.Run();
    // Handed out through the reference because capture is destroyed on return. Its destructor then
    // removes the spooled copy before the caller can act on the signal.
    stop_signal = capture.StopSignal();
    return status;
}
