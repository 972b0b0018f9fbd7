// How the listener moves the bytes of one request on its connection: the
// connection being served with its limits, the reply forms the actions
// share (the 8-byte status reply; a header of status 0 and a length, then
// the data in pieces of the socket's message size, at most 8192 bytes),
// and the receives and sends they are made of. The actions' handlers use
// these; the dispatch (dispatch.h) reads a request and picks its handler.
//
// Every receive and send of a request waits at most the connection's time
// limit, and the request as a whole has a deadline: each step of it (the
// request's first bytes, a payload, a reply) may take the time limit and
// one more second for every kMinBytesPerSecond bytes it has moved, so a
// peer that trickles its bytes is cut off however it spaces them, while one
// that sends a long payload at any usable speed has the time it needs.
#pragma once

#include "platform/base/winerror.h"
#include "platform/net/acceptor.h"
#include "platform/net/socket.h"
#include "support/database/connections.h"
#include "support/environ/environ.h"
#include "support/net/spoolerframe.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The listener's own limits, read when the server opens (values of the
// settings base key besides the shared ones):
//   ListenAddress         the address the server binds (text; empty: every
//                         IPv4 address, port ListenPort)
//   ListenAllow           addresses and networks that may connect ("a.b.c.d",
//                         "a.b.c.0/24", IPv6 likewise; ";"-separated);
//                         empty: loopback and this machine's networks; an
//                         entry that is neither is left out with a log line
//   ListenMaxConnections  connections served at once (default 100)
//   ListenMaxPayload      the longest payload accepted, in bytes (default
//                         256 MiB)
// and the shared TcpTimeout: seconds each receive and send of a connection
// may wait (0: 60), also the longest a client's SQL query may run.
struct cLISTENLIMITS {
    std::string BindAddress;
    platform::PeerAllowList Allowed;
    std::size_t MaxConnections = 100;
    std::int64_t MaxPayload = 256LL * 1024 * 1024;
    platform::DWORD TimeoutMs = 60000;
};

// The slowest a step of a request may move its bytes on average, beyond
// the time limit that every step has anyway.
constexpr std::int64_t kMinBytesPerSecond = 1024;

// The listener's database connections, shared by its connection threads:
// the list is looked at and filled under Lock, and a connection is used
// under its own lock for the whole of a query. Closing is set when the
// program closes: no query starts after it, and CancelAll stops those that
// run.
struct cLISTENDATABASES {
    std::mutex Lock;
    cCONNECTIONS Connections;
    std::atomic<bool> Closing{false};

    // Stops the statement that runs on each connection (from any thread).
    void CancelAll();
};

// One connection being served.
class cCLIENT {
public:
    cCLIENT(platform::Socket& socket, std::shared_ptr<const cSETTINGS> settings, const cLISTENLIMITS& limits,
            cLISTENDATABASES* databases);

    platform::Socket& Sock;
    std::shared_ptr<const cSETTINGS> Settings; // one snapshot for the whole request
    const cLISTENLIMITS& Limits;
    cLISTENDATABASES* Databases;

    // Begins a step of the request (its first bytes, a payload, a reply):
    // its time runs from now.
    void StartStep();
    // The longest the next receive or send may wait: the time limit, or
    // less as the step's deadline nears; 0 once it has passed.
    platform::DWORD WaitLeft() const;

    // One receive of at most size bytes within the step's time: the count,
    // 0 when the peer closed, -1 on an error or when the time ran out
    // (error WSAETIMEDOUT). A peek leaves the bytes queued and counts none.
    long Receive(void* buffer, std::size_t size, platform::DWORD& error, bool peek = false);
    // Sends all bytes within the step's time: 0 or the socket error.
    platform::DWORD Send(const void* data, std::size_t size);

private:
    std::chrono::steady_clock::time_point step_start_;
    std::int64_t step_bytes_ = 0;
};

// The 8-byte status reply; a failed send is logged as "Failed to return
// socket answer, error <n>".
void SendStatusReply(cCLIENT& client, std::int32_t status);

// The piece size for payloads: the socket's message size, at most 8192; 0
// when it cannot be read.
platform::DWORD GetSocketMaxLen(cCLIENT& client);

// Receives and drops length bytes, 64 at a time; stops early when the peer
// closes or a receive fails.
void DiscardPayload(cCLIENT& client, std::int32_t length);

// The reply header (status 0, the data's length) and the data in pieces of
// the piece size. A failed send logs "Socket send error %d" and ends it;
// false then.
bool SendHeaderAndPieces(cCLIENT& client, const std::string& data, platform::DWORD piece);

// Sends bytes whole within the step's time: 0 or the socket error.
platform::DWORD SendBytes(cCLIENT& client, const void* data, std::size_t size);

// One receive of at most size bytes of a payload: the count, 0 when the
// peer closed, -1 on an error or time-out.
long ReceivePiece(cCLIENT& client, void* buffer, std::size_t size);

