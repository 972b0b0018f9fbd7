/*
 * Runs the client side of TLS with OpenSSL over a socket that is already connected. Handshake has
 * to come first: it builds a new State, sets up the certificate check and makes the descriptor
 * non-blocking. Handshake, Receive and SendAll then work alike: they try the OpenSSL call, let
 * WaitAsked poll when it wants traffic, and try again, under one deadline for the whole call. The
 * caller gets an error number, while OpenSSL's own words go to last_error_.
 */
#include "platform/net/tls.h"

#include "platform/proc/sync.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>

#include <chrono>

namespace platform {

struct TlsClient::State {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    // Borrowed from the Socket and not closed here, so the Socket has to stay open as long as the
    // session is used.
    int fd = -1;
    ~State()
    {
        if (ssl)
            SSL_free(ssl);
        if (ctx)
            SSL_CTX_free(ctx);
    }
};

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineOf(DWORD timeout_ms)
{
    if (timeout_ms == INFINITE)
        return Clock::time_point::max();
    return Clock::now() + std::chrono::milliseconds(timeout_ms);
}

// Waits for the descriptor as OpenSSL asked: 0, WSAETIMEDOUT or an error;
// with stop, in slices of STOP_SLICE_MS with stop asked between them
// (WSAEINTR when it asked to stop).
DWORD WaitAsked(int fd, int ssl_error, Clock::time_point deadline, const StopRequest& stop = {})
{
    // The event follows what OpenSSL asked for, not the caller's direction: a read may need to
    // write first, and a write to read.
    pollfd p{fd, static_cast<short>(ssl_error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
    for (;;) {
        if (stop && stop())
            return WSAEINTR;
        // The cap also keeps the wait within an int. With 150 seconds left and no stop, the polls
        // last 60, 60 and 30 seconds.
        int wait_ms = stop ? static_cast<int>(STOP_SLICE_MS) : 60000;
        if (deadline != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return WSAETIMEDOUT;
            wait_ms = static_cast<int>(std::min<long long>(left, wait_ms));
        } else if (!stop) {
            wait_ms = -1;
        }
        const int rc = ::poll(&p, 1, wait_ms);
        if (rc > 0)
            return 0;
        if (rc < 0 && errno != EINTR)
            return WSAECONNRESET;
    }
}

std::string TakeErrors()
{
    std::string text;
    // Empties the thread's error queue, because SSL_get_error would take leftovers for the failure
    // of a later call.
    while (unsigned long e = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(e, buffer, sizeof buffer);
        if (!text.empty())
            text += "; ";
        text += buffer;
    }
    return text;
}

} // namespace

TlsClient::TlsClient() = default;
// Defined here, where State is complete, as the unique_ptr needs to delete it.
TlsClient::~TlsClient() = default;

DWORD TlsClient::Handshake(Socket& socket, const std::string& host, const std::string& ca_file, DWORD timeout_ms,
                           const StopRequest& stop)
{
    const auto deadline = DeadlineOf(timeout_ms);
    state_ = std::make_unique<State>();
    state_->fd = socket.Handle();
    ERR_clear_error();
    state_->ctx = SSL_CTX_new(TLS_client_method());
    if (!state_->ctx) {
        last_error_ = TakeErrors();
        return SEC_E_INTERNAL_ERROR;
    }
    SSL_CTX_set_min_proto_version(state_->ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(state_->ctx, SSL_VERIFY_PEER, nullptr);
    // A given file is used instead of the system's authorities, not in addition to them.
    const bool loaded = ca_file.empty() ? SSL_CTX_set_default_verify_paths(state_->ctx) == 1
                                        : SSL_CTX_load_verify_locations(state_->ctx, ca_file.c_str(), nullptr) == 1;
    if (!loaded) {
        last_error_ = "cannot load the authorities " + ca_file + ": " + TakeErrors();
        return SEC_E_UNTRUSTED_ROOT;
    }
    state_->ssl = SSL_new(state_->ctx);
    if (!state_->ssl || SSL_set_fd(state_->ssl, state_->fd) != 1) {
        last_error_ = TakeErrors();
        return SEC_E_INTERNAL_ERROR;
    }
    // The name the certificate must carry: an address is checked as an
    // address, anything else as a host name (and sent as SNI).
    unsigned char probe[16];
    X509_VERIFY_PARAM* param = SSL_get0_param(state_->ssl);
    if (inet_pton(AF_INET, host.c_str(), probe) == 1 || inet_pton(AF_INET6, host.c_str(), probe) == 1) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
        SSL_set_tlsext_host_name(state_->ssl, host.c_str());
    }
    // On a blocking descriptor OpenSSL would wait inside its own calls, and neither the deadline
    // nor stop would be looked at.
    const int flags = fcntl(state_->fd, F_GETFL);
    fcntl(state_->fd, F_SETFL, flags | O_NONBLOCK);
    for (;;) {
        const int rc = SSL_connect(state_->ssl);
        if (rc == 1)
            return 0;
        const int err = SSL_get_error(state_->ssl, rc);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            if (const DWORD w = WaitAsked(state_->fd, err, deadline, stop))
                return w;
            continue;
        }
        const long verify = SSL_get_verify_result(state_->ssl);
        last_error_ = TakeErrors();
        // The result stays X509_V_OK unless the check itself failed, so other handshake failures
        // fall through to the internal error below.
        if (verify != X509_V_OK) {
            last_error_ = std::string("certificate refused: ") + X509_verify_cert_error_string(verify);
            return SEC_E_UNTRUSTED_ROOT;
        }
        return SEC_E_INTERNAL_ERROR;
    }
}

long TlsClient::Receive(void* buffer, std::size_t size, DWORD timeout_ms, DWORD& error)
{
    error = 0;
    if (!state_ || !state_->ssl) {
        error = WSAENOTSOCK;
        return -1;
    }
    const auto deadline = DeadlineOf(timeout_ms);
    for (;;) {
        const int rc = SSL_read(state_->ssl, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
        if (rc > 0)
            return rc;
        const int err = SSL_get_error(state_->ssl, rc);
        // The peer's closing message reads as 0. A connection cut off without it ends below as
        // WSAECONNRESET.
        if (err == SSL_ERROR_ZERO_RETURN)
            return 0;
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            if ((error = WaitAsked(state_->fd, err, deadline)) != 0)
                return -1;
            continue;
        }
        last_error_ = TakeErrors();
        error = WSAECONNRESET;
        return -1;
    }
}

DWORD TlsClient::SendAll(const void* data, std::size_t size, DWORD timeout_ms, std::size_t* sent)
{
    if (sent)
        *sent = 0;
    if (!state_ || !state_->ssl)
        return WSAENOTSOCK;
    const auto deadline = DeadlineOf(timeout_ms);
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // Sends 2.5 MiB as pieces of 1, 1 and 0.5 MiB. After a wait done is unchanged, so the same
        // piece is offered again, as OpenSSL requires.
        const int rc = SSL_write(state_->ssl, p + done, static_cast<int>(std::min<std::size_t>(size - done, 1 << 20)));
        if (rc > 0) {
            done += static_cast<std::size_t>(rc);
            if (sent)
                *sent = done;
            continue;
        }
        const int err = SSL_get_error(state_->ssl, rc);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            if (const DWORD w = WaitAsked(state_->fd, err, deadline))
                return w;
            continue;
        }
        last_error_ = TakeErrors();
        return WSAECONNRESET;
    }
    return 0;
}

void TlsClient::Close()
{
    // Sends the closing message without waiting for the peer's; the socket itself stays open for
    // its owner to close.
    if (state_ && state_->ssl)
        SSL_shutdown(state_->ssl);
}

} // namespace platform
