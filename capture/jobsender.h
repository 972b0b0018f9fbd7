// How the capture hands a job to the listener: through the spooler client
// library that the processor forwards documents with, libztaxapi.so, loaded
// by path from the backend's own folder and bound by its exported name, and
// what each of the library's result codes means for the job.
//
// The library is loaded rather than linked so that the backend sends
// exactly as the shipped library does (its log and request capture
// included) and needs nothing but the program folder it shares with the
// other programs; a missing library is a clear message, not a backend that
// the scheduler cannot start.
#pragma once

#include "platform/base/winerror.h"
#include "platform/proc/library.h"
#include "taxclient/ztaxapi.h"

#include <string>

// The library's file in the program folder.
constexpr const char* kSpoolerClientLibrary = "libztaxapi.so";
// Listener request codes of a job: without a note, and with a note after
// the definition text.
constexpr int kJobCommand = 0;
constexpr int kNotedJobCommand = 1024;
// How long each step of a request (connect, each send, the answer) waits
// for the listener.
constexpr int kStepTimeLimitSeconds = 60;

// What one try gave: the library's result code, and whether that code is
// the status the listener answered. The library returns a non-zero status
// of the listener as it is, and some of those numbers are also its own
// codes (-5 "no file", -9 "reply short", -10 "reply too long" ...): each is
// read for what it is.
struct TSendResult {
    int code = 0;
    bool answered = false;
};

class TJobSender {
public:
    // Loads the library from the program folder and binds _maicomm4. 0, or
    // a Windows error with why (UTF-8) telling which file or name failed.
    platform::DWORD Load(std::string& why);

    // Sends the bytes of file (a 1253 path) as one job to the listener at
    // address ("HOST:PORT") with the job text (MakeJobText), as a noted job
    // when the text carries a note; request_id goes into the request header
    // for the listener's and the library's logs. Code 0 when the listener
    // stored the job. Safe to call from any thread.
    TSendResult Send(const std::string& address, const std::string& text, bool with_note, const std::string& file,
                     int request_id) const;

private:
    platform::Library library_;
    ztax_maicomm4_fn maicomm4_ = nullptr;
};

// What a result of the library means for the job.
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

// Whether the library can send the file: it exists, is no folder, holds
// less than 2 GiB and can be opened for reading. The library answers
// ZTAX_ERR_NO_FILE or ZTAX_ERR_OPEN_FILE otherwise.
bool PayloadReadable(const std::string& file);
