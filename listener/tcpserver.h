// The listener's TCP server: one listening socket on the listen port, one
// accept thread for it, one thread per connection. Each connection carries
// one request (dispatch.h); then the server waits a second for the peer to
// take the reply, shuts its sending side down and closes.
//
// The server counts the connections it serves, so that closing it (before
// a settings reload, and at the end) waits until none is served. Every
// request has a deadline (framing.h), so no peer holds a reload up for
// longer than that; when the program closes, the connections still open
// are ended at once and the clients' queries that run are cancelled.
// Peers outside the allow-list are closed unanswered (and logged once a
// minute per address); a peer beyond the connection cap gets the status
// reply 3 and is closed.
#pragma once

#include "listener/dispatch.h"
#include "platform/net/acceptor.h"
#include "platform/proc/sync.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class cFORMTCP {
public:
    cFORMTCP() = default;
    ~cFORMTCP();
    cFORMTCP(const cFORMTCP&) = delete;
    cFORMTCP& operator=(const cFORMTCP&) = delete;

    // Opens the server on the port (with the limits of the settings base
    // key): true when it listens. "Opening TCP...", and each failed step
    // logged with its socket error.
    bool OpenTcp(int port);
    // Closes the server: no new connection is served, the call returns once
    // every connection has ended, then the listening socket is closed.
    // With end_connections (the program closes) the connections are ended
    // rather than waited for: their sockets are shut down and the queries
    // of their clients cancelled ("Ending %d open connections"). Harmless
    // when the server is closed.
    void CloseTcp(bool end_connections = false);

    // The database connections that the queries share (the main window's).
    cLISTENDATABASES* Databases = nullptr;

    // Connections being served now.
    std::int32_t Running();
    bool Stopped() const { return stop_.load(); }

    // Milliseconds a closing waits between looks at the running count.
    platform::DWORD CloseCheckMs = 500;

private:
    // One listening socket (an entry whose socket could not be made or
    // bound has none).
    struct Entry {
        platform::Socket Pending; // made and bound, not yet listening
        std::shared_ptr<platform::TcpAcceptor> Acceptor;
    };

    std::vector<Entry> CreateListenSockets(int port, const cLISTENLIMITS& limits);
    void AcceptLoop(std::shared_ptr<platform::TcpAcceptor> acceptor, std::shared_ptr<const cLISTENLIMITS> limits);
    void ServeConnection(platform::Socket socket, std::shared_ptr<platform::TcpAcceptor> acceptor,
                         std::shared_ptr<const cLISTENLIMITS> limits);
    // A refused peer is logged once per address and minute.
    void LogRefused(const std::string& address);
    // The sockets of the connections being served, so that a closing
    // program can end them.
    void Register(platform::Socket* socket);
    void Unregister(platform::Socket* socket);
    // Shuts every registered socket down, and those registered from now
    // on; the number of connections it ends: every one accepted and not
    // yet over, also one whose thread has yet to register it.
    std::size_t EndConnections();

    std::vector<Entry> sockets_;
    // Ended by CloseTcp, which stops their acceptors and joins them.
    std::vector<std::thread> accept_threads_;
    std::atomic<bool> stop_{true};
    platform::TCriticalSection lock_; // guards running_
    std::int32_t running_ = 0;
    std::mutex refused_lock_;
    std::map<std::string, std::chrono::steady_clock::time_point> refused_;
    std::mutex open_lock_; // guards open_ and ending_
    std::set<platform::Socket*> open_;
    bool ending_ = false;
};

// The listener's limits from the settings base key (see cLISTENLIMITS);
// values that cannot be read keep their defaults. An allow-list entry that
// is no address or network is logged and left out; the others hold. When
// none is left, only loopback and this machine's networks may connect.
cLISTENLIMITS ReadListenLimits(const cSETTINGS& settings);
