// The calling convention of a CUPS backend, a program that the scheduler
// starts to carry each job of a queue to its device: in place of the
// Windows print port monitor, the print capture is such a program.
//
// The scheduler starts a backend without arguments to ask which devices
// it offers (one line per kind on the standard output), and with the job
// id, the user, the job title, the copies, the job options and, for a raw
// queue, the job's file to send one job (without the file, the job comes
// on the standard input); the queue's device URI is in DEVICE_URI. The
// backend tells the scheduler what happens through lines on its standard
// error ("INFO: ...", "ERROR: ...", "STATE: +reason"), which become the
// queue's state message and reasons and lines of the scheduler's log, and
// through its exit status, which decides what becomes of the job.
//
// Texts that cross this convention are UTF-8, as CUPS keeps them.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <string_view>

namespace platform {

// Exit statuses of a backend, as the scheduler reads them.
enum BackendStatus : int {
    BACKEND_OK = 0,            // the job went out whole
    BACKEND_FAILED = 1,        // the job failed; the queue's error policy decides what follows
    BACKEND_AUTH_REQUIRED = 2, // the device wants credentials
    BACKEND_HOLD = 3,          // the job is held; the queue goes on with the next one
    BACKEND_STOP = 4,          // the queue stops; the job stays at its head
    BACKEND_CANCEL = 5,        // the job is cancelled
    // The job is tried again later; the scheduler aborts it after
    // JobRetryLimit tries (5 unless cupsd.conf sets another number).
    BACKEND_RETRY = 6,
    BACKEND_RETRY_CURRENT = 7, // the job is tried again at once
};

// What the scheduler asks of the backend.
enum class BackendCall {
    ListDevices, // no arguments: the device listing
    SendJob,     // a job to send
    Usage,       // anything else: a person called it wrongly
};

// One job as the scheduler hands it over.
struct TBackendJob {
    std::string JobId;     // the job id as given
    int JobNumber = 0;     // the same as a number; 0 when it is none
    std::string User;      // who printed it
    std::string Title;     // the job's title (name)
    int Copies = 1;        // copies asked for; 1 when the text is no number above 0
    std::string Options;   // the job options, "name=value name2='a b' ..."
    std::string File;      // the job's file; empty when it comes on the standard input
    // The queue's device URI (DEVICE_URI, else the program name when it
    // holds a ":"), as it is: the backend judges it.
    std::string DeviceUri;
};

// Reads the call from main's arguments and the environment; job is filled
// for SendJob only.
BackendCall ReadBackendCall(int argc, const char* const* argv, TBackendJob& job);

// What a look for a job option found.
enum class BackendOption {
    Absent,     // the job has no such option
    Found,      // value holds its value
    Unreadable, // the options could not be read (why says why)
};

// The value of the job option name (the options as lp -o gives them,
// quotes and backslashes taken off, names of either case), read by libcups.
BackendOption BackendJobOption(const TBackendJob& job, const char* name, std::string& value, std::string& why);

// Kinds of message lines.
enum class BackendLevel { Debug, Info, Warning, Error };

// The line the scheduler reads for a message: its prefix ("DEBUG: ",
// "INFO: ", "WARNING: ", "ERROR: "), the text with line breaks and tabs as
// blanks, cut to 1024 bytes at a character boundary, and a line feed.
// INFO and ERROR lines become the queue's state message; WARNING and
// ERROR lines reach the scheduler's log at its default level.
std::string BackendMessageLine(BackendLevel level, std::string_view text);
// Writes that line to the standard error at once.
void BackendMessage(BackendLevel level, std::string_view text);
// Sets (or clears) a printer state reason of the queue, such as
// "connecting-to-device": the line "STATE: +reason" ("STATE: -reason").
void BackendState(bool set, const char* reason);

// One line of the device listing on the standard output:
// device_class scheme "Unknown" "description".
void BackendListDevice(const char* device_class, const char* scheme, const char* description);

// Copies the standard input to its end into a new file in folder (code
// page 1253 path), readable and writable by its owner alone. 0 with the
// file's path (1253) in file; otherwise a Windows error, and no file is
// left behind.
DWORD SpoolStandardInput(const std::string& folder, std::string& file);

} // namespace platform
