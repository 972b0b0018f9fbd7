/*
 * Maps object names to entries of one shared folder and builds two primitives on them: a file
 * locked with flock and a bound Unix datagram socket. A RunFolder comes first, because its
 * descriptor anchors both the openat-style calls and the socket addresses, and its stored error
 * ends the functions that take it early. Bind publishes a socket by renaming it into place, and
 * SendTo and ProbeSocket reach it by that name. Receive then judges a datagram by its credentials
 * first and by the socket file's permissions second.
 */
#include "platform/ipc/namedobj.h"

#include "platform/fs/folders.h"
#include "platform/fs/fspath.h"
#include "platform/ipc/groupaccess.h"
#include "platform/base/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::namedobj {

namespace {

// Builds the address of an entry; false when it does not fit.
bool MakeAddress(const RunFolder& run, const std::string& entry, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::string path = run.Path(entry);
    // The zeroed buffer must keep one NUL at the end, so 107 characters fit into Linux's 108
    // bytes: with "/proc/self/fd/5/" taking 16, the entry may have 91.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// A fresh unbound datagram socket.
int DatagramSocket()
{
    return socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

} // namespace

std::string EntryName(std::string_view kind, std::string_view name)
{
    std::string utf8 = Cp1253ToUtf8(name);
    std::string entry(kind);
    entry += '.';
    // Unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed char and pass the
    // test for control characters. Escaping "%" as well keeps "a/b" (a%2Fb) apart from a literal
    // "a%2Fb" (a%252Fb).
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            entry += hex;
        } else {
            entry += static_cast<char>(c);
        }
    }
    return entry;
}

RunFolder::RunFolder()
{
    std::string folder = Cp1253ToUtf8(RuntimeFolder());
    fd_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) {
        // The system's group makes its own entries here.
        if (int err = MakeSharedFolder(folder, 0770)) {
            error_ = WinErrorFromErrno(err);
            return;
        }
        fd_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // Serves both opens: errno is still that of the last one tried.
    if (fd_ < 0)
        error_ = WinErrorFromErrno(errno);
}

RunFolder::~RunFolder()
{
    if (fd_ >= 0)
        close(fd_);
}

std::string RunFolder::Path(std::string_view entry) const
{
    // Resolves only in this process and while fd_ stays open, so callers test Error() before they
    // build an address.
    std::string path = "/proc/self/fd/" + std::to_string(fd_) + "/";
    path += entry;
    return path;
}

std::string TemporaryEntryName()
{
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, ".new.%d.%08x", static_cast<int>(getpid()), std::random_device{}());
    return tmp;
}

int OpenLockFile(const RunFolder& run, const std::string& entry, bool& locked, DWORD& error)
{
    locked = false;
    error = run.Error();
    if (error)
        return -1;
    // flock needs no write access, so a lock file that another member of the
    // group created serves as well.
    int fd = openat(run.Fd(), entry.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0) {
        error = WinErrorFromErrno(errno);
        return -1;
    }
    // The lock belongs to this open file description, so a second open is refused even within one
    // process. A lock held elsewhere is no error: the caller gets an open descriptor with locked
    // false and error 0.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            error = WinErrorFromErrno(errno);
            close(fd);
            return -1;
        }
        return fd;
    }
    locked = true;
    return fd;
}

DWORD BoundSocket::Bind(const RunFolder& run, const std::string& entry)
{
    Close();
    if (run.Error())
        return run.Error();
    int fd = DatagramSocket();
    if (fd < 0)
        return WinErrorFromErrno(errno);
    int one = 1;
    // Set before the bind makes the socket reachable, so that even the first datagram carries
    // credentials.
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &one, sizeof one);

    const std::string tmp = TemporaryEntryName();
    sockaddr_un addr, final_addr;
    // final_addr is only a length check: a name too long to be addressed later is refused before
    // anything appears in the folder.
    if (!MakeAddress(run, entry, final_addr) || !MakeAddress(run, tmp, addr)) {
        close(fd);
        return ERROR_FILENAME_EXCED_RANGE;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        DWORD error = WinErrorFromErrno(errno);
        close(fd);
        return error;
    }
    // The handle on the file follows it through the rename and any link
    // made to it; the name may later be another's.
    int file = openat(run.Fd(), tmp.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    // The mode is set ahead of the rename because bind leaves it to the umask, and senders may
    // come as soon as the final name exists.
    if (file < 0 || fchmodat(run.Fd(), tmp.c_str(), 0660, 0) != 0 ||
        renameat(run.Fd(), tmp.c_str(), run.Fd(), entry.c_str()) != 0) {
        // Saved first, as the cleanup calls may overwrite errno.
        DWORD error = WinErrorFromErrno(errno);
        unlinkat(run.Fd(), tmp.c_str(), 0);
        if (file >= 0)
            close(file);
        close(fd);
        return error;
    }
    fd_ = fd;
    file_ = file;
    return ERROR_SUCCESS;
}

void BoundSocket::Close()
{
    if (fd_ >= 0)
        close(fd_);
    if (file_ >= 0)
        close(file_);
    fd_ = file_ = -1;
}

bool BoundSocket::FileAdmitsOnlyUsAndOurGroup() const
{
    // A sender needs write permission on the socket's file, so the mode tells whom the kernel let
    // through: 0660 passes here, 0666 fails on S_IWOTH.
    struct stat st;
    if (file_ < 0 || fstat(file_, &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    // Only the owner (or root) can change these, so what they say now they
    // said when the datagram was sent, unless the owner opened the file
    // wider since: then the credentials decide alone.
    return st.st_uid == geteuid() && (st.st_mode & S_IWOTH) == 0 &&
           (st.st_gid == getegid() || st.st_gid == SystemGroup());
}

DWORD SendTo(const RunFolder& run, const std::string& entry, const void* data, std::size_t size)
{
    if (run.Error())
        return run.Error();
    sockaddr_un addr;
    if (!MakeAddress(run, entry, addr))
        return ERROR_FILENAME_EXCED_RANGE;
    int fd = DatagramSocket();
    if (fd < 0)
        return WinErrorFromErrno(errno);
    ssize_t n;
    do {
        n = sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (n < 0 && errno == EINTR);
    int err = n < 0 ? errno : 0;
    close(fd);
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT:
    case ECONNREFUSED:
    case ENOTSOCK: return ERROR_FILE_NOT_FOUND;
    // The socket is non-blocking, so a full queue shows as EAGAIN instead of a wait.
    case EAGAIN: return ERROR_NOT_ENOUGH_QUOTA;
    default: return WinErrorFromErrno(err);
    }
}

Probe ProbeSocket(const RunFolder& run, const std::string& entry)
{
    if (run.Error())
        return Probe::Unknown;
    sockaddr_un addr;
    if (!MakeAddress(run, entry, addr))
        return Probe::Unknown;
    int fd = DatagramSocket();
    if (fd < 0)
        return Probe::Unknown;
    int rc;
    do {
        // Connecting a datagram socket delivers nothing, so the owner's queue is untouched.
        rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    int err = rc == 0 ? 0 : errno;
    close(fd);
    if (rc == 0)
        return Probe::Live;
    // Just these two errors show that nobody is bound; a refusal such as EACCES may hide a live
    // owner and stays Unknown.
    return (err == ECONNREFUSED || err == ENOENT) ? Probe::Gone : Probe::Unknown;
}

Received BoundSocket::Receive(void* buf, std::size_t capacity, std::size_t* size)
{
    if (fd_ < 0)
        return Received::Nothing;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec iov{buf, capacity};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = recvmsg(fd_, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    // Real receive errors also end here, and *size is left unwritten.
    if (n < 0)
        return Received::Nothing;
    if (size)
        *size = static_cast<std::size_t>(n);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
            ucred cred;
            std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
            if (PeerMayTalk(cred.uid, cred.gid))
                return Received::Accepted;
            // Failed credentials do not refuse yet; the file's permissions still decide below.
            break;
        }
    }
    // A sender of our group through a supplementary group only: its
    // credentials do not show it, but the kernel let it write to the file.
    return FileAdmitsOnlyUsAndOurGroup() ? Received::Accepted : Received::Refused;
}

bool PeerMayTalk(uid_t uid, gid_t gid)
{
    // gid is the sender's primary group alone: a member with gid 65534 that has our group as a
    // supplementary one gets false here and depends on Receive's file check.
    return uid == 0 || uid == geteuid() || gid == getegid();
}

} // namespace platform::namedobj
