// The server side of TCP: which peers a server lets in, and the loop that
// takes their connections.
//
// A server accepts connections only from the addresses and networks of its
// allow-list; by default that is loopback and the networks of this
// machine's own adapters. It serves at most a set number of connections at
// once: a connection beyond that is handed to the server as "busy", so
// that it can answer and close it without serving it. Stop wakes every
// thread that waits for a connection, from any thread.
#pragma once

#include "platform/net/socket.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Addresses and networks that may connect.
class PeerAllowList {
public:
    // An empty list refuses everybody.
    PeerAllowList() = default;

    // Loopback (127.0.0.0/8, ::1) and every network that an adapter of this
    // machine has an address in, with that address's prefix.
    static PeerAllowList LocalNetworks();

    // Adds the entries of a text: addresses ("192.0.2.7", "::1") and
    // networks ("192.0.2.0/24", "fd00::/8") separated by ";", "," or blanks.
    // False, with the first entry that is neither in bad_entry and nothing
    // added, when the text holds one.
    bool Parse(std::string_view text, std::string* bad_entry = nullptr);
    // Adds every entry of such a text that is an address or a network; the
    // entries that are neither, in order (nothing is added for them).
    std::vector<std::string> AddEntries(std::string_view text);
    // Adds one network: address bytes (4 or 16, network order) and the
    // count of leading bits that must match.
    void AddNetwork(const std::string& address_bytes, unsigned prefix_bits);

    // True when the peer's address lies in one of the networks; an
    // IPv4-mapped IPv6 peer is judged by its IPv4 address.
    bool Allows(const SocketAddress& peer) const;
    bool Empty() const { return networks_.empty(); }

private:
    struct Network {
        std::string bytes;
        unsigned prefix = 0;
    };
    // The entries of a text: the good ones into found, the others into
    // bad; true when there was none of those.
    static bool ReadEntries(std::string_view text, std::vector<Network>& found, std::vector<std::string>& bad);
    std::vector<Network> networks_;
};

// Takes the connections of one listening socket.
class TcpAcceptor {
public:
    enum class Result {
        Accepted, // a peer of the allow-list; counted until EndConnection
        Busy,     // an allowed peer while max_connections are served: the
                  // caller answers it and closes it; not counted
        Refused,  // a peer outside the allow-list; already closed
        Stopped,  // Stop was called, or the listening socket failed
    };

    // listening: bound and listening. max_connections 0: no cap.
    TcpAcceptor(Socket listening, PeerAllowList allowed, std::size_t max_connections);
    ~TcpAcceptor();
    TcpAcceptor(const TcpAcceptor&) = delete;
    TcpAcceptor& operator=(const TcpAcceptor&) = delete;

    // Waits for the next connection. client and peer are set for Accepted
    // and Busy; peer also for Refused.
    Result Next(Socket& client, SocketAddress& peer);
    // The end of an Accepted connection: frees its place under the cap.
    void EndConnection();
    // Connections accepted and not yet ended.
    std::size_t Active() const { return active_.load(); }

    // Wakes every Next, now and later, with Stopped, and closes the
    // listening socket. Harmless when called again.
    void Stop();
    bool Stopped() const { return stopped_.load(); }

private:
    Socket listening_;
    PeerAllowList allowed_;
    std::size_t max_connections_;
    std::atomic<std::size_t> active_{0};
    std::atomic<bool> stopped_{false};
    std::mutex close_lock_;
    int wake_fd_ = -1; // an eventfd that Stop makes readable
};

} // namespace platform
