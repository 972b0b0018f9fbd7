/*
 * Sends and receives the bytes of a request under a deadline that grows with the bytes moved.
 * Traffic passes through cCLIENT's Receive and Send, which ask WaitLeft how long they may wait and
 * add what they moved to the step's count; StartStep resets clock and count together. The free
 * functions build the shared reply forms on these two. CancelAll stands apart and stops the
 * statements running on the shared connections.
 */
#include "listener/framing.h"

#include "listener/listenlog.h"

// Closing has to be set before this call: a request still waiting for its connection would
// otherwise start its query after the cancel had passed.
void cLISTENDATABASES::CancelAll()
{
    // The list is only read here; a statement holds its connection's own
    // lock, which a cancel never waits for.
    std::lock_guard<std::mutex> hold(Lock);
    for (const auto& [number, connection] : Connections.Map) {
        (void)number;
        if (connection)
            connection->Cancel();
    }
}

cCLIENT::cCLIENT(platform::Socket& socket, std::shared_ptr<const cSETTINGS> settings, const cLISTENLIMITS& limits,
                 cLISTENDATABASES* databases)
    : Sock(socket), Settings(std::move(settings)), Limits(limits), Databases(databases)
{
    StartStep();
}

void cCLIENT::StartStep()
{
    step_start_ = std::chrono::steady_clock::now();
    step_bytes_ = 0;
}

platform::DWORD cCLIENT::WaitLeft() const
{
    // With a limit of 60000 ms, 10240 bytes moved allow 10000 ms more, 70000 in all. Multiplying
    // first keeps parts of a second: 512 bytes count as 500 ms.
    const std::int64_t allowed_ms = static_cast<std::int64_t>(Limits.TimeoutMs) + step_bytes_ * 1000 / kMinBytesPerSecond;
    const std::int64_t spent_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - step_start_).count();
    const std::int64_t left = allowed_ms - spent_ms;
    if (left <= 0)
        return 0;
    // Bytes moved extend the step but not a single wait: with 65000 ms left and a limit of 60000,
    // the wait is 60000.
    return left < static_cast<std::int64_t>(Limits.TimeoutMs) ? static_cast<platform::DWORD>(left) : Limits.TimeoutMs;
}

long cCLIENT::Receive(void* buffer, std::size_t size, platform::DWORD& error, bool peek)
{
    const platform::DWORD wait = WaitLeft();
    if (wait == 0) {
        error = platform::WSAETIMEDOUT;
        return -1;
    }
    const long got = Sock.Receive(buffer, size, wait, error, peek);
    // Peeked bytes are received again afterwards; counting them both times would earn the peer
    // double time.
    if (got > 0 && !peek)
        step_bytes_ += got;
    return got;
}

platform::DWORD cCLIENT::Send(const void* data, std::size_t size)
{
    const platform::DWORD wait = WaitLeft();
    if (wait == 0)
        return platform::WSAETIMEDOUT;
    std::size_t sent = 0;
    const platform::DWORD error = Sock.SendAll(data, size, wait, &sent);
    // Bytes that went out count even when the send then fails.
    step_bytes_ += static_cast<std::int64_t>(sent);
    return error;
}

platform::DWORD SendBytes(cCLIENT& client, const void* data, std::size_t size)
{
    return client.Send(data, size);
}

long ReceivePiece(cCLIENT& client, void* buffer, std::size_t size)
{
    platform::DWORD error = 0;
    return client.Receive(buffer, size, error);
}

void SendStatusReply(cCLIENT& client, std::int32_t status)
{
    const std::string reply = BigEndian32(status) + BigEndian32(0);
    const platform::DWORD error = SendBytes(client, reply.data(), reply.size());
    if (error != 0)
        ListenLog("Failed to return socket answer, error %u", error);
}

platform::DWORD GetSocketMaxLen(cCLIENT& client)
{
    platform::DWORD size = 0;
    const platform::DWORD error = client.Sock.GetMaxMessageSize(size);
    if (error != 0) {
        ListenLog("getsockoption error %u", error);
        return 0;
    }
    if (size == 0) {
        ListenLog("Got 0 SO_MAX_MSG_SIZE");
        return 0;
    }
    // A message size of 65507 gives pieces of 8192, while a smaller one such as 1400 is used as it
    // is.
    return size > 8192 ? 8192 : size;
}

void DiscardPayload(cCLIENT& client, std::int32_t length)
{
    char piece[64];
    std::int32_t left = length;
    while (left > 0) {
        // The last receive is cut to what is left, so 100 bytes are read as at most 64 and then
        // 36. A length of 0 or below reads nothing.
        const long got = ReceivePiece(client, piece, left < 64 ? static_cast<std::size_t>(left) : sizeof piece);
        if (got <= 0)
            return;
        left -= static_cast<std::int32_t>(got);
    }
}

bool SendHeaderAndPieces(cCLIENT& client, const std::string& data, platform::DWORD piece)
{
    const std::string header = BigEndian32(0) + BigEndian32(static_cast<std::int32_t>(data.size()));
    platform::DWORD error = SendBytes(client, header.data(), header.size());
    // piece must be above 0 or the loop would not advance; callers return early when
    // GetSocketMaxLen gives 0. A failed header skips the data, and empty data sends the header
    // alone.
    for (std::size_t at = 0; error == 0 && at < data.size(); at += piece) {
        const std::size_t size = data.size() - at < piece ? data.size() - at : piece;
        error = SendBytes(client, data.data() + at, size);
    }
    if (error != 0) {
        ListenLog("Socket send error %u", error);
        return false;
    }
    return true;
}
