/*
 * Carries the bytes of one exchange over TCP, plain or under TLS, within a single deadline that
 * starts in the constructor. Connect resolves the host, tries its addresses in turn and makes the
 * TLS handshake if the settings ask for it; sending and receiving then go through tls_ or socket_
 * as use_tls_ says. The transfer loops wait in slices and look at stop_ and Left() in between, so
 * a stop request and an expired deadline come back as codes of their own. last_error_ keeps a text
 * for the other connection failures.
 */
#include "transport/client/connection.h"

#include "transport/util/split.h"
#include "transport/wire/header.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace encdec {

namespace {

// Every wait is cut into slices of this length so that a stop request is
// seen soon.
constexpr platform::DWORD SLICE_MS = 100;

} // namespace

// The host is everything before the first colon. "alpha:5000" gives alpha and 5000, while "alpha"
// and "alpha:70000" both give alpha and the default port.
void SplitHostPort(const std::string& text, std::string& host, int& port)
{
    host = text.substr(0, text.find(':'));
    port = DEFAULT_PORT;
    std::deque<std::string> pieces;
    split(text, ":", pieces, 0);
    std::int64_t n = 0;
    if (pieces.size() >= 2 && ReadDecimal(pieces[1], n) && n >= 0 && n <= 65535)
        port = static_cast<int>(n);
}

TConnection::TConnection(const TTransportSettings& settings, std::function<bool()> stop)
    : settings_(settings), stop_(std::move(stop))
{
    // The clock starts here and not in Connect, so the time spent building and encoding the
    // request counts against the deadline too.
    StartDeadline();
}

void TConnection::StartDeadline()
{
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.ExchangeTimeoutMs);
}

platform::DWORD TConnection::Left() const
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
    // Tested while still signed: a deadline passed by 5 ms gives -5, which as a DWORD would turn
    // into a very long wait.
    return left <= 0 ? 0 : static_cast<platform::DWORD>(left);
}

int TConnection::Failure(platform::DWORD error)
{
    // Asked first so that an error raised while stopping is reported as a cancel and not as a lost
    // connection.
    if (stop_ && stop_())
        return ERR_CANCELLED;
    if (error == platform::WSAETIMEDOUT && Left() == 0)
        return ERR_TIMED_OUT;
    last_error_ = "socket error " + std::to_string(error);
    return ERR_CONNECTION_LOST;
}

int TConnection::Connect(const std::string& host, int port)
{
    // Drops an earlier connection first. The deadline is not started again.
    Close();
    std::vector<platform::SocketAddress> addresses;
    platform::DWORD error = platform::ResolveHost(host, platform::AddressFamily::Unspecified, addresses);
    if (error != 0) {
        last_error_ = "cannot resolve " + host + ", error " + std::to_string(error);
        return ERR_CONNECT_FAILED;
    }
    for (auto& address : addresses) {
        address.SetPort(static_cast<std::uint16_t>(port));
        // The error is kept in the outer variable, so if no address works the message below
        // carries the last one.
        if ((error = socket_.Create(address.Family())) != 0)
            continue;
        // Connecting waits in slices, so a stop request ends it early.
        if (stop_ && stop_())
            return ERR_CANCELLED;
        // Worked out anew for each address: they share the one deadline instead of getting a full
        // timeout each.
        const platform::DWORD left = Left();
        if (left == 0)
            return ERR_TIMED_OUT;
        error = socket_.Connect(address, left, stop_);
        if (error == platform::WSAEINTR)
            return ERR_CANCELLED;
        if (error == 0)
            break;
        // The next address may be of another family and needs a socket of its own.
        socket_.Close();
    }
    // The test for a valid socket covers an empty address list, where error is still 0.
    if (error != 0 || !socket_.Valid()) {
        if (Left() == 0)
            return ERR_TIMED_OUT;
        last_error_ = "cannot connect to " + host + ":" + std::to_string(port) + ", error " + std::to_string(error);
        return ERR_CONNECT_FAILED;
    }
    use_tls_ = settings_.UseTLS;
    if (use_tls_) {
        error = tls_.Handshake(socket_, host, settings_.TLSCAFile, Left(), stop_);
        if (error != 0) {
            if (error == platform::WSAEINTR)
                return ERR_CANCELLED;
            if (error == platform::WSAETIMEDOUT)
                return ERR_TIMED_OUT;
            last_error_ = "TLS with " + host + " failed: " + tls_.LastError();
            return ERR_TLS_FAILED;
        }
    }
    // Set only after the handshake, because Close ends the TLS session only when this flag is set.
    connected_ = true;
    return 0;
}

int TConnection::Send(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    // Sends pieces of at most 65536 bytes, so 100000 bytes go as 65536 and 34464 if no wait runs
    // out. A single wait lasts up to 50 slices, or 5000 ms, and a stop request is looked at
    // between waits.
    while (size > 0) {
        if (stop_ && stop_())
            return ERR_CANCELLED;
        const platform::DWORD left = Left();
        if (left == 0)
            return ERR_TIMED_OUT;
        const std::size_t piece = std::min<std::size_t>(size, 65536);
        std::size_t sent = 0;
        const platform::DWORD error = use_tls_ ? tls_.SendAll(p, piece, std::min(left, SLICE_MS * 50), &sent)
                                               : socket_.SendAll(p, piece, std::min(left, SLICE_MS * 50), &sent);
        // Advances before the error is looked at, since a timeout can follow a partial send. If
        // 40000 bytes went out, the next round starts at byte 40000; sending them again would
        // garble the stream.
        p += sent;
        size -= sent;
        if (error != 0 && error != platform::WSAETIMEDOUT)
            return Failure(error);
    }
    return 0;
}

int TConnection::SendStream(TStream& stream)
{
    stream.SetPosition(0);
    std::vector<char> buffer(65536);
    for (;;) {
        const std::int64_t got = stream.Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
        if (got <= 0)
            return 0;
        if (const int rc = Send(buffer.data(), static_cast<std::size_t>(got)))
            return rc;
    }
}

int TConnection::WaitForData()
{
    if (use_tls_)
        return 0; // the reads that follow wait under the same deadline
    for (;;) {
        if (stop_ && stop_())
            return ERR_CANCELLED;
        const platform::DWORD left = Left();
        if (left == 0)
            return ERR_TIMED_OUT;
        const platform::DWORD error = socket_.WaitReadable(std::min(left, SLICE_MS));
        if (error == 0)
            return 0;
        // A timeout only means that this slice has passed, so the loop checks for a stop and the
        // deadline again.
        if (error != platform::WSAETIMEDOUT)
            return Failure(error);
    }
}

int TConnection::ReceiveExact(void* buffer, std::size_t size)
{
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        if (stop_ && stop_())
            return ERR_CANCELLED;
        const platform::DWORD left = Left();
        if (left == 0)
            return ERR_TIMED_OUT;
        platform::DWORD error = 0;
        const long got = use_tls_ ? tls_.Receive(p, size, std::min(left, SLICE_MS), error)
                                  : socket_.Receive(p, size, std::min(left, SLICE_MS), error);
        // A close before the last byte is an error even if part of the data has arrived, because
        // the caller asked for the exact size.
        if (got == 0) {
            last_error_ = "the server closed the connection";
            return ERR_CONNECTION_LOST;
        }
        if (got < 0) {
            // The position and the remaining size are untouched, so bytes received earlier are
            // kept and the wait goes on.
            if (error == platform::WSAETIMEDOUT)
                continue;
            return Failure(error);
        }
        p += got;
        size -= static_cast<std::size_t>(got);
    }
    return 0;
}

// Reads in blocks, so the buffer stays at 65536 bytes whatever the size: 150000 bytes come as
// 65536, 65536 and 18928. The caller has to check the size beforehand; RunExchange does so with
// CheckAnswerHeader.
int TConnection::ReceiveInto(TStream& stream, std::int64_t size)
{
    std::vector<char> buffer(65536);
    while (size > 0) {
        const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(buffer.size())));
        if (const int rc = ReceiveExact(buffer.data(), piece))
            return rc;
        if (!stream.WriteAll(buffer.data(), static_cast<std::int64_t>(piece)))
            return ERR_BAD_ANSWER;
        size -= static_cast<std::int64_t>(piece);
    }
    return 0;
}

void TConnection::Close()
{
    // TLS runs over the socket, so it is closed first. After a failed handshake or a second call
    // connected_ is false and only the socket is closed.
    if (connected_ && use_tls_)
        tls_.Close();
    socket_.Close();
    connected_ = false;
}

} // namespace encdec
