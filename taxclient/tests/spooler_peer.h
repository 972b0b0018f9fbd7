// A peer of the spooler protocol for the client's tests: it listens on a
// loopback port, takes one connection on a thread of its own, reads the
// request (the 64-byte header and the payload it announces) and answers
// as its script says: reply bytes in pieces, pauses between them, a close
// before the reply is complete, or no reply at all.
#pragma once

#include "platform/net/acceptor.h"
#include "platform/net/socket.h"
#include "platform/proc/sync.h"
#include "platform/tests/loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// 32-bit big-endian numbers of the protocol.
inline std::string Be32(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return std::string{static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                       static_cast<char>(u)};
}
inline std::int32_t Be32At(const std::string& s, std::size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(s.data() + at);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                                     static_cast<std::uint32_t>(b[2]) << 8 | b[3]);
}
// An 8-byte reply header and its data.
inline std::string ReplyBytes(std::int32_t status, std::int32_t length, const std::string& data = {})
{
    return Be32(status) + Be32(length) + data;
}

struct PeerScript {
    std::vector<std::string> pieces; // sent one after the other
    int pause_ms = 0;                // before each piece after the first
    bool read_request = true;        // false: the peer reads nothing at all
    bool hang = false;               // after the pieces, hold on until the client goes
};

class SpoolerPeer {
public:
    explicit SpoolerPeer(PeerScript script) : script_(std::move(script))
    {
        platform::Socket listening;
        EXPECT_TRUE(ListenOnLoopback(listening, bound_));
        acceptor_ = std::make_unique<platform::TcpAcceptor>(std::move(listening),
                                                            platform::PeerAllowList::LocalNetworks(), 0);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SpoolerPeer()
    {
        stop_.SetEvent();
        acceptor_->Stop();
        if (thread_.joinable())
            thread_.join();
    }
    SpoolerPeer(const SpoolerPeer&) = delete;
    SpoolerPeer& operator=(const SpoolerPeer&) = delete;

    std::string Host() const { return "127.0.0.1:" + std::to_string(bound_.Port()); }
    std::uint16_t Port() const { return bound_.Port(); }

    // The request as it arrived, once the peer has finished.
    std::string Request()
    {
        if (thread_.joinable())
            thread_.join();
        return request_;
    }
    // The header's fields.
    std::int32_t Command() { return Be32At(Request(), 0); }
    std::int32_t Length() { return Be32At(Request(), 4); }
    std::string StringId()
    {
        const std::string r = Request();
        if (r.size() < 52)
            return {};
        const std::string field = r.substr(8, 44);
        return field.substr(0, field.find('\0'));
    }
    std::string Payload()
    {
        const std::string r = Request();
        return r.size() > 64 ? r.substr(64) : std::string();
    }

private:
    void Serve()
    {
        // The one connection, or none when the test ends without it.
        platform::SocketAddress peer;
        platform::Socket c;
        if (acceptor_->Next(c, peer) != platform::TcpAcceptor::Result::Accepted)
            return;
        acceptor_->Stop();
        if (script_.read_request) {
            ReadUpTo(c, 64);
            if (request_.size() == 64) {
                const std::int32_t length = Be32At(request_, 4);
                if (length > 0 && length < 200 * 1024 * 1024)
                    ReadUpTo(c, 64 + static_cast<std::size_t>(length));
            }
        }
        for (std::size_t i = 0; i < script_.pieces.size(); ++i) {
            if (i > 0 && script_.pause_ms > 0 && stop_.WaitFor(script_.pause_ms) == platform::WAIT_OBJECT_0)
                return;
            if (c.SendAll(script_.pieces[i].data(), script_.pieces[i].size(), 10000) != 0)
                return;
        }
        if (script_.hang && !script_.read_request) {
            // Reading nothing at all: until the test ends, or 30 s pass.
            stop_.WaitFor(30000);
        } else if (script_.hang) {
            // Until the client closes, the test ends, or 30 s pass.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            char buf[4096];
            while (std::chrono::steady_clock::now() < end && stop_.WaitFor(0) != platform::WAIT_OBJECT_0) {
                platform::DWORD error = 0;
                const long n = c.Receive(buf, sizeof buf, 100, error);
                if (n == 0 || (n < 0 && error != platform::WSAETIMEDOUT))
                    break;
            }
        }
    }

    void ReadUpTo(platform::Socket& c, std::size_t total)
    {
        char buf[8192];
        while (request_.size() < total) {
            platform::DWORD error = 0;
            const std::size_t want = total - request_.size() < sizeof buf ? total - request_.size() : sizeof buf;
            const long n = c.Receive(buf, want, 10000, error);
            if (n <= 0)
                return;
            request_.append(buf, static_cast<std::size_t>(n));
        }
    }

    PeerScript script_;
    std::unique_ptr<platform::TcpAcceptor> acceptor_;
    platform::SocketAddress bound_;
    platform::TEvent stop_{true, false};
    std::string request_;
    std::thread thread_;
};
