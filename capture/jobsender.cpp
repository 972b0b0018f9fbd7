#include "capture/jobsender.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/proc/sysinfo.h"

namespace {

// The listener's status replies to a job upload.
enum : int {
    LISTENER_INCOMPLETE = 1,
    LISTENER_NO_DEFINITION = 2,
    LISTENER_FILE_ERROR = 3,
    LISTENER_SHORT_PAYLOAD = 4,
    LISTENER_COUNTER_ERROR = 5,
    LISTENER_PART_MISSING = 6,
    LISTENER_UNKNOWN_ACTION = 7,
    LISTENER_NOTE_OPEN_ERROR = 8,
    LISTENER_NOTE_WRITE_ERROR = 9,
};

// A reply buffer for the listener's answer to an upload, which is a status
// and no data.
constexpr int kReplySize = 64;

std::string SocketErrorText(int error)
{
    switch (error) {
    case 10061:
        return "connection refused";
    case 10060:
        return "timed out";
    case 10065:
        return "no route to the host";
    case 10051:
        return "network unreachable";
    default:
        return "socket error " + std::to_string(error);
    }
}

} // namespace

platform::DWORD TJobSender::Load(std::string& why)
{
    const platform::DWORD rc = library_.Load(kSpoolerClientLibrary);
    if (rc != platform::ERROR_SUCCESS) {
        why = "cannot load the spooler client library " + platform::Cp1253ToUtf8(platform::GetProgramFolder()) +
              "/" + kSpoolerClientLibrary + ": " + library_.LoadError();
        return rc;
    }
    maicomm4_ = library_.GetProc<ztax_maicomm4_fn>("_maicomm4");
    if (!maicomm4_) {
        why = std::string("the spooler client library ") + kSpoolerClientLibrary + " has no function _maicomm4";
        return platform::ERROR_PROC_NOT_FOUND;
    }
    return platform::ERROR_SUCCESS;
}

bool PayloadReadable(const std::string& file)
{
    platform::FileInfo info;
    if (file.empty() || platform::GetFileAttributesEx(file, info) != platform::ERROR_SUCCESS || info.IsFolder() ||
        info.Size > 0x7FFFFFFFu)
        return false;
    platform::FileHandle handle;
    return handle.Open(file, platform::GENERIC_READ, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                       platform::OPEN_EXISTING) == platform::ERROR_SUCCESS;
}

TSendResult TJobSender::Send(const std::string& address, const std::string& text, bool with_note,
                             const std::string& file, int request_id) const
{
    // With a payload length of 0 the library sends the named file's bytes,
    // piece by piece, announcing its size.
    char reply[kReplySize];
    int reply_size = kReplySize;
    TSendResult result;
    result.code = maicomm4_(0, request_id, text.c_str(), address.c_str(), file.c_str(), 0, reply, &reply_size,
                            kStepTimeLimitSeconds, with_note ? kNotedJobCommand : kJobCommand);
    switch (result.code) {
    case ZTAX_OK:
        result.answered = true;
        break;
    case ZTAX_ERR_SHORT:
    case ZTAX_ERR_TOO_LONG:
        // The library's own only after the listener's status 0, when it
        // has taken the reply's length from the header; a status of the
        // listener leaves the length as it was. (A reply announced exactly
        // as long as the buffer and cut short reads as such a status: the
        // job is kept rather than taken for stored.)
        result.answered = reply_size == kReplySize;
        break;
    case ZTAX_ERR_NO_FILE:
    case ZTAX_ERR_OPEN_FILE:
        // The library's own only when it could not read the file.
        result.answered = PayloadReadable(file);
        break;
    default:
        result.answered = result.code > 0 && result.code < ZTAX_CONNECT_ERROR;
        break;
    }
    return result;
}

TSendOutcome OutcomeOf(const TSendResult& result)
{
    if (result.answered) {
        switch (result.code) {
        case ZTAX_OK:
            return TSendOutcome::Delivered;
        // Nothing was stored, for a reason that passes.
        case LISTENER_INCOMPLETE:
        case LISTENER_FILE_ERROR:
        case LISTENER_SHORT_PAYLOAD:
        case LISTENER_COUNTER_ERROR:
        case LISTENER_NOTE_OPEN_ERROR:
        case LISTENER_NOTE_WRITE_ERROR:
            return TSendOutcome::TryAgain;
        // No definition of that alias, a request the listener does not
        // take, or a status no listener gives: the queue's set-up is wrong
        // for every job.
        default:
            return TSendOutcome::StopQueue;
        }
    }
    switch (result.code) {
    // The listener answered status 0, which it sends once the job is
    // stored; only the data after that status was not as announced.
    case ZTAX_ERR_SHORT:
    case ZTAX_ERR_TOO_LONG:
        return TSendOutcome::Delivered;
    case ZTAX_ERR_START:
    case ZTAX_ERR_SOCKET:
    case ZTAX_ERR_HOST:
    case ZTAX_ERR_SEND:
    // No answer: the listener may have stored the job or not. Sending it
    // again may capture it twice, which beats losing it.
    case ZTAX_ERR_HEADER:
        return TSendOutcome::TryAgain;
    case ZTAX_ERR_NO_FILE:
    case ZTAX_ERR_OPEN_FILE:
        return TSendOutcome::FailJob;
    default:
        break;
    }
    if (result.code >= ZTAX_CONNECT_ERROR)
        return TSendOutcome::TryAgain;
    // An answer nobody knows.
    return TSendOutcome::StopQueue;
}

std::string DescribeResult(const TSendResult& sent, const std::string& address, const std::string& text)
{
    const std::string listener = "the listener at " + address;
    if (sent.answered) {
        switch (sent.code) {
        case ZTAX_OK:
            return listener + " stored the job";
        case LISTENER_INCOMPLETE:
            return listener + " received an incomplete request";
        case LISTENER_NO_DEFINITION:
            return listener + " has no document definition for \"" + platform::Cp1253ToUtf8(text) + "\"";
        case LISTENER_FILE_ERROR:
            return listener + " could not write the job into its spool folder";
        case LISTENER_SHORT_PAYLOAD:
            return listener + " received fewer bytes than announced";
        case LISTENER_COUNTER_ERROR:
            return listener + " could not draw a document number";
        case LISTENER_PART_MISSING:
            return listener + " found a part of \"" + platform::Cp1253ToUtf8(text) + "\" missing";
        case LISTENER_UNKNOWN_ACTION:
            return listener + " does not take job requests";
        case LISTENER_NOTE_OPEN_ERROR:
        case LISTENER_NOTE_WRITE_ERROR:
            return listener + " could not write the job's note";
        default:
            return listener + " answered status " + std::to_string(sent.code) +
                   ", which a listener never gives for a job";
        }
    }
    const int result = sent.code;
    switch (result) {
    case ZTAX_ERR_SHORT:
    case ZTAX_ERR_TOO_LONG:
        return listener + " stored the job (its answer ran otherwise than announced)";
    case ZTAX_ERR_START:
        return "the network cannot be used (sockets do not start)";
    case ZTAX_ERR_SOCKET:
        return "no network socket can be made";
    case ZTAX_ERR_HOST:
        return "the host name of " + address + " cannot be resolved";
    case ZTAX_ERR_SEND:
        return "the job could not be sent whole to " + listener;
    case ZTAX_ERR_HEADER:
        return listener + " did not answer";
    case ZTAX_ERR_NO_FILE:
    case ZTAX_ERR_OPEN_FILE:
        return "the job's data cannot be read (or it is larger than 2 GiB)";
    default:
        break;
    }
    if (result >= ZTAX_CONNECT_ERROR)
        return "cannot connect to " + listener + " (" + SocketErrorText(result - ZTAX_CONNECT_ERROR) + ")";
    return listener + " answered " + std::to_string(result);
}
