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

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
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

// One queue as a look-up found it: the destination, its details and the
// facts read from them. Never changed once made, so that the threads of a
// process share it (the job calls only read the details).
class TCupsQueue {
public:
    TCupsQueue() = default;
    ~TCupsQueue();
    TCupsQueue(const TCupsQueue&) = delete;
    TCupsQueue& operator=(const TCupsQueue&) = delete;

    cups_dest_t* Dest = nullptr;
    cups_dinfo_t* Info = nullptr;
    TPrinterFacts Facts;
    std::chrono::steady_clock::time_point FoundAt;
};

// The queues a process looked up, kept so that the calls of one print (the
// printer's handle, its settings, its device context, the default printer)
// ask the scheduler once. A kept look-up is dropped when a job on its queue
// fails, and is asked again once it is older than the lifetime: what an
// administrator changes on a queue shows within that time. Look-ups that
// fail are not kept. Safe to use from every thread.
class TQueueLookups {
public:
    explicit TQueueLookups(std::chrono::milliseconds lifetime) : lifetime_(lifetime) {}

    // The look-ups of the process, kept kQueueLookupLifetimeMs.
    static TQueueLookups& Process();

    // The queue of that UTF-8 name ("queue" or "queue/instance", any letter
    // case) on the scheduler the environment names: as kept, else looked up
    // over connection (connected here when it is not). Errors as
    // TCupsDest::Find.
    DWORD Find(TCupsConnection& connection, const std::string& name, std::shared_ptr<const TCupsQueue>& queue);
    // Drops that look-up, unless a newer one replaced it meanwhile.
    void Forget(const std::shared_ptr<const TCupsQueue>& queue);
    // The default queue's name (UTF-8) as kept, else as the user's choice
    // (LPDEST, PRINTER, lpoptions) or the scheduler says it now; kept per
    // scheduler and choice like a look-up. ERROR_FILE_NOT_FOUND (2) when
    // there is none (also kept), other errors as Find (not kept).
    DWORD DefaultName(TCupsConnection& connection, std::string& name);
    // How many look-ups are kept.
    std::size_t Count() const;

private:
    static std::string KeyOf(const std::string& name);

    struct cDEFAULT {
        std::string Name; // empty: there is none
        std::chrono::steady_clock::time_point FoundAt;
    };

    const std::chrono::milliseconds lifetime_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const TCupsQueue>> kept_;
    std::map<std::string, cDEFAULT> defaults_;
};

// How long a look-up of a queue is kept.
constexpr int kQueueLookupLifetimeMs = 30000;

// One queue as the scheduler describes it, from a look-up that the process
// may share (TQueueLookups).
class TCupsDest {
public:
    TCupsDest() = default;
    TCupsDest(const TCupsDest&) = delete;
    TCupsDest& operator=(const TCupsDest&) = delete;

    // Looks the queue up by its UTF-8 name ("queue" or "queue/instance",
    // compared without regard to case) among the scheduler's queues, or
    // takes the process's kept look-up of it; a connection of its own, or
    // the one given, asks the scheduler.
    // ERROR_INVALID_PRINTER_NAME (1801) for an empty name or one that names
    // no queue; RPC_S_SERVER_UNAVAILABLE (1722) without a scheduler,
    // ERROR_TIMEOUT (1460) when it does not answer in time.
    DWORD Find(const std::string& name);
    DWORD Find(TCupsConnection& connection, const std::string& name);
    // The same in a set of look-ups of its own.
    DWORD Find(TCupsConnection& connection, const std::string& name, TQueueLookups& lookups);
    // Drops the process's kept look-up of this queue: a job on it failed.
    void Forget() const;

    cups_dest_t* Dest() const { return queue_ ? queue_->Dest : nullptr; }
    cups_dinfo_t* Info() const { return queue_ ? queue_->Info : nullptr; }
    // The queue's name as the scheduler spells it (UTF-8).
    std::string Name() const;
    // An option of the queue as the scheduler lists it (such as an
    // administrator's own "-default" option, without that suffix), or null.
    const char* Option(const char* name) const;
    // Resolution, papers with their margins and job defaults.
    const TPrinterFacts& Facts() const;

private:
    std::shared_ptr<const TCupsQueue> queue_;
    TQueueLookups* lookups_ = nullptr;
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
    // A failed exchange: the queue's kept look-up goes; error is returned.
    DWORD Failed(DWORD error);

    TCupsConnection& connection_;
    const TCupsDest& dest_;
    int id_ = 0;
    bool document_open_ = false;
    bool finished_ = false;
    std::size_t sent_ = 0;
};

} // namespace platform
