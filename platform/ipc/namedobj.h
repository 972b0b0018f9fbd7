// Named objects shared between the programs of one machine (mutexes,
// events, published windows) live as entries of the runtime folder
// ($ORVIK_ROOT/run). This is the plumbing they share: entry names, lock
// files and Unix datagram sockets whose senders are checked by their
// credentials.
//
// Who may talk to an object: root, the owner's user and the processes of
// the system's group (primary or supplementary). This is decided when a
// datagram is sent, never by looking the sender up afterwards (it may have
// ended, and its process id may be another's by then): the runtime folder
// (0770) and the socket file (0660, the owner's, in the system's group) let
// the kernel refuse everyone else at the send, and the credentials that
// travel with each datagram say who sent it when the file has been opened
// wider than that. So "any process may set it" becomes "any process of the
// system's account or group may set it".
#pragma once

#include "platform/base/winerror.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform::namedobj {

// The entry name of a named object of a kind ("mutex", "event", ...): the
// kind, ".", and the name (1253 text) in UTF-8 with "/", "\", "%" and
// control characters written as %XX, so that any object name is one file
// name: "Global\EV_Orvikex.Exe" becomes "event.Global%5CEV_Orvikex.Exe".
std::string EntryName(std::string_view kind, std::string_view name);

// The runtime folder, opened (and created, mode 0770, when missing) as an
// O_PATH descriptor. Entries are reached as "/proc/self/fd/N/entry", so that
// a deep ORVIK_ROOT never exceeds the 108 bytes of a socket address.
class RunFolder {
public:
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // 0, or the Windows error of opening the folder.
    DWORD Error() const { return error_; }
    int Fd() const { return fd_; }
    // "/proc/self/fd/N/entry".
    std::string Path(std::string_view entry) const;

private:
    int fd_ = -1;
    DWORD error_ = 0;
};

// A name for an entry under construction, not met before: ".new.<pid>.<random>".
// The entry is made under it and renamed to its own name once complete.
std::string TemporaryEntryName();

// Opens (creating, mode 0660) the lock file `entry` of the runtime folder
// for reading, which is all flock needs, and tries to lock it exclusively
// without waiting. Returns the descriptor
// (close-on-exec) with `locked` telling whether the lock was granted; -1 and
// the Windows error on failure.
int OpenLockFile(const RunFolder& run, const std::string& entry, bool& locked, DWORD& error);


// Sends one datagram to the socket `entry` without waiting. 0, or
// ERROR_FILE_NOT_FOUND when no socket is bound there (missing, or its owner
// is gone), ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_QUOTA when the receiver's
// queue is full, another Windows error.
DWORD SendTo(const RunFolder& run, const std::string& entry, const void* data, std::size_t size);

// Whether a socket of the runtime folder answers: Live when a connect
// succeeds, Gone when nothing is bound there any more (no entry, or its
// owner has ended), Unknown when the probe itself failed (no permission).
enum class Probe { Live, Gone, Unknown };
Probe ProbeSocket(const RunFolder& run, const std::string& entry);

enum class Received { Nothing, Accepted, Refused };

// The socket of a named object's owner: a datagram socket bound to an entry
// of the runtime folder, mode 0660, receiving its senders' credentials, and
// a handle on the socket's file, whose permissions say whom the kernel let
// send. Closing it (or its end) closes both; the entry stays until the
// owner removes it.
class BoundSocket {
public:
    BoundSocket() = default;
    ~BoundSocket() { Close(); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    // Binds the socket to `entry`. It appears under its name complete
    // (bound, mode set) or not at all: it is bound under a temporary name
    // and renamed over any stale entry. 0, or the Windows error (the object
    // then stays closed).
    DWORD Bind(const RunFolder& run, const std::string& entry);
    bool IsOpen() const { return fd_ >= 0; }
    // The socket's descriptor (close-on-exec, non-blocking) to wait on.
    int Fd() const { return fd_; }
    // Reads one waiting datagram into buf without waiting. Accepted when its
    // sender may talk to us: its credentials name root, our user or our
    // group, or the socket's file admitted nobody but our user and our
    // group when it was sent. Refused when not (the datagram is consumed),
    // Nothing when none waits. *size gets the datagram's length (truncated
    // to capacity).
    Received Receive(void* buf, std::size_t capacity, std::size_t* size);
    void Close();

private:
    // The socket's file is ours, in our group or the system's, and lets no
    // one else write to it.
    bool FileAdmitsOnlyUsAndOurGroup() const;

    int fd_ = -1;
    int file_ = -1; // O_PATH on the socket's file
};

// The access rule for a sender's credentials as they travel with its
// datagram: root, our user, or our group as its primary group.
bool PeerMayTalk(uid_t uid, gid_t gid);

} // namespace platform::namedobj
