// TLS on a connected client socket (OpenSSL): the server's certificate chain
// is checked against the system's authorities or a given PEM file, and its
// name against the host the caller meant to reach. Every step has a time
// limit, as the socket's own steps do (socket.h).
#pragma once

#include "platform/net/socket.h"

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// Windows' numbers for the two ways a handshake fails.
enum : DWORD {
    SEC_E_INTERNAL_ERROR = 0x80090304u, // the handshake itself failed
    SEC_E_UNTRUSTED_ROOT = 0x80090325u, // the certificate or its name was refused
};

class TlsClient {
public:
    TlsClient();
    ~TlsClient();
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    // Runs the handshake over the socket (which must stay open while this
    // object is used). host is the name or address the certificate must
    // carry; ca_file the authorities' PEM file (empty: the system's). 0,
    // WSAETIMEDOUT, SEC_E_UNTRUSTED_ROOT, SEC_E_INTERNAL_ERROR or the
    // socket's error. With stop, the waits are cut into slices of
    // STOP_SLICE_MS and stop is asked between them: true ends the
    // handshake with WSAEINTR.
    DWORD Handshake(Socket& socket, const std::string& host, const std::string& ca_file, DWORD timeout_ms,
                    const StopRequest& stop = {});
    // As Socket::Receive and Socket::SendAll, over the TLS session.
    long Receive(void* buffer, std::size_t size, DWORD timeout_ms, DWORD& error);
    DWORD SendAll(const void* data, std::size_t size, DWORD timeout_ms, std::size_t* sent = nullptr);
    // Sends the closing alert (without waiting for the peer's).
    void Close();
    // OpenSSL's words for the last failure, for log lines.
    const std::string& LastError() const { return last_error_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string last_error_;
};

} // namespace platform
