// The client side of the spooler protocol: one request per connection.
//
// Request: a 64-byte header of big-endian 32-bit numbers (command, payload
// length, then the string id at offset 8 in 44 bytes, NUL-padded, then the
// caller's time limit, station id and request id at offsets 52, 56, 60),
// followed by the payload in pieces of 2048 bytes. Reply: an 8-byte header
// (status; the length of the data that follows when the status is 0) and
// the data. Every failure is logged to the client's day log and returned
// as one of the result codes of ztaxapi.h.
#pragma once

#include "platform/net/socket.h"

#include <cstdint>
#include <string>

namespace ztax {

// The command numbers that select a payload of their own.
enum : std::int32_t {
    CMD_ISSUE_Z = 12,
    CMD_13 = 13,
    CMD_QRCODE = 30,
    CMD_QUERY_ALL = 11,
    CMD_QUERY_SEIRA = 14,
    CMD_QUERY_VERSION = 4096,
    CMD_NO_PAYLOAD_1 = 8000,
    CMD_NO_PAYLOAD_2 = 8002,
};

constexpr int kDefaultPort = 20100;
constexpr int kPieceSize = 2048;
constexpr std::size_t kHostTextLimit = 256;

// The arguments of one request, as _maicomm4 takes them.
struct Request {
    std::int32_t stationId = 0;
    std::int32_t requestId = 0;
    const char* stringId = nullptr;
    const char* host = nullptr;
    const char* data = nullptr;
    std::int32_t inlen = 0;
    char* out = nullptr;
    std::int32_t* outlen = nullptr;
    std::int32_t timeout = 0;
    std::int32_t ex_command = 0;
    // With inlen 0, may data name a file whose bytes are the payload? Only
    // the full forms say so; the document forms send no payload then.
    bool payload_file_allowed = true;
};

// Runs one request: connect, send, read the reply, close. The result code.
std::int32_t RunRequest(const Request& request);

// Starts the sockets once per process; true when started now or before.
bool StartSockets();
// Ends them when the library is unloaded (only when it started them).
void StopSockets();

// Cuts "host[:port]" at its first ":": the host into host, and the leading
// digits after the ":" into port as a 16-bit number (none gives 0); port
// stays as it was without a ":". False for a text of 256 characters or
// more.
bool SplitHostPort(const char* text, std::string& host, int& port);

// The command written at offset 0 for the caller's ex_command.
std::int32_t CommandOf(std::int32_t ex_command);

// Connects a TCP (IPv4) socket to host and port within wait_ms: 0, or -2
// (no socket), -3 (unknown host), 200000 + the socket error.
std::int32_t ConnectSpooler(const std::string& host, std::uint16_t port, platform::DWORD wait_ms,
                            platform::Socket& socket);

// One send of length bytes: the count sent (fewer only when the peer or the
// time limit broke it off), -1 on a socket error, -2 when the socket did
// not become writable within wait_ms.
int x_send(platform::Socket& socket, const void* data, int length, platform::DWORD wait_ms, int timeout);
// One receive of at most size bytes: the count, 0 when the peer closed, -1
// on a socket error, -2 when nothing came within wait_ms. timeout is the
// caller's value, which picks the log texts.
int x_recv(platform::Socket& socket, void* buffer, int size, platform::DWORD wait_ms, int timeout);

} // namespace ztax
