// TCP sockets over IPv4 and IPv6 in the terms of Winsock: failures carry
// the Windows socket error numbers (10060 time-out, 10061 refused, 11001
// host not found ...) that the programs log and return.
//
// Every step that waits on a peer takes a time limit in milliseconds: 0
// does not wait at all (a step that cannot complete at once fails with
// WSAEWOULDBLOCK, or WSAETIMEDOUT for a connect), INFINITE waits without
// limit, anything else waits at most that long and then fails with
// WSAETIMEDOUT. Sockets stay in blocking mode between the steps; the
// waiting is done here, never by the kernel's own time-outs, so that a
// step never blocks past its limit.
//
// Writing to a connection the peer has closed is an error of that send
// (WSAECONNRESET), never a signal that ends the program.
#pragma once

#include "platform/base/time.h"
#include "platform/base/winerror.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;

enum class AddressFamily {
    Unspecified, // name resolution: either
    IPv4,
    IPv6,
};

// shutdown's directions.
enum : int {
    SD_RECEIVE = 0,
    SD_SEND = 1,
    SD_BOTH = 2,
};

// What WSAStartup reports.
struct WSADATA {
    WORD wVersion = 0;     // the version in use: the one requested, at most 2.2
    WORD wHighVersion = 0; // the highest this layer offers: 2.2
    std::string szDescription;
    std::string szSystemStatus;
};

// WSAStartup: nothing needs starting on Linux; reports the version as
// Winsock does (low byte major, high byte minor). WSAVERNOTSUPPORTED (10092)
// for a requested major version of 0.
DWORD WSAStartup(WORD version_requested, WSADATA& data);
// WSACleanup: nothing to release; kept so callers read as they were written.
void WSACleanup();
constexpr WORD MAKEWORD(unsigned low, unsigned high)
{
    return static_cast<WORD>((low & 0xFF) | ((high & 0xFF) << 8));
}
enum : DWORD { WSAVERNOTSUPPORTED = 10092 };

// An IPv4 or IPv6 address with a port.
class SocketAddress {
public:
    SocketAddress();

    // A numeric address ("192.0.2.7", "::1"); false for anything else
    // (names are resolved by ResolveHost).
    static bool FromText(std::string_view numeric, std::uint16_t port, SocketAddress& out);
    // The wildcard address of a family (INADDR_ANY, in6addr_any).
    static SocketAddress Any(AddressFamily family, std::uint16_t port);

    AddressFamily Family() const;
    // The address in its usual text form: dotted for IPv4, RFC 5952 for
    // IPv6; an IPv4-mapped IPv6 address is shown dotted.
    std::string HostText() const;
    std::uint16_t Port() const;
    void SetPort(std::uint16_t port);
    // The address's bytes, network order: 4 for IPv4 (also for an
    // IPv4-mapped IPv6 address), 16 for IPv6; empty when unset.
    std::string AddressBytes() const;

    // For this layer: the system's sockaddr and its length.
    const void* Raw() const { return storage_; }
    void* Raw() { return storage_; }
    unsigned RawLength() const { return length_; }
    void SetRawLength(unsigned length) { length_ = length; }

private:
    alignas(8) unsigned char storage_[128];
    unsigned length_ = 0;
};

// getaddrinfo: the addresses of a host name or numeric address, in the
// resolver's order. WSAHOST_NOT_FOUND (11001) when the name is unknown,
// WSATRY_AGAIN (11002) when the resolver could not answer now, WSANO_DATA
// (11004) when the name has no address of the family.
DWORD ResolveHost(const std::string& host, AddressFamily family, std::vector<SocketAddress>& out);

// Asked between the slices of a wait on a peer that may last long
// (connecting, a TLS handshake, a receive or send that waits on the peer):
// true ends the wait at once with WSAEINTR, so that a thread or a program
// asked to stop is not held by a peer that never answers.
using StopRequest = std::function<bool()>;
inline constexpr DWORD STOP_SLICE_MS = 100;

// One socket, closed when the object goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(SOCKET handle) : fd_(handle) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = INVALID_SOCKET; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A TCP stream socket of the family (closing what the object held).
    DWORD Create(AddressFamily family);
    bool Valid() const { return fd_ != INVALID_SOCKET; }
    SOCKET Handle() const { return fd_; }
    // Gives the handle up without closing it.
    SOCKET Release();
    // closesocket; harmless when nothing is open.
    void Close();

    // Connects within the time limit: WSAETIMEDOUT when it ran out,
    // WSAECONNREFUSED, WSAENETUNREACH ... as the system reports. With stop,
    // the wait is cut into slices of STOP_SLICE_MS and stop is asked
    // between them: true ends it with WSAEINTR.
    DWORD Connect(const SocketAddress& to, DWORD timeout_ms, const StopRequest& stop = {});
    // Binds to a local address. Like a Windows socket, a listening socket
    // can be bound again at once to a port whose old connections still wait
    // out their closing time; a port that another socket listens on is
    // WSAEADDRINUSE.
    DWORD Bind(const SocketAddress& at);
    DWORD Listen(int backlog);

    // One receive of at most size bytes once data is there: the count, 0
    // when the peer has closed its side, -1 on failure (error holds the
    // Winsock number; WSAETIMEDOUT when the limit ran out). With peek the
    // data stays queued for the next receive. With stop, as Connect.
    long Receive(void* buffer, std::size_t size, DWORD timeout_ms, DWORD& error, bool peek = false,
                 const StopRequest& stop = {});
    // Sends all size bytes, waiting at most timeout_ms in all. 0, or the
    // Winsock error; sent tells how many bytes went out before it. With
    // stop, as Connect.
    DWORD SendAll(const void* data, std::size_t size, DWORD timeout_ms, std::size_t* sent = nullptr,
                  const StopRequest& stop = {});

    // Waits until a receive (or a send) would not block: 0, WSAETIMEDOUT,
    // or the socket's error.
    DWORD WaitReadable(DWORD timeout_ms);
    DWORD WaitWritable(DWORD timeout_ms);

    DWORD Shutdown(int how);
    // SO_LINGER: with on, closing waits up to seconds for unsent data.
    DWORD SetLinger(bool on, unsigned seconds);
    // SO_MAX_MSG_SIZE as Winsock reports it: no limit (0xFFFFFFFF) for a
    // stream socket.
    DWORD GetMaxMessageSize(DWORD& size) const;

    DWORD LocalAddress(SocketAddress& out) const;
    DWORD PeerAddress(SocketAddress& out) const;

private:
    SOCKET fd_ = INVALID_SOCKET;
};

} // namespace platform
