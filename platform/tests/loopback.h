// Loopback sockets for tests and benchmarks that play a peer of the system
// or need a port that nobody serves.
#pragma once

#include "platform/net/socket.h"

#include <cstdint>
#include <vector>

// A loopback port that was free a moment ago: the kernel handed it to a
// socket that is closed again, so nothing listens on it now. 0 when no
// port could be had.
inline std::uint16_t FreeLoopbackPort()
{
    platform::Socket s;
    platform::SocketAddress at, bound;
    platform::SocketAddress::FromText("127.0.0.1", 0, at);
    if (s.Create(platform::AddressFamily::IPv4) != 0 || s.Bind(at) != 0 || s.LocalAddress(bound) != 0)
        return 0;
    return bound.Port();
}

// Makes listening a socket that listens on a free loopback port with the
// backlog given, its address in bound; false when a step failed.
inline bool ListenOnLoopback(platform::Socket& listening, platform::SocketAddress& bound, int backlog = 5)
{
    platform::SocketAddress at;
    platform::SocketAddress::FromText("127.0.0.1", 0, at);
    return listening.Create(platform::AddressFamily::IPv4) == 0 && listening.Bind(at) == 0 &&
           listening.Listen(backlog) == 0 && listening.LocalAddress(bound) == 0;
}

// A loopback peer that never answers a connection attempt, as a host that
// drops them does: a listener whose queue of connections waiting to be
// accepted is full (backlog 0, never accepting), so the kernel drops each
// new handshake. Address() is where to connect; Ready() tells whether the
// queue could be filled.
class SilentLoopbackPeer {
public:
    SilentLoopbackPeer()
    {
        if (!ListenOnLoopback(listening_, bound_, 0))
            return;
        // Each connect that completes takes a place in the queue; the
        // first that cannot complete within the limit shows it is full.
        for (int i = 0; i < 8 && !ready_; ++i) {
            platform::Socket s;
            if (s.Create(platform::AddressFamily::IPv4) != 0)
                return;
            ready_ = s.Connect(bound_, 300) == platform::WSAETIMEDOUT;
            queued_.push_back(std::move(s));
        }
    }
    bool Ready() const { return ready_; }
    const platform::SocketAddress& Address() const { return bound_; }

private:
    platform::Socket listening_;
    platform::SocketAddress bound_;
    std::vector<platform::Socket> queued_;
    bool ready_ = false;
};
