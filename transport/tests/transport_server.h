// A spooler server of the encoded transport, written for the tests from the
// protocol alone (it shares no code with the client): it listens on a
// loopback port, takes one connection after the other, reads the 256-byte
// header and the body, undoes the body's scrambling and gzip with its own
// code, records the request, and answers as the test's handler says:
// a body in any transport type, an error code and message, a pause, no
// answer at all, a closed connection, a header of a chosen size, or raw
// bytes. With TLS it speaks TLS with the test authority's server
// certificate (scripts/services/start-tls.sh).
#pragma once

#include "platform/net/acceptor.h"
#include "platform/net/socket.h"
#include "platform/tests/loopback.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wiretest {

inline std::string Be32(std::int32_t v)
{
    // Shifting the unsigned value keeps negative numbers well defined: -2 becomes FF FF FF FE.
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}
inline std::string Be16(std::int32_t v)
{
    // Only the low 16 bits are kept: 256 becomes 01 00.
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<char>(u >> 8), static_cast<char>(u)};
}
inline std::int32_t Be32At(const std::string& s, std::size_t at)
{
    // A number that would reach past the end reads as 0 instead of touching memory behind the
    // string.
    if (s.size() < at + 4)
        return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(s.data() + at);
    return static_cast<std::int32_t>(std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                     std::uint32_t{b[2]} << 8 | b[3]);
}
inline std::string Field(const std::string& raw, std::size_t at, std::size_t width)
{
    // Cuts at the first zero byte, then drops trailing blanks and control characters, so "RCMD"
    // padded to 31 bytes comes back as "RCMD". The offset must lie within the string, or substr
    // throws.
    std::string t = raw.substr(at, width);
    t = t.substr(0, t.find('\0'));
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ')
        t.pop_back();
    return t;
}

// gzip and gunzip with zlib, as the protocol's peers do.
inline std::string GzipBytes(const std::string& data)
{
    z_stream z{};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its
    // own.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case, so the single Z_FINISH call below has room for the whole
    // stream; the string is cut to the real length afterwards.
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
inline bool GunzipBytes(const std::string& data, std::string& out)
{
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    out.clear();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char buffer[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        // The call that reports the end of the stream can still deliver bytes, so the output is
        // appended before the result is looked at.
        out.append(buffer, sizeof buffer - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    // Only a complete stream counts. Truncated or empty input ends the loop with another code, and
    // out may then hold a partial text.
    return rc == Z_STREAM_END;
}

// The scrambling of the protocol: key B is carried in the frame, key A is
// rebuilt from it.
inline bool Unscramble(const std::string frame, std::string& body)
{
    const std::size_t L = frame.size();
    if (L < 2)
        return false;
    // The key length d is split over the frame's first byte (high) and last byte (low). Between
    // them lie the first half of key B, the body and the second half of key B.
    const std::size_t d = std::size_t{static_cast<unsigned char>(frame[0])} * 256 + static_cast<unsigned char>(frame[L - 1]);
    // A zero length would divide by zero in m % d below, and a frame shorter than d + 2 would make
    // the body length wrap around.
    if (d == 0 || L < d + 2)
        return false;
    // For an odd length the front half is the smaller one: with d = 5, two bytes stand before the
    // body and three after it.
    std::string b = frame.substr(1, d / 2) + frame.substr(L - 1 - (d - d / 2), d - d / 2);
    std::string a = b;
    for (std::size_t q = 0; q < a.size(); ++q) {
        const auto c = static_cast<unsigned char>(q & 0xFF);
        const auto y = static_cast<unsigned char>(a[q]);
        // Reverses the step in Scramble, with the index as the mask and a complement at odd
        // places. At q = 1 the byte 0x10 travels as 0xEE, and ~(0x01 ^ 0xEE) is 0x10 again.
        a[q] = static_cast<char>(q % 2 == 0 ? c ^ y : static_cast<unsigned char>(~(c ^ y)));
    }
    // Scramble reverses key A before masking it, so the reversal is undone last.
    std::reverse(a.begin(), a.end());
    // The frame is a by-value copy, so the caller may pass the same string as both arguments, as
    // Handle does; resizing a shared string here would destroy the input.
    body.resize(L - d - 2);
    for (std::size_t m = 0; m < body.size(); ++m) {
        const auto k = static_cast<unsigned char>(a[m % d]);
        const auto s = static_cast<unsigned char>(frame[1 + d / 2 + m]);
        // Undoes k + (p ^ k) modulo 256. With k = 3, the body byte 0x41 travels as 0x45; 0x45 - 3
        // is 0x42, and 0x42 ^ 3 is 0x41.
        body[m] = static_cast<char>(static_cast<unsigned char>(s - k) ^ k);
    }
    return true;
}
inline std::string Scramble(const std::string& body)
{
    std::string a(256, '\0');
    // A fixed key makes the frames repeatable. Values wrap at 256: place 36 holds 255 and place 37
    // holds 6.
    for (int i = 0; i < 256; ++i)
        a[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + 3);
    std::string b(a.rbegin(), a.rend());
    for (std::size_t q = 0; q < b.size(); ++q) {
        const auto c = static_cast<unsigned char>(q & 0xFF);
        const auto x = static_cast<unsigned char>(b[q]);
        b[q] = static_cast<char>(q % 2 == 0 ? c ^ x : c ^ static_cast<unsigned char>(~x));
    }
    // The leading 1 and the closing 0 spell the key length, 1 * 256 + 0 = 256. A body of n bytes
    // therefore gives a frame of n + 258 bytes.
    std::string frame(1, '\x01');
    frame += b.substr(0, 128);
    for (std::size_t m = 0; m < body.size(); ++m) {
        const auto k = static_cast<unsigned char>(a[m % 256]);
        frame += static_cast<char>(static_cast<unsigned char>(k + (static_cast<unsigned char>(body[m]) ^ k)));
    }
    frame += b.substr(128);
    frame += '\0';
    return frame;
}

// One request as Handle read it. The body is meaningful only when decoded is true; after a failed
// step it holds the bytes as they came or a partial text.
struct WireRequest {
    std::string header; // the 256 raw bytes
    std::string command;
    std::int32_t wire_size = 0, unc_size = 0, time = 0, session = 0, ack_error = 0;
    int type = 0, version = 0;
    std::string wire_body; // as it came
    std::string body;      // decoded
    bool decoded = false;
};

// What the handler wants sent. Handle applies the pause first, then close_only, then silent, and
// only then sends raw or the encoded answer. The two optional sizes change the header's numbers
// but not the bytes that follow, so a test can announce a wrong length.
struct WireAnswer {
    std::string body;
    int type = 0;
    std::int32_t ack_error = 0;
    std::string message;
    int pause_ms = 0;         // before answering
    bool silent = false;      // no answer: hold the connection until the client goes
    bool close_only = false;  // close without answering
    bool close_after = false; // close right after the answer's bytes
    std::optional<std::int32_t> wire_size; // the header's size field as given
    std::optional<std::int32_t> unc_size;
    std::string raw;          // sent in place of everything else when set
};

// Runs accept, read, handler and answer on one thread of its own, one connection at a time. The
// handler is called on that thread, so what it shares with the test needs its own synchronization.
// Only the request list is touched from both sides, and the mutex covers it.
class TransportServer {
public:
    using Handler = std::function<WireAnswer(const WireRequest&)>;

    explicit TransportServer(Handler handler, bool tls = false) : handler_(std::move(handler)), tls_(tls)
    {
        platform::Socket listening;
        EXPECT_TRUE(ListenOnLoopback(listening, bound_, 16));
        acceptor_ = std::make_unique<platform::TcpAcceptor>(std::move(listening),
                                                            platform::PeerAllowList::LocalNetworks(), 0);
        if (tls_) {
            ctx_ = SSL_CTX_new(TLS_server_method());
            const char* cert = std::getenv("ORVIK_TEST_TLS_CERT");
            const char* key = std::getenv("ORVIK_TEST_TLS_KEY");
            EXPECT_TRUE(cert && key) << "the TLS test files are missing: scripts/services/start-tls.sh";
            EXPECT_EQ(SSL_CTX_use_certificate_chain_file(ctx_, cert ? cert : ""), 1);
            EXPECT_EQ(SSL_CTX_use_PrivateKey_file(ctx_, key ? key : "", SSL_FILETYPE_PEM), 1);
        }
        // Started last, because Serve uses the acceptor and the TLS context as soon as it runs.
        // The bound address is set by then too, so Port and Address read it without a lock.
        thread_ = std::thread([this] { Serve(); });
    }
    ~TransportServer()
    {
        // The flag and the stopped acceptor end the accept loop, and the join waits for a
        // connection still in Handle. The TLS context is freed only after that, since the thread
        // makes its sessions from it.
        stop_ = true;
        acceptor_->Stop();
        if (thread_.joinable())
            thread_.join();
        if (ctx_)
            SSL_CTX_free(ctx_);
    }
    TransportServer(const TransportServer&) = delete;
    TransportServer& operator=(const TransportServer&) = delete;

    std::string Address() const { return "127.0.0.1:" + std::to_string(bound_.Port()); }
    std::uint16_t Port() const { return bound_.Port(); }
    std::vector<WireRequest> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }

    // The answer header and body of an answer, as the server sends them.
    static std::string Encode(const WireAnswer& a)
    {
        std::string body = a.body;
        std::int32_t unc = 0;
        // Types 2 and 3 are gzip with the plain size in the header, 4 and 5 gzip with that field
        // 0. Types 1, 3 and 5 are scrambled as well, after the compression, because the reader
        // unscrambles first.
        if (a.type == 2 || a.type == 3) {
            unc = static_cast<std::int32_t>(body.size());
            body = GzipBytes(body);
        } else if (a.type == 4 || a.type == 5) {
            body = GzipBytes(body);
        }
        if (a.type == 1 || a.type == 3 || a.type == 5)
            body = Scramble(body);
        // The command field is 32 bytes: 6 letters, 25 blanks and a zero.
        std::string h = "ANSWER" + std::string(25, ' ') + '\0';
        // The size counts the 256-byte header too: a plain body of 3 bytes is announced as 259.
        h += Be32(a.wire_size ? *a.wire_size : static_cast<std::int32_t>(body.size() + 256));
        h += Be32(a.unc_size ? *a.unc_size : unc);
        h += Be32(0) + Be32(0) + Be32(a.ack_error) + Be16(a.type) + Be16(256);
        // The numbers end at byte 56, so 199 characters and a zero fill the header to exactly 256.
        // A longer message is cut.
        std::string msg = a.message.substr(0, 199);
        msg.resize(199, ' ');
        h += msg + '\0';
        return h + body;
    }

private:
    struct Conn {
        platform::Socket socket;
        SSL* ssl = nullptr;
        ~Conn()
        {
            // Runs before the socket member is destroyed, so the session goes while its handle is
            // still open.
            if (ssl)
                SSL_free(ssl);
        }
        bool Read(std::string& out, std::size_t n)
        {
            out.clear();
            char buffer[65536];
            while (out.size() < n) {
                // Asks for no more than is missing, so bytes of the body are not swallowed while
                // the header is read. For n = 0 the loop is skipped and the read succeeds.
                const std::size_t want = std::min(sizeof buffer, n - out.size());
                long got;
                if (ssl) {
                    got = SSL_read(ssl, buffer, static_cast<int>(want));
                } else {
                    platform::DWORD err = 0;
                    got = socket.Receive(buffer, want, 20000, err);
                }
                if (got <= 0)
                    return false;
                out.append(buffer, static_cast<std::size_t>(got));
            }
            return true;
        }
        bool Write(const std::string& data)
        {
            if (ssl)
                return data.empty() || SSL_write(ssl, data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
            return socket.SendAll(data.data(), data.size(), 20000) == 0;
        }
        void WaitClosed()
        {
            char c;
            // Discards what the client still sends until it closes. On a plain socket 600 waits of
            // 100 ms limit this to about a minute, so a client that stays connected cannot hold
            // the thread forever.
            for (int i = 0; i < 600; ++i) {
                long got;
                if (ssl) {
                    got = SSL_read(ssl, &c, 1);
                } else {
                    platform::DWORD err = 0;
                    got = socket.Receive(&c, 1, 100, err);
                    if (got < 0 && err == platform::WSAETIMEDOUT)
                        continue;
                }
                if (got <= 0)
                    return;
            }
        }
    };

    void Serve()
    {
        while (!stop_) {
            platform::SocketAddress peer;
            // Made anew in each round, so the connection closes at the end of the round however
            // Handle returned.
            Conn c;
            if (acceptor_->Next(c.socket, peer) != platform::TcpAcceptor::Result::Accepted)
                return;
            Handle(c);
            acceptor_->EndConnection();
        }
    }

    void Handle(Conn& c)
    {
        if (tls_) {
            c.ssl = SSL_new(ctx_);
            SSL_set_fd(c.ssl, c.socket.Handle());
            if (SSL_accept(c.ssl) != 1)
                return; // the client refused us, as it should for a bad certificate
        }
        WireRequest r;
        if (!c.Read(r.header, 256))
            return;
        r.command = Field(r.header, 0, 31);
        r.wire_size = Be32At(r.header, 32);
        r.unc_size = Be32At(r.header, 36);
        r.time = Be32At(r.header, 40);
        r.session = Be32At(r.header, 44);
        r.ack_error = Be32At(r.header, 48);
        // The type is a 16-bit field at byte 52; only its low byte is used.
        r.type = static_cast<unsigned char>(r.header[53]);
        r.version = (static_cast<unsigned char>(r.header[54]) << 8) | static_cast<unsigned char>(r.header[55]);
        // The announced size includes the header, so anything below 256 would turn into a huge
        // length after the subtraction. Such a request, or one cut short, is neither recorded nor
        // answered.
        if (r.wire_size < 256 || !c.Read(r.wire_body, static_cast<std::size_t>(r.wire_size - 256)))
            return;
        std::string body = r.wire_body;
        r.decoded = true;
        if (r.type == 1 || r.type == 3 || r.type == 5)
            r.decoded = Unscramble(body, body);
        // Scrambling is the outer layer, so gunzip runs only once it has come off. Type 0 passes
        // through unchanged and counts as decoded.
        if (r.decoded && r.type >= 2 && r.type <= 5) {
            std::string plain;
            r.decoded = GunzipBytes(body, plain);
            body = plain;
        }
        r.body = body;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before the handler runs, so a client that has its answer finds the request
            // in the list already. The lock ends here, which lets the handler call Requests or
            // Count.
            requests_.push_back(r);
        }
        const WireAnswer a = handler_(r);
        if (a.pause_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(a.pause_ms));
        if (a.close_only)
            return;
        if (a.silent) {
            c.WaitClosed();
            return;
        }
        c.Write(a.raw.empty() ? Encode(a) : a.raw);
        if (!a.close_after)
            c.WaitClosed();
    }

    Handler handler_;
    bool tls_;
    SSL_CTX* ctx_ = nullptr;
    platform::SocketAddress bound_;
    std::unique_ptr<platform::TcpAcceptor> acceptor_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<WireRequest> requests_;
    std::thread thread_;
};

} // namespace wiretest
