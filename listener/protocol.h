// The listener's wire protocol: one request per TCP connection, read,
// recognised, dispatched to its action and answered at most once.
//
// A request is a 64-byte header (action, payload length, a text of up to
// 44 characters, and three numbers the listener does not read; big-endian
// 32-bit numbers) followed by its payload, or a price checker's line
// "BARCODE <code>" ended by CR or LF, or an HTTP GET request. The common
// reply is the 8-byte status reply (status, 0); the actions that answer
// with data send a header (status 0, length) and the data in pieces of the
// socket's message size, at most 8192 bytes.
//
// Every receive and send on a connection waits at most the connection's
// time limit; a payload announced longer than the configured maximum is
// refused before any of it is read.
#pragma once

#include "platform/base/memstream.h"
#include "platform/net/acceptor.h"
#include "platform/net/socket.h"
#include "support/database/connections.h"
#include "support/environ/environ.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The listener's own limits, read when the server opens (values of the
// settings base key besides the shared ones):
//   ListenAddress         the address the server binds (text; empty: every
//                         IPv4 address, port ListenPort)
//   ListenAllow           addresses and networks that may connect ("a.b.c.d",
//                         "a.b.c.0/24", IPv6 likewise; ";"-separated);
//                         empty: loopback and this machine's networks
//   ListenMaxConnections  connections served at once (default 100)
//   ListenMaxPayload      the longest payload accepted, in bytes (default
//                         256 MiB)
// and the shared TcpTimeout: seconds each receive and send of a connection
// may wait (0: 60).
struct cLISTENLIMITS {
    std::string BindAddress;
    platform::PeerAllowList Allowed;
    std::size_t MaxConnections = 100;
    std::int64_t MaxPayload = 256LL * 1024 * 1024;
    platform::DWORD TimeoutMs = 60000;
};

// The listener's database connections, shared by its connection threads:
// the list is looked at and filled under Lock, and a connection is used
// under its own lock for the whole of a query.
struct cLISTENDATABASES {
    std::mutex Lock;
    cCONNECTIONS Connections;
};

// Action codes of the fixed header.
enum : std::int32_t {
    ACTION_JOB = 0,
    ACTION_JOB_2 = 2,
    ACTION_JOB_3 = 3,
    ACTION_JOB_4 = 4,
    ACTION_JOB_NOTE = 1024,
    ACTION_FILE_TIME = 1040,
    ACTION_FILE_CONTENT = 1041,
    ACTION_VERSION = 2047,
    ACTION_DATABASES = 2048,
    ACTION_NEXT_NUMBER = 4096,
    ACTION_STORE_DBT = 4097,
    ACTION_STORE_DBI = 4098,
    ACTION_STORE_IMG = 4099,
    ACTION_ALIAS_LIST = 8000,
    ACTION_SQL_QUERY = 8001,
    ACTION_DEFINITIONS = 8002,
    ACTION_PRICE_CHECK = 9001,
    ACTION_HTTP = 9002,
};

// One connection being served.
struct cCLIENT {
    cCLIENT(platform::Socket& socket, std::shared_ptr<const cSETTINGS> settings, const cLISTENLIMITS& limits,
            cLISTENDATABASES* databases)
        : Sock(socket), Settings(std::move(settings)), Limits(limits), Databases(databases)
    {
    }
    platform::Socket& Sock;
    std::shared_ptr<const cSETTINGS> Settings; // one snapshot for the whole request
    const cLISTENLIMITS& Limits;
    cLISTENDATABASES* Databases;
};

// What read_mesg found.
struct cREQUEST {
    std::int32_t action = -1;   // -1 until a request is recognised
    std::int32_t length = 0;    // the header's payload length
    std::string text;           // the header's text (action argument)
    std::string barcode;        // the price checker's line
    platform::TMemoryStream http; // the HTTP request as it arrived
    std::string reply;          // the price check's reply text
};

// What the first bytes of a connection make so far (at most the 64 of a
// header): a price checker's line once its CR or LF has come, an HTTP GET
// request, or neither yet.
enum class cREQUESTSTART { Undecided, PriceCheck, Http };
// Recognises the bytes received so far, read as a text up to a NUL. For a
// price check, line is the text before its first CR (else its first LF).
cREQUESTSTART RecognizeRequestStart(std::string_view received, std::string& line);

// The numbers and the text of a whole 64-byte header (header holds at
// least 64 bytes): the action, the
// payload length and the text, which runs to its NUL, at most to the end
// of the header.
void ReadRequestHeader(std::string_view header, cREQUEST& request);

// The text of a 1024 request cut at colons (runs of colons count as one,
// leading ones are skipped): the definition, then the note.
std::vector<std::string> ColonParts(const std::string& text);

// Reads and recognises the request, runs the actions that receive data
// (uploads, the price check) and returns their status; 0 for the actions
// that answer by themselves; 1 for an incomplete request; 7 for an unknown
// action.
std::int32_t read_mesg(cCLIENT& client, cREQUEST& request);

// read_mesg, then the answer the dispatch table gives for the action.
// Returns the action (-1 when none was recognised).
std::int32_t ServeRequest(cCLIENT& client);

// The 8-byte status reply.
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

// Sends bytes whole within the time limit: 0 or the socket error.
platform::DWORD SendBytes(cCLIENT& client, const void* data, std::size_t size);

// One receive of at most size bytes of a payload: the count, 0 when the
// peer closed, -1 on an error or time-out.
long ReceivePiece(cCLIENT& client, void* buffer, std::size_t size);

// A 32-bit big-endian number.
std::string BigEndian32(std::int32_t value);
