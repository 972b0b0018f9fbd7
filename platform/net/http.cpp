/*
 * Runs HTTP requests through libcurl and restates its failures as WinINet error numbers. Send
 * clears the previous answer, starts the library if need be, builds a fresh curl handle from the
 * object's settings and blocks until the transfer ends; the body gathers in the object, and Read
 * then hands it out piece by piece. Settings such as credentials, limits and https-only must
 * therefore be made before Send, and a new Send discards what was not yet read. CrackUrl stands
 * apart from this and only takes an address to pieces. Failures also become the last error.
 */
#include "platform/net/http.h"

#include "platform/base/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

std::once_flag startup_once;
// Holds a failure until curl_global_init has run. The result is kept for the life of the process,
// so a failed start is reported to every later caller and not tried again.
CURLcode startup_result = CURLE_FAILED_INIT;

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct UrlDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
// Owns one string that curl_url_get allocated; such strings must go back through curl_free, which
// accepts null when the part was missing.
struct PartText {
    char* text = nullptr;
    ~PartText() { curl_free(text); }
};

// OpenSSL's verification results that WinINet reports with their own numbers.
constexpr long X509_CERT_NOT_YET_VALID = 9;
constexpr long X509_CERT_HAS_EXPIRED = 10;
constexpr long X509_CERT_REVOKED = 23;
constexpr long X509_HOSTNAME_MISMATCH = 62;

// A text shorter than the prefix compares unequal, because substr then yields the whole text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return OrdinalCompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// The answer's body as it arrives, up to its bound.
struct Collected {
    std::string* body;
    std::size_t max; // 0: no bound
    bool over = false;
};

// libcurl calls this for each block of the body. Returning fewer bytes than were offered makes it
// abort with a write error; the over flag lets Send tell that abort from other failures.
size_t CollectBody(char* data, size_t size, size_t count, void* user)
{
    auto* into = static_cast<Collected*>(user);
    // Compares with the room left instead of adding, so nothing can overflow or wrap below zero.
    // With max 100 and 90 bytes held the room is 10: a block of 20 is refused whole, a block of 10
    // still fits.
    if (into->max != 0 && size * count > into->max - std::min(into->max, into->body->size())) {
        into->over = true;
        return 0; // ends the transfer
    }
    into->body->append(data, size * count);
    return size * count;
}

} // namespace

bool HttpStartup()
{
    // call_once makes threads that arrive together wait for a single initialisation and then see
    // its result.
    std::call_once(startup_once, [] { startup_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (startup_result != CURLE_OK) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return false;
    }
    return true;
}

bool CrackUrl(std::string_view url, UrlParts& parts)
{
    std::unique_ptr<CURLU, UrlDeleter> h(curl_url());
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // libcurl wants a terminated string, which a string_view does not promise.
    std::string text(url);
    if (curl_url_set(h.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return false;
    }
    // Copies one part into out. False means that the part is absent or unreadable and leaves out
    // as it was; whether that is an error is decided at each call.
    auto part = [&](CURLUPart which, unsigned flags, std::string& out) {
        PartText p;
        if (curl_url_get(h.get(), which, &p.text, flags) != CURLUE_OK || !p.text)
            return false;
        out = p.text;
        return true;
    };
    UrlParts result;
    if (!part(CURLUPART_SCHEME, 0, result.Scheme)) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return false;
    }
    result.Scheme = AnsiLowerCase(result.Scheme);
    if (result.Scheme != "http" && result.Scheme != "https") {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return false;
    }
    std::string port;
    // CURLU_DEFAULT_PORT supplies 80 or 443 when the address names no port, so a missing port
    // counts as an error here.
    if (!part(CURLUPART_HOST, 0, result.Host) || result.Host.empty() ||
        !part(CURLUPART_PORT, CURLU_DEFAULT_PORT, port)) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return false;
    }
    result.Port = static_cast<unsigned>(std::strtoul(port.c_str(), nullptr, 10));
    if (!part(CURLUPART_PATH, 0, result.Path) || result.Path.empty())
        result.Path = "/";
    // libcurl returns both parts without their leading sign, so "?" and "#" are put back.
    std::string query, fragment;
    if (part(CURLUPART_QUERY, 0, query))
        result.Extra = "?" + query;
    if (part(CURLUPART_FRAGMENT, 0, fragment))
        result.Extra += "#" + fragment;
    parts = std::move(result);
    return true;
}

HttpExchange::HttpExchange() = default;
HttpExchange::~HttpExchange() = default;

void HttpExchange::SetCredentials(std::string_view user, std::string_view password)
{
    user_ = user;
    password_ = password;
    // One non-empty value is enough to send credentials; passing two empty ones turns them off
    // again.
    credentials_ = !user_.empty() || !password_.empty();
}

bool HttpExchange::Send(std::string_view verb, std::string_view url,
                        const std::vector<std::string>& header_lines, std::string_view body,
                        std::string_view agent)
{
    // Forgets the previous answer first, so that an early failure can't leave an old status or
    // body to be read.
    body_.clear();
    read_pos_ = 0;
    status_ = 0;
    failed_step_ = Step::None;
    error_ = 0;

    // Every failure goes through here, which keeps FailedStep, Error and the last error in
    // agreement.
    auto fail = [this](Step step, DWORD error) {
        failed_step_ = step;
        error_ = error;
        SetLastError(error);
        return false;
    };

    if (!HttpStartup())
        return fail(Step::Open, ERROR_INTERNET_INTERNAL_ERROR);
    std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
    if (!h)
        return fail(Step::Open, ERROR_INTERNET_OUT_OF_HANDLES);

    bool has_content_type = false;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    // curl_slist_append returns the head of the list, or null with the old list intact. The old
    // pointer is released only after success: resetting without that would free the nodes the new
    // head still contains, and releasing earlier would leak them on failure.
    auto add_header = [&headers](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next)
            return false;
        headers.release();
        headers.reset(next);
        return true;
    };
    for (const std::string& line : header_lines) {
        if (line.empty())
            continue;
        if (StartsWithNoCase(line, "Content-Type:"))
            has_content_type = true;
        if (!add_header(line))
            return fail(Step::Open, ERROR_NOT_ENOUGH_MEMORY);
    }
    // No "100-continue" round trip, and no content type that the caller did
    // not ask for.
    if (!add_header("Expect:"))
        return fail(Step::Open, ERROR_NOT_ENOUGH_MEMORY);
    if (!has_content_type && !add_header("Content-Type:"))
        return fail(Step::Open, ERROR_NOT_ENOUGH_MEMORY);

    std::string url_text(url);
    std::string agent_text(agent);
    std::string verb_text(verb);
    CURL* c = h.get();
    // The options form a chain: after the first one that fails the rest are skipped, and the
    // request isn't sent. A setting that can't be applied, certificate checks included, therefore
    // stops the request.
    bool ok = curl_easy_setopt(c, CURLOPT_URL, url_text.c_str()) == CURLE_OK;
    // Keeps libcurl from using signals for time-outs, which would disturb a program with several
    // threads.
    ok = ok && curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    const char* protocols = https_only_ ? "https" : "http,https";
    ok = ok && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK;
    // The schemes for redirects are a separate option, so https-only has to be set in both places
    // to hold after a redirect.
    ok = ok && curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 60L) == CURLE_OK;
    // Together with the next option: less than 1 byte per second for 30 seconds ends the transfer
    // as a time-out.
    ok = ok && curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_USERAGENT, agent_text.c_str()) == CURLE_OK;
    // libcurl keeps only the pointer to this list, as it does for collected and the request body
    // below, so all three must live until curl_easy_perform returns.
    ok = ok && curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    ok = ok && curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody) == CURLE_OK;
    Collected collected{&body_, max_answer_};
    ok = ok && curl_easy_setopt(c, CURLOPT_WRITEDATA, &collected) == CURLE_OK;
    // The cast matters: curl_easy_setopt takes variable arguments and reads a long here, which an
    // unsigned int needn't match in size.
    if (time_limit_ms_ != 0)
        ok = ok && curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit_ms_)) == CURLE_OK;
    // The trust store that OpenSSL's own variables name replaces the
    // system's, as it does for every OpenSSL program.
    const char* ca_file = std::getenv("SSL_CERT_FILE");
    const char* ca_dir = std::getenv("SSL_CERT_DIR");
    if (ca_file && *ca_file)
        ok = ok && curl_easy_setopt(c, CURLOPT_CAINFO, ca_file) == CURLE_OK;
    if (ca_dir && *ca_dir)
        ok = ok && curl_easy_setopt(c, CURLOPT_CAPATH, ca_dir) == CURLE_OK;
    if (http10_)
        ok = ok && curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)) == CURLE_OK;
    // Credentials the caller gives go to the address's host alone.
    if (credentials_) {
        ok = ok && curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK;
        ok = ok && curl_easy_setopt(c, CURLOPT_USERNAME, user_.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(c, CURLOPT_PASSWORD, password_.c_str()) == CURLE_OK;
    }
    if (verb_text == "GET") {
        ok = ok && curl_easy_setopt(c, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    } else {
        ok = ok && curl_easy_setopt(c, CURLOPT_POST, 1L) == CURLE_OK;
        // The explicit size lets the body hold zero bytes; without it libcurl would measure the
        // body as a terminated string.
        ok = ok && curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(body.size())) == CURLE_OK;
        ok = ok && curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK;
        // Any verb but GET is set up as a POST with a body; for "PUT" and the like only the name
        // in the request line is exchanged.
        if (verb_text != "POST")
            ok = ok && curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb_text.c_str()) == CURLE_OK;
    }
    if (!ok)
        return fail(Step::Open, ERROR_INTERNET_INTERNAL_ERROR);

    CURLcode rc = curl_easy_perform(c);
    // A completed exchange is a success whatever its status: a 404 returns true, and the caller
    // must look at Status.
    if (rc == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
        status_ = static_cast<unsigned>(code);
        if (status_ == 0)
            return fail(Step::Send, ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return true;
    }
    // Part of a body may have arrived before the failure; it is dropped so that Read can't pass it
    // off as an answer.
    body_.clear();
    // Must come before the switch, where the write error caused by CollectBody would fall to the
    // default and be reported as an internal error.
    if (collected.over)
        return fail(Step::Send, ERROR_HTTP_INVALID_SERVER_RESPONSE);

    switch (rc) {
    case CURLE_URL_MALFORMAT:
        return fail(Step::Open, ERROR_INTERNET_INVALID_URL);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return fail(Step::Open, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    case CURLE_OUT_OF_MEMORY:
        return fail(Step::Open, ERROR_NOT_ENOUGH_MEMORY);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return fail(Step::Connect, ERROR_INTERNET_NAME_NOT_RESOLVED);
    case CURLE_COULDNT_CONNECT:
        return fail(Step::Connect, ERROR_INTERNET_CANNOT_CONNECT);
    case CURLE_OPERATION_TIMEDOUT: {
        // The connect time stays 0 until the TCP connection stands, so it tells a time-out while
        // connecting from a later one. A stalled TLS handshake thus counts as Send.
        curl_off_t connect_us = 0;
        curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connect_us);
        return fail(connect_us == 0 ? Step::Connect : Step::Send, ERROR_INTERNET_TIMEOUT);
    }
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verify = 0;
        curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verify);
        switch (verify) {
        case X509_CERT_NOT_YET_VALID:
        case X509_CERT_HAS_EXPIRED:
            return fail(Step::Send, ERROR_INTERNET_SEC_CERT_DATE_INVALID);
        case X509_HOSTNAME_MISMATCH:
            return fail(Step::Send, ERROR_INTERNET_SEC_CERT_CN_INVALID);
        case X509_CERT_REVOKED:
            return fail(Step::Send, ERROR_INTERNET_SEC_CERT_REVOKED);
        // Other verification results, such as an unknown issuer, are all reported as an invalid
        // authority.
        default:
            return fail(Step::Send, ERROR_INTERNET_INVALID_CA);
        }
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return fail(Step::Send, ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
    case CURLE_GOT_NOTHING:
        return fail(Step::Send, ERROR_INTERNET_CONNECTION_ABORTED);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return fail(Step::Send, ERROR_INTERNET_CONNECTION_RESET);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
        return fail(Step::Send, ERROR_HTTP_INVALID_SERVER_RESPONSE);
    case CURLE_TOO_MANY_REDIRECTS:
        return fail(Step::Send, ERROR_HTTP_REDIRECT_FAILED);
    default:
        return fail(Step::Send, ERROR_INTERNET_INTERNAL_ERROR);
    }
}

std::size_t HttpExchange::Read(void* buf, std::size_t size)
{
    // read_pos_ never passes the body's size, so the subtraction can't wrap. With 10 bytes and two
    // reads of 8, the first gives 8, the second 2 and a third 0.
    std::size_t n = std::min(size, body_.size() - read_pos_);
    if (n > 0)
        std::memcpy(buf, body_.data() + read_pos_, n);
    read_pos_ += n;
    return n;
}

} // namespace platform
