// The one TCP connection of an exchange, plain or TLS as the settings say,
// under one deadline for the whole exchange: connecting, sending and every
// read wait at most until it, and give up within 100 ms of a stop request.
// Failures are the client's error codes (wire/header.h).
#pragma once

#include "transport/util/settings.h"
#include "transport/wire/stream.h"

#include "platform/net/socket.h"
#include "platform/net/tls.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace encdec {

// Host and port from "host" or "host:port": the host is the text before the
// first ":"; the port is the second piece of the text split at ":" (runs
// count as one), trimmed and read as a decimal number, else 20202 (also for
// a negative number or one above 65535).
void SplitHostPort(const std::string& text, std::string& host, int& port);

class TConnection {
public:
    // stop is asked between waits; a true answer ends the step with
    // ERR_CANCELLED.
    TConnection(const TTransportSettings& settings, std::function<bool()> stop);
    ~TConnection() { Close(); }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Starts the exchange's clock.
    void StartDeadline();

    // Connects to the host and port (every address the name has, in turn),
    // then runs TLS when the settings ask for it. 0 or ERR_CONNECT_FAILED,
    // ERR_TLS_FAILED, ERR_TIMED_OUT, ERR_CANCELLED.
    int Connect(const std::string& host, int port);
    bool Connected() const { return connected_; }

    // Sends all bytes: 0 or ERR_CONNECTION_LOST, ERR_TIMED_OUT,
    // ERR_CANCELLED.
    int Send(const void* data, std::size_t size);
    // Sends a stream from position 0 to its end.
    int SendStream(TStream& stream);
    // Waits until answer data is there (or the peer closed).
    int WaitForData();
    // Reads exactly size bytes; ERR_CONNECTION_LOST when the peer closes
    // first.
    int ReceiveExact(void* buffer, std::size_t size);
    // Reads exactly size bytes into the stream at its position.
    int ReceiveInto(TStream& stream, std::int64_t size);

    void Close();
    // The words of the last failure, for the log.
    const std::string& LastError() const { return last_error_; }

private:
    // Milliseconds left until the deadline (0 when it passed).
    platform::DWORD Left() const;
    int Failure(platform::DWORD error);

    TTransportSettings settings_;
    std::function<bool()> stop_;
    std::chrono::steady_clock::time_point deadline_;
    platform::Socket socket_;
    platform::TlsClient tls_;
    bool use_tls_ = false;
    bool connected_ = false;
    std::string last_error_;
};

} // namespace encdec
