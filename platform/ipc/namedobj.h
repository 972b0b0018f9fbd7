// Named objects shared between the programs of one machine (mutexes,
// events, published windows) live as entries of the runtime folder
// ($ORVIK_ROOT/run). This is the plumbing they share: entry names, lock
// files and Unix datagram sockets whose senders are checked by their
// credentials.
//
// Who may talk to an object: the runtime folder's entries are created with
// mode 0660, and a receiver takes a datagram only from root, from its own
// user, or from a process of its own group (primary or supplementary). So
// "any process may set it" becomes "any process of the system's account or
// group may set it".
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

// Creates a datagram socket bound to `entry` of the runtime folder, mode
// 0660, receiving its senders' credentials. The socket appears under its
// name complete (bound, mode set) or not at all: it is bound under a
// temporary name and renamed over any stale entry. Returns the descriptor
// (close-on-exec, non-blocking) or -1 with the Windows error.
int BindSocket(const RunFolder& run, const std::string& entry, DWORD& error);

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
// Reads one waiting datagram into buf without waiting. Accepted when its
// sender may talk to us (root, our user or our group), Refused when not
// (the datagram is consumed), Nothing when none waits. *size gets the
// datagram's length (truncated to capacity).
Received ReceiveFrom(int fd, void* buf, std::size_t capacity, std::size_t* size);

// The access rule for a sender's credentials, as the receiver applies it.
bool PeerMayTalk(pid_t pid, uid_t uid, gid_t gid);

} // namespace platform::namedobj
