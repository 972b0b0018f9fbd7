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

class TJobSender {
public:
    // Loads the library from the program folder and binds _maicomm4. 0, or
    // a Windows error with why (UTF-8) telling which file or name failed.
    platform::DWORD Load(std::string& why);

    // Sends the bytes of file (a 1253 path) as one job to the listener at
    // address ("HOST:PORT") with the job text (MakeJobText), as a noted job
    // when the text carries a note; request_id goes into the request header
    // for the listener's and the library's logs. The library's result code
    // (ztaxapi.h): 0 when the listener stored the job.
    int Send(const std::string& address, const std::string& text, bool with_note, const std::string& file,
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
TSendOutcome OutcomeOf(int result);

// The result in words for the operator (UTF-8), naming the listener's
// address and the job text where they matter.
std::string DescribeResult(int result, const std::string& address, const std::string& text);
