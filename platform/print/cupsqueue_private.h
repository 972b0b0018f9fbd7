// Inside the printing layer: the connection to the CUPS scheduler, one
// destination (queue) with what it reports, and one job on it. Only the
// files of platform/print include this header.
//
// Every exchange with the scheduler has a time limit (kCupsTimeLimitMs
// without an answer ends it), and no call ever asks for a password on a
// terminal: these programs run without one. Errors are Windows numbers
// (printerror.h) and are also left as the thread's last error.
#pragma once

#include "platform/print/devmode.h"

#include <cups/cups.h>

#include <cstddef>
#include <string>

namespace platform {

// How long a connection waits for the scheduler before it gives up.
constexpr int kCupsTimeLimitMs = 30000;

// The Windows error of the calling thread's last failed CUPS request, or
// fallback when the request's status says success; also set as the last
// error.
DWORD LastCupsError(DWORD fallback = ERROR_GEN_FAILURE);

class TCupsConnection;

// The same for a request on a connection: ERROR_TIMEOUT (1460) when the
// scheduler did not answer within the connection's time limit.
DWORD LastCupsError(const TCupsConnection& connection, DWORD fallback = ERROR_GEN_FAILURE);

class TCupsConnection {
public:
    TCupsConnection() = default;
    ~TCupsConnection() { Close(); }
    TCupsConnection(const TCupsConnection&) = delete;
    TCupsConnection& operator=(const TCupsConnection&) = delete;

    // Connects to the scheduler the environment names (CUPS_SERVER, the
    // client configuration, else the local one); each exchange afterwards
    // gives up after time_limit_ms without an answer.
    // RPC_S_SERVER_UNAVAILABLE (1722) when nothing answers.
    DWORD Connect(int time_limit_ms = kCupsTimeLimitMs);
    // Drops the connection; harmless when there is none.
    void Close();
    http_t* Get() const { return http_; }

private:
    http_t* http_ = nullptr;
};

// The scheduler's queues and instances as it lists them.
class TCupsDestList {
public:
    TCupsDestList() = default;
    ~TCupsDestList() { cupsFreeDests(count_, dests_); }
    TCupsDestList(const TCupsDestList&) = delete;
    TCupsDestList& operator=(const TCupsDestList&) = delete;

    // Asks the scheduler for its list. 0, also for an empty list; otherwise
    // the scheduler's error (no list then).
    DWORD Fetch(TCupsConnection& connection);
    // The same over a connection of its own; RPC_S_SERVER_UNAVAILABLE
    // (1722) when nothing answers.
    DWORD Fetch();
    int Count() const { return count_; }
    cups_dest_t* Data() const { return dests_; }
    const cups_dest_t& operator[](int i) const { return dests_[i]; }

private:
    cups_dest_t* dests_ = nullptr;
    int count_ = 0;
};

// One queue as the scheduler describes it.
class TCupsDest {
public:
    TCupsDest() = default;
    ~TCupsDest() { Release(); }
    TCupsDest(const TCupsDest&) = delete;
    TCupsDest& operator=(const TCupsDest&) = delete;

    // Looks the queue up by its UTF-8 name ("queue" or "queue/instance",
    // compared without regard to case) among the scheduler's queues.
    // ERROR_INVALID_PRINTER_NAME (1801) for an empty name or one that names
    // no queue; RPC_S_SERVER_UNAVAILABLE (1722) without a scheduler,
    // ERROR_TIMEOUT (1460) when it does not answer in time.
    DWORD Find(TCupsConnection& connection, const std::string& name);
    // The scheduler's default queue. ERROR_FILE_NOT_FOUND (2) when there is
    // none.
    DWORD FindDefault(TCupsConnection& connection);

    cups_dest_t* Dest() const { return dest_; }
    cups_dinfo_t* Info() const { return info_; }
    // The queue's name as the scheduler spells it (UTF-8).
    std::string Name() const;
    // An option of the queue as the scheduler lists it (such as an
    // administrator's own "-default" option, without that suffix), or null.
    const char* Option(const char* name) const;
    // Resolution, papers with their margins and job defaults.
    TPrinterFacts Facts(TCupsConnection& connection) const;

private:
    DWORD Pick(TCupsConnection& connection, const char* queue, const char* instance, DWORD not_found);
    void Release();

    cups_dest_t* dest_ = nullptr;
    cups_dinfo_t* info_ = nullptr;
};

// One job on a queue: created (the queue may refuse it then), then one
// document streamed into it and finished. A job that is dropped unfinished
// is cancelled.
class TCupsJob {
public:
    TCupsJob(TCupsConnection& connection, const TCupsDest& dest) : connection_(connection), dest_(dest) {}
    ~TCupsJob();
    TCupsJob(const TCupsJob&) = delete;
    TCupsJob& operator=(const TCupsJob&) = delete;

    // Creates the job under a UTF-8 title with the given options.
    // ERROR_BUSY (170) when the queue does not take jobs now.
    DWORD Create(const std::string& title, const TPrintOptions& options);
    // Starts the job's only document (UTF-8 name, MIME type such as
    // "application/pdf" or CUPS_FORMAT_RAW).
    DWORD StartDocument(const std::string& name, const char* format);
    DWORD Write(const void* data, std::size_t size);
    // Ends the document; the job is then the queue's to print. A document
    // without a byte has nothing to print (the scheduler refuses empty
    // documents): its job is cancelled, and that is no error.
    DWORD Finish();
    // Cancels the job (also one whose document is being sent); harmless when
    // there is no job or it was finished.
    DWORD Cancel();

    int Id() const { return id_; }
    bool Created() const { return id_ > 0; }
    bool DocumentOpen() const { return document_open_; }

private:
    TCupsConnection& connection_;
    const TCupsDest& dest_;
    int id_ = 0;
    bool document_open_ = false;
    bool finished_ = false;
    std::size_t sent_ = 0;
};

} // namespace platform
