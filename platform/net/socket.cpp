/*
 * Runs TCP sockets on Linux calls and reports failures as Winsock numbers, with errno translated
 * through WsaErrorFromErrno. ResolveHost, FromText or Any fill a SocketAddress, whose raw bytes
 * and length Connect and Bind hand to the system. Receive and SendAll try the transfer first and
 * wait only when the kernel says it would block; Connect starts the connection in non-blocking
 * mode and then waits. These three wait through WaitSliced, which asks the stop callback between
 * short polls, and one Deadline covers the whole call however many polls it takes. A Socket needs
 * a handle, from Create or its constructor, before the other steps; without one they answer
 * WSAENOTSOCK.
 */
#include "platform/net/socket.h"

#include "platform/proc/sync.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// A time limit counted from its making; poll's form of what is left.
class Deadline {
public:
    // The steady clock keeps the limit unaffected by changes to the system time. Without a limit
    // end_ is just the current time and is never consulted.
    explicit Deadline(DWORD limit_ms)
        : infinite_(limit_ms == INFINITE),
          end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite_ ? 0 : limit_ms))
    {
    }
    // Milliseconds left for poll: -1 without limit, 0 once it has passed.
    int PollMs() const
    {
        if (infinite_)
            return -1;
        // The cast drops fractions: with 149.6 ms left poll is given 149, and with 0.4 ms left it
        // is given 0.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end_ - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return 0;
        // A DWORD limit can exceed what poll's int holds, and an unclamped cast could turn
        // negative, which poll takes as no limit.
        return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
    }
    // Compares at the clock's full resolution, so in the last fraction of a millisecond this is
    // still false while PollMs already gives 0.
    bool Passed() const { return !infinite_ && std::chrono::steady_clock::now() >= end_; }

private:
    // Must stay declared before end_: members are initialised in declaration order, and the
    // initialiser of end_ reads this one.
    bool infinite_;
    std::chrono::steady_clock::time_point end_;
};

// Reads errno, so it has to be called before anything else that may overwrite it.
DWORD LastSocketError()
{
    return WsaErrorFromErrno(errno);
}

// Waits for events on fd until the deadline: 0 when one came (or the socket
// has an error or hang-up to report), WSAETIMEDOUT when the time ran out.
DWORD WaitFor(int fd, short events, const Deadline& deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // The time left is worked out anew on each pass, so a wait interrupted by signals resumes
        // with the remainder and not the full limit.
        const int rc = ::poll(&p, 1, deadline.PollMs());
        if (rc > 0)
            return ERROR_SUCCESS;
        if (rc == 0)
            return WSAETIMEDOUT;
        if (errno != EINTR)
            return LastSocketError();
        if (deadline.Passed())
            return WSAETIMEDOUT;
    }
}

// WaitFor in slices of STOP_SLICE_MS with stop asked between them (at once
// without stop): WSAEINTR when it asked to stop.
DWORD WaitSliced(int fd, short events, const Deadline& deadline, const StopRequest& stop)
{
    if (!stop)
        return WaitFor(fd, events, deadline);
    for (;;) {
        // Asked before the first poll too, so a stop already requested ends the call without any
        // waiting.
        if (stop())
            return WSAEINTR;
        const int left = deadline.PollMs();
        // A negative value means no limit and still gets a full slice, since stop must be asked
        // regularly. With 250 ms in all, the slices come to about 100, 100 and 50.
        const DWORD slice = left < 0 || left > static_cast<int>(STOP_SLICE_MS) ? STOP_SLICE_MS
                                                                                : static_cast<DWORD>(left);
        const DWORD error = WaitFor(fd, events, Deadline(slice));
        // A time-out of one slice is not yet a time-out of the call; it is passed on only once the
        // overall deadline has gone by too. Readiness and real errors return at once.
        if (error != WSAETIMEDOUT || deadline.Passed())
            return error;
    }
}

// Changes only O_NONBLOCK and keeps the descriptor's other status flags; the second fcntl is
// skipped when the mode is already right.
DWORD SetBlocking(int fd, bool blocking)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return LastSocketError();
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) != 0)
        return LastSocketError();
    return ERROR_SUCCESS;
}

sockaddr* Sa(SocketAddress& a)
{
    return static_cast<sockaddr*>(a.Raw());
}
const sockaddr* Sa(const SocketAddress& a)
{
    return static_cast<const sockaddr*>(a.Raw());
}

bool IsMappedV4(const sockaddr_in6* a6)
{
    return IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr);
}

} // namespace

DWORD WSAStartup(WORD version_requested, WSADATA& data)
{
    const unsigned major = version_requested & 0xFF;
    const unsigned minor = version_requested >> 8;
    if (major == 0)
        return WSAVERNOTSUPPORTED;
    data.wHighVersion = MAKEWORD(2, 2);
    // The major version sits in the low byte: 0x0101 (1.1) is returned as asked, while 0x0302 is
    // 2.3 and is lowered to 2.2.
    data.wVersion = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : version_requested;
    data.szDescription = "Linux sockets";
    data.szSystemStatus = "Running";
    return ERROR_SUCCESS;
}

void WSACleanup()
{
}

// --- SocketAddress ----------------------------------------------------------

SocketAddress::SocketAddress()
{
    // Zeroing also clears fields that are not set later, such as the IPv6 flow label and scope.
    std::memset(storage_, 0, sizeof storage_);
    static_assert(sizeof(storage_) >= sizeof(sockaddr_storage));
}

bool SocketAddress::FromText(std::string_view numeric, std::uint16_t port, SocketAddress& out)
{
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string text(numeric);
    SocketAddress a;
    auto* a4 = static_cast<sockaddr_in*>(a.Raw());
    auto* a6 = static_cast<sockaddr_in6*>(a.Raw());
    if (::inet_pton(AF_INET, text.c_str(), &a4->sin_addr) == 1) {
        a4->sin_family = AF_INET;
        a4->sin_port = htons(port);
        a.length_ = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, text.c_str(), &a6->sin6_addr) == 1) {
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(port);
        a.length_ = sizeof(sockaddr_in6);
    } else {
        return false;
    }
    // Assigned only on success, so a failed parse leaves the caller's address as it was.
    out = a;
    return true;
}

// Any family other than IPv6, Unspecified included, gives the IPv4 wildcard.
SocketAddress SocketAddress::Any(AddressFamily family, std::uint16_t port)
{
    SocketAddress a;
    if (family == AddressFamily::IPv6) {
        auto* a6 = static_cast<sockaddr_in6*>(a.Raw());
        a6->sin6_family = AF_INET6;
        a6->sin6_addr = in6addr_any;
        a6->sin6_port = htons(port);
        a.length_ = sizeof(sockaddr_in6);
    } else {
        auto* a4 = static_cast<sockaddr_in*>(a.Raw());
        a4->sin_family = AF_INET;
        a4->sin_addr.s_addr = htonl(INADDR_ANY);
        a4->sin_port = htons(port);
        a.length_ = sizeof(sockaddr_in);
    }
    return a;
}

AddressFamily SocketAddress::Family() const
{
    // Length 0 marks an unset address. Code that fills Raw directly must also call SetRawLength,
    // or the family reads as Unspecified and the port and text come out as 0 and empty.
    if (length_ == 0)
        return AddressFamily::Unspecified;
    switch (Sa(*this)->sa_family) {
    case AF_INET:
        return AddressFamily::IPv4;
    case AF_INET6:
        return AddressFamily::IPv6;
    default:
        return AddressFamily::Unspecified;
    }
}

std::string SocketAddress::HostText() const
{
    char text[INET6_ADDRSTRLEN] = "";
    switch (Family()) {
    case AddressFamily::IPv4:
        ::inet_ntop(AF_INET, &static_cast<const sockaddr_in*>(Raw())->sin_addr, text, sizeof text);
        break;
    case AddressFamily::IPv6: {
        const auto* a6 = static_cast<const sockaddr_in6*>(Raw());
        if (IsMappedV4(a6))
            ::inet_ntop(AF_INET, a6->sin6_addr.s6_addr + 12, text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
        break;
    }
    default:
        break;
    }
    return text;
}

std::uint16_t SocketAddress::Port() const
{
    switch (Family()) {
    case AddressFamily::IPv4:
        return ntohs(static_cast<const sockaddr_in*>(Raw())->sin_port);
    case AddressFamily::IPv6:
        return ntohs(static_cast<const sockaddr_in6*>(Raw())->sin6_port);
    default:
        return 0;
    }
}

// Does nothing on an unset address, because the family decides where the port is stored.
void SocketAddress::SetPort(std::uint16_t port)
{
    switch (Family()) {
    case AddressFamily::IPv4:
        static_cast<sockaddr_in*>(Raw())->sin_port = htons(port);
        break;
    case AddressFamily::IPv6:
        static_cast<sockaddr_in6*>(Raw())->sin6_port = htons(port);
        break;
    default:
        break;
    }
}

std::string SocketAddress::AddressBytes() const
{
    switch (Family()) {
    case AddressFamily::IPv4: {
        const auto* a4 = static_cast<const sockaddr_in*>(Raw());
        return std::string(reinterpret_cast<const char*>(&a4->sin_addr), 4);
    }
    case AddressFamily::IPv6: {
        const auto* a6 = static_cast<const sockaddr_in6*>(Raw());
        const char* bytes = reinterpret_cast<const char*>(a6->sin6_addr.s6_addr);
        return IsMappedV4(a6) ? std::string(bytes + 12, 4) : std::string(bytes, 16);
    }
    default:
        return {};
    }
}

DWORD ResolveHost(const std::string& host, AddressFamily family, std::vector<SocketAddress>& out)
{
    out.clear();
    addrinfo hints{};
    hints.ai_family = family == AddressFamily::IPv4 ? AF_INET : family == AddressFamily::IPv6 ? AF_INET6 : AF_UNSPEC;
    // Naming one socket type keeps the resolver from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // No service is passed, so the results carry port 0 and the caller has to use SetPort before
    // connecting.
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        switch (rc) {
        case EAI_AGAIN:
            return WSATRY_AGAIN;
        case EAI_ADDRFAMILY:
        case EAI_NODATA:
            return WSANO_DATA;
        // Only for this code does errno hold the actual cause.
        case EAI_SYSTEM:
            return LastSocketError();
        default:
            return WSAHOST_NOT_FOUND;
        }
    }
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress a;
        std::memcpy(a.Raw(), ai->ai_addr, ai->ai_addrlen);
        a.SetRawLength(static_cast<unsigned>(ai->ai_addrlen));
        out.push_back(a);
    }
    ::freeaddrinfo(list);
    return out.empty() ? WSANO_DATA : ERROR_SUCCESS;
}

// --- Socket -------------------------------------------------------------------

Socket& Socket::operator=(Socket&& other) noexcept
{
    // Without this test a self-move would close the handle and lose it.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = INVALID_SOCKET;
    }
    return *this;
}

DWORD Socket::Create(AddressFamily family)
{
    Close();
    const int af = family == AddressFamily::IPv6 ? AF_INET6 : AF_INET;
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    const int fd = ::socket(af, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return LastSocketError();
    fd_ = fd;
    return ERROR_SUCCESS;
}

SOCKET Socket::Release()
{
    const SOCKET fd = fd_;
    fd_ = INVALID_SOCKET;
    return fd;
}

void Socket::Close()
{
    if (fd_ != INVALID_SOCKET) {
        ::close(fd_);
        // Forgetting the number stops a later Close, or the destructor, from closing an unrelated
        // descriptor that has since been given the same number.
        fd_ = INVALID_SOCKET;
    }
}

DWORD Socket::Connect(const SocketAddress& to, DWORD timeout_ms, const StopRequest& stop)
{
    if (!Valid())
        return WSAENOTSOCK;
    DWORD error = SetBlocking(fd_, false);
    if (error != ERROR_SUCCESS)
        return error;
    if (::connect(fd_, Sa(to), to.RawLength()) == 0)
        return SetBlocking(fd_, true);
    if (errno != EINPROGRESS) {
        // Saved before the mode is restored, since that fcntl call may change errno.
        error = LastSocketError();
        SetBlocking(fd_, true);
        return error;
    }
    const Deadline deadline(timeout_ms);
    error = WaitSliced(fd_, POLLOUT, deadline, stop);
    if (error == ERROR_SUCCESS) {
        // Poll reports the socket writable whether the connection succeeded or failed; SO_ERROR
        // tells which. A refused connection shows up here and not as a poll error.
        int so_error = 0;
        socklen_t len = sizeof so_error;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0)
            error = LastSocketError();
        else if (so_error != 0)
            error = WsaErrorFromErrno(so_error);
    }
    const DWORD restored = SetBlocking(fd_, true);
    // The connection's own error takes precedence; a failure to restore blocking mode is reported
    // only when connecting succeeded.
    return error != ERROR_SUCCESS ? error : restored;
}

DWORD Socket::Bind(const SocketAddress& at)
{
    if (!Valid())
        return WSAENOTSOCK;
    // Linux keeps a port whose connections are still closing from being
    // bound again unless asked; Windows does not. Another live listener on
    // the port still makes the bind fail.
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd_, Sa(at), at.RawLength()) != 0)
        return LastSocketError();
    return ERROR_SUCCESS;
}

DWORD Socket::Listen(int backlog)
{
    if (!Valid())
        return WSAENOTSOCK;
    if (::listen(fd_, backlog) != 0)
        return LastSocketError();
    return ERROR_SUCCESS;
}

long Socket::Receive(void* buffer, std::size_t size, DWORD timeout_ms, DWORD& error, bool peek,
                     const StopRequest& stop)
{
    error = ERROR_SUCCESS;
    if (!Valid()) {
        error = WSAENOTSOCK;
        return -1;
    }
    const Deadline deadline(timeout_ms);
    // MSG_DONTWAIT makes this one call non-blocking while the socket stays in blocking mode, so
    // the wait is left to WaitSliced and its deadline.
    const int flags = MSG_DONTWAIT | (peek ? MSG_PEEK : 0);
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, size, flags);
        // Data already queued is returned without asking stop or looking at the deadline.
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = LastSocketError();
            return -1;
        }
        if (timeout_ms == 0) {
            error = WSAEWOULDBLOCK;
            return -1;
        }
        // Success only means that recv is worth trying again. If it still finds nothing, the loop
        // waits on with what remains of the same deadline.
        error = WaitSliced(fd_, POLLIN, deadline, stop);
        if (error != ERROR_SUCCESS)
            return -1;
    }
}

DWORD Socket::SendAll(const void* data, std::size_t size, DWORD timeout_ms, std::size_t* sent,
                      const StopRequest& stop)
{
    std::size_t done = 0;
    DWORD error = Valid() ? ERROR_SUCCESS : WSAENOTSOCK;
    const Deadline deadline(timeout_ms);
    const char* bytes = static_cast<const char*>(data);
    while (error == ERROR_SUCCESS && done < size) {
        // The kernel may take only part of the data: if 3000 of 8000 bytes go out, the next pass
        // sends the remaining 5000 from offset 3000. MSG_NOSIGNAL turns a write to a closed
        // connection into an error instead of SIGPIPE.
        const ssize_t n = ::send(fd_, bytes + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            error = LastSocketError();
        else if (timeout_ms == 0)
            error = WSAEWOULDBLOCK;
        else
            error = WaitSliced(fd_, POLLOUT, deadline, stop);
    }
    // Filled in on failure as well, including 0 for an invalid socket, so the caller can tell how
    // much was handed to the kernel.
    if (sent)
        *sent = done;
    return error;
}

// Takes no stop callback, so with INFINITE it returns only when the socket has something to report
// or poll fails.
DWORD Socket::WaitReadable(DWORD timeout_ms)
{
    if (!Valid())
        return WSAENOTSOCK;
    return WaitFor(fd_, POLLIN, Deadline(timeout_ms));
}

DWORD Socket::WaitWritable(DWORD timeout_ms)
{
    if (!Valid())
        return WSAENOTSOCK;
    return WaitFor(fd_, POLLOUT, Deadline(timeout_ms));
}

DWORD Socket::Shutdown(int how)
{
    if (!Valid())
        return WSAENOTSOCK;
    // Any value other than SD_RECEIVE and SD_SEND shuts down both directions.
    const int sys = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(fd_, sys) != 0)
        return LastSocketError();
    return ERROR_SUCCESS;
}

// On with 0 seconds makes closing discard unsent data and reset the connection instead of ending
// it in order.
DWORD Socket::SetLinger(bool on, unsigned seconds)
{
    if (!Valid())
        return WSAENOTSOCK;
    linger l{};
    l.l_onoff = on ? 1 : 0;
    l.l_linger = static_cast<int>(seconds);
    if (::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0)
        return LastSocketError();
    return ERROR_SUCCESS;
}

DWORD Socket::GetMaxMessageSize(DWORD& size) const
{
    if (!Valid())
        return WSAENOTSOCK;
    // The type is asked of the system because a handle taken over through the constructor need not
    // be a stream socket.
    int type = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(fd_, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
        return LastSocketError();
    // A stream has no message size; a datagram at most what UDP carries.
    size = type == SOCK_STREAM ? 0xFFFFFFFFu : 65507u;
    return ERROR_SUCCESS;
}

DWORD Socket::LocalAddress(SocketAddress& out) const
{
    if (!Valid())
        return WSAENOTSOCK;
    SocketAddress a;
    // Carries the room available into the call and the address's real length out of it;
    // SetRawLength then makes the family readable.
    socklen_t len = sizeof(sockaddr_storage);
    if (::getsockname(fd_, Sa(a), &len) != 0)
        return LastSocketError();
    a.SetRawLength(len);
    out = a;
    return ERROR_SUCCESS;
}

// Fails when the socket is not connected, and out is then left untouched.
DWORD Socket::PeerAddress(SocketAddress& out) const
{
    if (!Valid())
        return WSAENOTSOCK;
    SocketAddress a;
    socklen_t len = sizeof(sockaddr_storage);
    if (::getpeername(fd_, Sa(a), &len) != 0)
        return LastSocketError();
    a.SetRawLength(len);
    out = a;
    return ERROR_SUCCESS;
}

} // namespace platform
