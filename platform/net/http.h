// One HTTP or HTTPS exchange over libcurl, in the terms of the Windows
// Internet functions that the system's HTTP client was written against:
// failures carry the WinINet error numbers (12xxx) and name the step that
// failed.
//
// Server certificates are verified in full against the system's trust store
// (host name included); nothing is relaxed. The trust store is the one
// OpenSSL's own variables name when they are set (SSL_CERT_FILE, a file of
// authorities; SSL_CERT_DIR, a hashed folder of them), else the system's.
// Proxies come from the usual environment variables, as the system's
// preconfigured settings would.
#pragma once

#include "platform/base/winerror.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// WinINet error numbers.
enum : DWORD {
    ERROR_INTERNET_OUT_OF_HANDLES = 12001,
    ERROR_INTERNET_TIMEOUT = 12002,
    ERROR_INTERNET_INTERNAL_ERROR = 12004,
    ERROR_INTERNET_INVALID_URL = 12005,
    ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006,
    ERROR_INTERNET_NAME_NOT_RESOLVED = 12007,
    ERROR_INTERNET_CANNOT_CONNECT = 12029,
    ERROR_INTERNET_CONNECTION_ABORTED = 12030,
    ERROR_INTERNET_CONNECTION_RESET = 12031,
    ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037,
    ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038,
    ERROR_INTERNET_INVALID_CA = 12045,
    ERROR_INTERNET_SEC_CERT_ERRORS = 12055,
    ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152,
    ERROR_HTTP_REDIRECT_FAILED = 12156,
    ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157,
    ERROR_INTERNET_SEC_CERT_REVOKED = 12170,
};

// Initialises the HTTP library once per process; false when it cannot be
// (the last error is then set).
bool HttpStartup();

// The parts of an absolute http or https URL, as UTF-8 text.
struct UrlParts {
    std::string Scheme;   // "http" or "https", lower case
    std::string Host;
    unsigned Port = 0;    // the scheme's port when the URL names none
    std::string Path;     // "/" when the URL has none
    std::string Extra;    // "?query" and "#fragment" as they stand, or empty
};

// Splits an absolute URL. False with ERROR_INTERNET_UNRECOGNIZED_SCHEME for
// a scheme other than http and https, ERROR_INTERNET_INVALID_URL for text
// that is no URL (also set as the last error).
bool CrackUrl(std::string_view url, UrlParts& parts);

// One request and its answer. The answer's body is kept, so that it can be
// read after Send has returned.
class HttpExchange {
public:
    // Where a request failed, in the order WinINet takes the steps.
    enum class Step {
        None,
        Open,    // the request could not be set up (HttpOpenRequest)
        Connect, // host not found, connection refused (InternetConnect)
        Send,    // the exchange broke off, time-outs, TLS and certificates
                 // (HttpSendRequest)
    };

    HttpExchange();
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // Credentials for HTTP basic authentication, sent with the requests
    // that follow (to the host of the address only, never to the host of a
    // redirect); they take the place of user information written in the
    // address. Empty user and password: none (the default).
    void SetCredentials(std::string_view user, std::string_view password);
    // Requests as HTTP/1.0 (the default is HTTP/1.1).
    void SetHttp10(bool value) { http10_ = value; }
    // Speaks https alone: an http address, or a redirect to one, fails with
    // ERROR_INTERNET_UNRECOGNIZED_SCHEME, so that nothing of the request
    // ever goes out unencrypted.
    void SetHttpsOnly(bool value) { https_only_ = value; }
    // Bounds for a peer that answers without end: the whole exchange, from
    // connecting to the answer's last byte, ends within limit_ms
    // (ERROR_INTERNET_TIMEOUT), and an answer body longer than max_bytes
    // fails it (ERROR_HTTP_INVALID_SERVER_RESPONSE). 0: no such bound (the
    // default), only the limits that Send names.
    void SetTimeLimit(unsigned limit_ms) { time_limit_ms_ = limit_ms; }
    void SetMaxAnswer(std::size_t max_bytes) { max_answer_ = max_bytes; }

    // Sends verb to url (path and query; the fragment stays here). header_lines
    // are complete header lines without line ends, sent as they are; a
    // "User-Agent:" line among them replaces agent. A POST sends body with
    // no Content-Type of its own. Redirects are followed (http and https
    // only). The connection waits up to 60 s to be made and gives up on an
    // answer that stays silent for 30 s, WinINet's own limits.
    // True when an answer with a status line arrived; false with FailedStep
    // and Error otherwise.
    bool Send(std::string_view verb, std::string_view url,
              const std::vector<std::string>& header_lines, std::string_view body,
              std::string_view agent);

    Step FailedStep() const { return failed_step_; }
    DWORD Error() const { return error_; }
    // The status code of the answer; 0 before one arrived.
    unsigned Status() const { return status_; }

    // Reads up to size bytes of the answer's body from where the previous
    // read ended; 0 at the end.
    std::size_t Read(void* buf, std::size_t size);

private:
    std::string user_;
    std::string password_;
    bool credentials_ = false;
    bool http10_ = false;
    bool https_only_ = false;
    unsigned time_limit_ms_ = 0;
    std::size_t max_answer_ = 0;
    std::string body_;
    std::size_t read_pos_ = 0;
    unsigned status_ = 0;
    Step failed_step_ = Step::None;
    DWORD error_ = 0;
};

} // namespace platform
