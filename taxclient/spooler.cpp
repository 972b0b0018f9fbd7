/*
 * Carries one request to a spooler over a fresh TCP connection and reduces the outcome to a single
 * result code. RunRequest drives it: it starts the sockets, splits the host text, reads the
 * settings, connects and hands the socket to swin_spooler, which picks the payload source, sends
 * header and payload, and leaves the answer to get_z_reply. Traffic passes through x_send and
 * x_recv, which apply the wait limit to a single call, so a long exchange may last many times that
 * limit. The sockets' started flag is shared by all requests of the process.
 */
#include "taxclient/spooler.h"

#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/proc/sync.h"
#include "support/net/spoolerframe.h"
#include "taxclient/clientlog.h"
#include "taxclient/ztaxapi.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace ztax {

namespace {

// Held across the flag test and the startup or cleanup call, so two first requests on different
// threads cannot both start the sockets.
std::mutex sockets_lock;
bool sockets_started = false;

// The caller's time limit in seconds as a wait in milliseconds: no limit
// from the caller still waits no longer than the configured maximum.
platform::DWORD WaitMs(std::int32_t timeout, const ClientSettings& settings)
{
    // Zero and negative limits both take MaxWaitSeconds; a positive limit is used as given.
    const std::uint32_t seconds = timeout > 0 ? static_cast<std::uint32_t>(timeout) : settings.MaxWaitSeconds;
    // The product must fit 32 bits: 4294966 s gives 4294966000 ms, while 4294967 s or more is held
    // at 0xFFFFFFFE, one below the value Windows uses for an endless wait.
    return seconds >= 0xFFFFFFFFu / 1000u ? 0xFFFFFFFEu : seconds * 1000u;
}

// A text in Request::data that selects a command; length is the payload length announced in the
// header for it, 1 where the body is a single 'X'.
struct Keyword {
    const char* text;
    std::int32_t command;
    std::int32_t length;
};
constexpr Keyword kKeywords[] = {
    {"ISSUE_Z", CMD_ISSUE_Z, 1},
    {"QRCODE", CMD_QRCODE, 1},
    {"QUERY_ALL", CMD_QUERY_ALL, 0},
    {"QUERY_SEIRA", CMD_QUERY_SEIRA, 0},
    {"QUERY_VERSION", CMD_QUERY_VERSION, 0},
};

// The whole text must match, case included. Null means no keyword, and the caller then goes on to
// its other payload sources.
const Keyword* FindKeyword(const char* data)
{
    if (!data)
        return nullptr;
    for (const Keyword& k : kKeywords)
        if (std::strcmp(data, k.text) == 0)
            return &k;
    return nullptr;
}

// For these commands the send loop in swin_spooler writes one byte 'X' and stops, without reading
// file or memory.
bool SendsX(std::int32_t command)
{
    return command == CMD_ISSUE_Z || command == CMD_13 || command == CMD_QRCODE;
}

// The capture of one request: its payload (or, without a length, the
// payload text itself) and its description line.
void CaptureRequest(const platform::Socket& socket, const Request& r, const char* sent_id, std::int32_t bufsize)
{
    platform::FileHandle bin, txt;
    // A capture that cannot be opened is skipped; the request itself still goes out.
    if (!OpenCaptureFiles(bin, txt))
        return;
    // With a length, data may contain zero bytes and is written by count; without one it is read
    // up to its NUL. A request that names a payload file therefore captures the name, not the
    // contents.
    if (r.inlen > 0 && r.data)
        bin.Write(r.data, static_cast<std::size_t>(r.inlen));
    else if (r.data)
        bin.Write(r.data, std::strlen(r.data));
    bin.Close();
    char line[512];
    // A long string id cuts the line at 511 characters instead of overrunning the buffer.
    std::snprintf(line, sizeof line,
                  "sd=%d stationId=%d requestId=%d stringId=%s inlen=%d bufsize=%d timeout=%d ex_command=%d",
                  socket.Handle(), r.stationId, r.requestId, sent_id, r.inlen, bufsize, r.timeout, r.ex_command);
    txt.Write(line, std::strlen(line));
}

// Reads the reply: header, then the data into the buffer or the file.
std::int32_t get_z_reply(platform::Socket& socket, char* out, std::int32_t* outlen, std::int32_t timeout,
                         const ClientSettings& settings)
{
    static const char* const me = "get_z_reply";
    const platform::DWORD wait = WaitMs(timeout, settings);
    // The caller's capacity is kept here because *outlen is overwritten with the reply length
    // below. Zero means that out holds a file name, not a buffer.
    const std::int32_t size = *outlen;

    // The header may come in pieces: it is read until all 8 bytes are here.
    char header[8];
    int have = 0;
    while (have < 8) {
        // Only the missing header bytes are requested, so no reply data is swallowed: after 3
        // bytes the next call asks for 5.
        const int got = x_recv(socket, header + have, 8 - have, wait, timeout);
        if (got <= 0) {
            ClientLogF("%s.x_recv() ret=%d", me, got);
            return ZTAX_ERR_HEADER;
        }
        have += got;
    }
    const std::int32_t status = ReadBigEndian32(header);
    // A non-zero status becomes the result of the whole request; the length field is not looked at
    // and *outlen keeps the caller's value.
    if (status != 0) {
        ClientLogF("%s.ntohl() ret=%d", me, status);
        return status;
    }
    // Once known not to be negative, the length is stored in *outlen before the size checks, so a
    // caller refused with ZTAX_ERR_TOO_LONG still learns how much room is needed.
    const std::int32_t length = ReadBigEndian32(header + 4);
    if (length < 0) {
        ClientLogF("%s: invalid reply length %d", me, length);
        return ZTAX_ERR_HEADER;
    }
    *outlen = length;

    platform::FileHandle file;
    // The limit is tested before the file is opened, because CREATE_ALWAYS would already have
    // emptied an existing file of that name.
    if (size == 0) {
        // A reply file holds at most the configured reply length.
        if (static_cast<std::uint32_t>(length) > settings.MaxReplyLength) {
            ClientLogF("%s: needs %d bytes, available %u", me, length, settings.MaxReplyLength);
            return ZTAX_ERR_TOO_LONG;
        }
        const std::string name = out ? out : "";
        const platform::DWORD error =
            file.Open(name, platform::GENERIC_WRITE, platform::FILE_SHARE_READ, platform::CREATE_ALWAYS);
        if (error != platform::ERROR_SUCCESS) {
            ClientLogF("%s.CreateFile() error %u for %s", me, error, name.c_str());
            return ZTAX_ERR_CREATE;
        }
    } else if (length > size) {
        ClientLogF("%s: needs %d bytes, available %d", me, length, size);
        return ZTAX_ERR_TOO_LONG;
    }

    std::vector<char> piece(kPieceSize);
    std::int32_t remaining = length;
    std::int32_t done = 0;
    while (remaining > 0) {
        // Asking for no more than remaining keeps the copy within the length checked above: 5000
        // bytes take at least three calls, and the last may ask for only 904 when the pieces come
        // full.
        const int got = x_recv(socket, piece.data(), remaining < kPieceSize ? remaining : kPieceSize, wait, timeout);
        // Close, error and timeout all end in the missing-bytes check below; what has arrived so
        // far stays in the buffer or file.
        if (got <= 0)
            break;
        if (file.IsOpen()) {
            const platform::DWORD error = file.Write(piece.data(), static_cast<std::size_t>(got));
            if (error != platform::ERROR_SUCCESS) {
                ClientLogF("%s.WriteFile() error %u", me, error);
                return ZTAX_ERR_WRITE;
            }
        } else {
            std::memcpy(out + done, piece.data(), static_cast<std::size_t>(got));
        }
        done += got;
        remaining -= got;
    }
    if (remaining > 0) {
        ClientLogF("%s missing bytes: %d", me, remaining);
        return ZTAX_ERR_SHORT;
    }
    return ZTAX_OK;
}

// The exchange on a connected socket.
std::int32_t swin_spooler(platform::Socket& socket, const Request& r, const char* sent_id, std::int32_t* outlen,
                          bool send_only, const ClientSettings& settings)
{
    static const char* const me = "swin_spooler";
    const platform::DWORD wait = WaitMs(r.timeout, settings);

    // Captured before any byte goes to the network.
    if (settings.NeedCapture)
        CaptureRequest(socket, r, sent_id, *outlen);

    // The payload source is chosen in a fixed order: memory when inlen is positive, then a
    // keyword, then no payload, and last a file named by data. A keyword is thus never taken for a
    // file name.
    std::int32_t command = CommandOf(r.ex_command);
    std::int32_t length = 0;
    const char* memory = nullptr;
    platform::FileHandle file;
    if (r.inlen > 0) {
        memory = r.data;
        length = r.inlen;
    } else if (const Keyword* k = FindKeyword(r.data)) {
        // The keyword overrides ex_command: "QRCODE" sends command 30 with length 1 whatever the
        // caller passed there.
        command = k->command;
        length = k->length;
    } else if (command == CMD_NO_PAYLOAD_1 || command == CMD_NO_PAYLOAD_2 || !r.payload_file_allowed) {
        length = 0;
    } else {
        const std::string name = r.data ? r.data : "";
        platform::FileInfo info;
        // An empty name, a missing file and a folder give the same result, before anything is
        // sent.
        if (name.empty() || platform::GetFileAttributesEx(name, info) != platform::ERROR_SUCCESS || info.IsFolder())
            return ZTAX_ERR_NO_FILE;
        // The header's length field is a signed 32-bit number, so a larger file cannot be
        // announced.
        if (info.Size > 0x7FFFFFFFu ||
            file.Open(name, platform::GENERIC_READ, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                      platform::OPEN_EXISTING, platform::FILE_FLAG_SEQUENTIAL_SCAN) != platform::ERROR_SUCCESS)
            return ZTAX_ERR_OPEN_FILE;
        length = static_cast<std::int32_t>(info.Size);
    }

    const std::string header = SpoolerRequestHeader(command, length, sent_id, r.timeout, r.stationId, r.requestId);
    const int head_sent = x_send(socket, header.data(), 64, wait, r.timeout);
    // The test also covers the negative results of x_send. No payload may follow an incomplete
    // header, since the peer finds the payload by its offset.
    if (head_sent != 64) {
        ClientLogF("%s.x_send() got %d instead of %d", me, head_sent, 64);
        return ZTAX_ERR_SEND;
    }

    std::int32_t sent = 0;
    std::vector<char> piece(kPieceSize);
    // A piece shorter than 2048 bytes is the last: 5000 bytes go as 2048, 2048 and 904. With 4096
    // bytes both pieces are full, and the third pass ends on size 0.
    for (;;) {
        int size = 0;
        if (SendsX(command)) {
            piece[0] = 'X';
            size = 1;
        } else if (file.IsOpen()) {
            // Never more than announced, should the file grow meanwhile.
            const std::int32_t want = length - sent < kPieceSize ? length - sent : kPieceSize;
            std::size_t got = 0;
            // A read error is treated like the end of the file; the comparison of sent with length
            // after the loop reports the shortfall.
            if (want > 0 && file.Read(piece.data(), static_cast<std::size_t>(want), &got) != platform::ERROR_SUCCESS)
                got = 0;
            size = static_cast<int>(got);
        } else if (memory) {
            const std::int32_t want = length - sent < kPieceSize ? length - sent : kPieceSize;
            std::memcpy(piece.data(), memory + sent, static_cast<std::size_t>(want));
            size = want;
        }
        if (size == 0)
            break;
        const int n = x_send(socket, piece.data(), size, wait, r.timeout);
        if (n < 0) {
            ClientLogF("%s.x_send() returned %d", me, n);
            return ZTAX_ERR_SEND;
        }
        if (n < size) {
            ClientLogF("%s.x_send() sent %d instead of %d", me, n, size);
            return ZTAX_ERR_SEND;
        }
        sent += n;
        if (SendsX(command) || size < kPieceSize)
            break;
    }
    file.Close();
    // Catches a file that shrank or failed after its size was announced; the peer would otherwise
    // be left waiting for the rest.
    if (sent < length) {
        ClientLogF("%s sent %d bytes instead of %d", me, sent, length);
        return ZTAX_ERR_SEND;
    }
    if (send_only) {
        ClientLogF("%s: force_break", me);
        return ZTAX_SENT_NO_REPLY;
    }
    return get_z_reply(socket, r.out, outlen, r.timeout, settings);
}

} // namespace

bool StartSockets()
{
    std::lock_guard<std::mutex> hold(sockets_lock);
    if (sockets_started)
        return true;
    platform::WSADATA data;
    if (platform::WSAStartup(platform::MAKEWORD(2, 2), data) != platform::ERROR_SUCCESS)
        return false;
    // Set only after success, so a failed start is tried again by the next request.
    sockets_started = true;
    if (Verbose())
        ClientLogF("Got sockets version %d.%d, high=%d.%d, %s (%s)", data.wVersion & 0xFF, data.wVersion >> 8,
                   data.wHighVersion & 0xFF, data.wHighVersion >> 8, data.szDescription.c_str(),
                   data.szSystemStatus.c_str());
    return true;
}

void StopSockets()
{
    std::lock_guard<std::mutex> hold(sockets_lock);
    // Without a successful start there is nothing to balance, and clearing the flag lets a later
    // StartSockets begin anew.
    if (sockets_started) {
        platform::WSACleanup();
        sockets_started = false;
    }
}

bool SplitHostPort(const char* text, std::string& host, int& port)
{
    if (!text)
        return false;
    const std::size_t length = std::strlen(text);
    if (length >= kHostTextLimit)
        return false;
    const char* colon = std::strchr(text, ':');
    if (!colon) {
        host.assign(text, length);
        return true;
    }
    host.assign(text, static_cast<std::size_t>(colon - text));
    // Leading digits only, as the callers have always written it; the
    // number is used as a 16-bit port.
    unsigned value = 0;
    // Overflow of value is harmless to the result, because unsigned arithmetic wraps at a multiple
    // of 65536 and the low 16 bits stay right: "70000" gives 4464.
    for (const char* p = colon + 1; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<unsigned>(*p - '0');
    port = static_cast<int>(value & 0xFFFF);
    return true;
}

std::int32_t CommandOf(std::int32_t ex_command)
{
    // The caller's numbers are shifted at the low end: 1 becomes 2 and 2 becomes 3, while 3 and
    // above pass unchanged and zero or negative values give 0.
    if (ex_command == 1)
        return 2;
    if (ex_command == 2)
        return 3;
    return ex_command > 2 ? ex_command : 0;
}

std::int32_t ConnectSpooler(const std::string& host, std::uint16_t port, platform::DWORD wait_ms,
                            platform::Socket& socket)
{
    platform::DWORD error = socket.Create(platform::AddressFamily::IPv4);
    if (error != platform::ERROR_SUCCESS) {
        ClientLogF("socket() error %u", error);
        return ZTAX_ERR_SOCKET;
    }
    std::vector<platform::SocketAddress> addresses;
    error = platform::ResolveHost(host, platform::AddressFamily::IPv4, addresses);
    if (error != platform::ERROR_SUCCESS) {
        ClientLogF("gethostbyname() error %u", error);
        socket.Close();
        return ZTAX_ERR_HOST;
    }
    // Only the first resolved address is tried; the others are not a fallback.
    platform::SocketAddress to = addresses.front();
    to.SetPort(port);
    error = socket.Connect(to, wait_ms);
    if (error != platform::ERROR_SUCCESS) {
        ClientLogF("connect(to %s, port %d) error %u", host.c_str(), port, error);
        socket.Close();
        // The socket error stays readable in the result: a refused connection, error 10061, is
        // returned as 210061.
        return ZTAX_CONNECT_ERROR + static_cast<std::int32_t>(error);
    }
    return ZTAX_OK;
}

int x_send(platform::Socket& socket, const void* data, int length, platform::DWORD wait_ms, int timeout)
{
    (void)timeout;
    // A peer that has gone shows as an error on a look at its incoming
    // data; data waiting there, or its orderly close, are no error.
    char probe;
    platform::DWORD error = platform::ERROR_SUCCESS;
    // The last argument makes this a peek, so a reply byte already waiting stays in place for
    // x_recv. WSAEWOULDBLOCK merely means that nothing has come yet.
    if (socket.Receive(&probe, 1, 0, error, true) < 0 && error != platform::WSAEWOULDBLOCK) {
        ClientLogF("x_send.recv() error %u", error);
        return -1;
    }
    if (socket.WaitWritable(wait_ms) != platform::ERROR_SUCCESS) {
        ClientLog("x_send.select() timeout");
        return -2;
    }
    std::size_t sent = 0;
    error = socket.SendAll(data, static_cast<std::size_t>(length), wait_ms, &sent);
    // A partly sent block is returned as its count, not as an error, so callers must compare the
    // result with length.
    if (error == platform::ERROR_SUCCESS || sent > 0)
        return static_cast<int>(sent);
    if (error == platform::WSAETIMEDOUT) {
        ClientLog("x_send.select() timeout");
        return -2;
    }
    // The return value has no room for the socket error, so it is left as the thread's last error.
    platform::SetLastError(error);
    return -1;
}

int x_recv(platform::Socket& socket, void* buffer, int size, platform::DWORD wait_ms, int timeout)
{
    // Waiting first separates silence, -2, from a peer that closed, 0. A failed wait of another
    // kind is also reported as -2.
    if (socket.WaitReadable(wait_ms) != platform::ERROR_SUCCESS) {
        ClientLog("x_recv.select() timeout");
        return -2;
    }
    platform::DWORD error = platform::ERROR_SUCCESS;
    const long got = socket.Receive(buffer, static_cast<std::size_t>(size), wait_ms, error);
    if (got == 0)
        ClientLog(timeout != 0 ? "recv() returned 0" : "recv(0 returned 0");
    else if (got < 0 && timeout != 0)
        ClientLogF("x_recv.recv(): s2=%ld err=%u", got, error);
    else if (got < 0)
        ClientLogF("x_recv.recv() ret=%ld err=%u", got, error);
    if (got < 0 && error == platform::WSAETIMEDOUT)
        return -2;
    return static_cast<int>(got);
}

std::int32_t RunRequest(const Request& r)
{
    // A null stringId is a switch, not a request: it turns on verbose logging and contacts no one.
    if (!r.stringId) {
        SetVerbose();
        return ZTAX_OK;
    }
    if (!StartSockets())
        return ZTAX_ERR_START;
    std::string host;
    // Preset because SplitHostPort leaves port alone when the text has no ":".
    int port = kDefaultPort;
    if (!SplitHostPort(r.host, host, port))
        return ZTAX_ERR_START;

    const ClientSettings settings = ReadClientSettings();
    platform::Socket socket;
    const std::int32_t connected =
        ConnectSpooler(host, static_cast<std::uint16_t>(port), WaitMs(r.timeout, settings), socket);
    if (connected != ZTAX_OK)
        return connected;

    // A leading '!' asks for sending only and is not transmitted: "!A1" goes out as "A1", and the
    // request ends with ZTAX_SENT_NO_REPLY.
    const bool send_only = r.stringId[0] == '!';
    const char* sent_id = send_only ? r.stringId + 1 : r.stringId;
    // Stands in for a missing outlen; its 0 makes get_z_reply treat out as a file name.
    std::int32_t local_outlen = 0;
    std::int32_t* outlen = r.outlen ? r.outlen : &local_outlen;

    const std::int32_t result = swin_spooler(socket, r, sent_id, outlen, send_only, settings);
    // Reached on success and failure alike, since swin_spooler returns its errors instead of
    // closing the socket.
    socket.Shutdown(platform::SD_BOTH);
    socket.Close();
    return result;
}

} // namespace ztax
