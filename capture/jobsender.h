// How the capture hands a job to the listener: one job upload of the
// listener's protocol (support/net/spoolerframe.h) on a connection of its
// own, the request header with the job text, the job's bytes streamed from
// its file, and the listener's status back; and what each outcome means for
// the job.
//
// The scheduler starts the backend anew for every job, so the backend
// speaks the protocol itself rather than through the spooler client
// library: a job costs a connection and its bytes, not the loading of a
// library and a thread to keep its blocking calls from a cancel. Every
// step that waits on the listener ends when the job is cancelled.
#pragma once

#include "support/portmon/deviceuri.h"
#include "platform/base/winerror.h"
#include "platform/net/socket.h"

#include <cstdint>
#include <string>

// How long each step of a job (connect, the send, the answer) waits for the
// listener; the request header carries it too.
constexpr int kStepTimeLimitSeconds = 60;

// Where a try ended.
enum class TSendFailure {
    None,    // the listener answered: status holds its status
    Stopped, // stop asked to end a step that waited on the listener
    Data,    // the job's data cannot be read (or holds 2 GiB or more)
    Socket,  // no socket could be made (error)
    Host,    // the host name cannot be resolved (error)
    Connect, // the connection failed (error)
    Send,    // the job did not go out whole (error)
    Answer,  // no status came back (error; 0 when the listener closed)
};

struct TSendResult {
    TSendFailure failure = TSendFailure::None;
    platform::DWORD error = 0; // the socket error of a failed step
    std::int32_t status = 0;   // the listener's status when it answered
};

// Sends the bytes of file (a 1253 path) as one job to the listener the URI
// names, with the job text (MakeJobText), as a noted job when the text
// carries a note; request_id goes into the request header for the
// listener's log. Every step that waits on the listener asks stop between
// the slices of its wait: true ends the try (Stopped).
TSendResult SendJob(const TCaptureUri& uri, const std::string& text, bool with_note, const std::string& file,
                    std::int32_t request_id, const platform::StopRequest& stop);

// What a result means for the job.
enum class TSendOutcome {
    Delivered, // the listener has the job
    TryAgain,  // the listener cannot be reached now, or could not store the job now
    StopQueue, // the listener refuses what the queue sends (its definition, the request): every job would fail alike
    FailJob,   // this job cannot be sent (its data cannot be read)
};
TSendOutcome OutcomeOf(const TSendResult& result);

// The result in words for the operator (UTF-8), naming the listener's
// address and the job text where they matter.
std::string DescribeResult(const TSendResult& result, const std::string& address, const std::string& text);
