/*
 * Sends mail through libcurl's SMTP support. Send first checks the whole message and the settings,
 * then builds the envelope, the headers and a tree of MIME parts, and performs the transfer. The
 * curl handle lives in the client between calls, so consecutive messages can share a connection; a
 * failed transfer discards it, and the next Send starts anew. Text that could break out of a
 * header or command line is refused before the library is used. Each failure leaves its reason in
 * error_.
 */
#include "platform/net/smtp.h"

#include <cstdlib>

#include "platform/base/random.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/fspath.h"
#include "platform/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace platform {

struct SmtpClient::Handle {
    CURL* easy = nullptr;
    ~Handle()
    {
        if (easy)
            curl_easy_cleanup(easy); // says QUIT on a kept connection
    }
};

namespace {

// Owns a list for one Send. When Add fails, the nodes added before stay in the list and are freed
// with it.
struct SlistOwner {
    curl_slist* list = nullptr;
    ~SlistOwner() { curl_slist_free_all(list); }
    bool Add(const std::string& line)
    {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next)
            return false;
        list = next;
        return true;
    }
};

struct MimeOwner {
    curl_mime* mime = nullptr;
    ~MimeOwner() { curl_mime_free(mime); }
};

// Finds the line ends that would start a new header or SMTP command, along with the other control
// characters. The bytes must be unsigned: as signed values those of UTF-8 text would be negative
// and count as below 0x20.
bool HasControl(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// An address that stands in a header and in the dialogue as it is.
bool PlainAddress(const std::string& address)
{
    if (address.empty() || HasControl(address))
        return false;
    // These characters would need quoting or would end the address early: Send wraps it in "<" and
    // ">", and JoinAddresses separates addresses with commas. An "@" isn't demanded, so a local
    // name such as "postmaster" passes.
    return address.find_first_of("<>\" ,;") == std::string::npos;
}

// Three bytes become four digits of 6 bits each: "Man" gives "TWFu". A remainder is filled with
// zero bits and padded: "Ma" gives "TWE=", "M" gives "TQ==", and empty input gives an empty text.
std::string Base64(std::string_view bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += rest == 2 ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The subject as a header value: ASCII as it is, anything else as encoded
// words of whole UTF-8 characters, each word within the 75 characters mail
// allows.
std::string SubjectHeader(const std::string& subject)
{
    bool ascii = true;
    for (unsigned char c : subject) {
        if (c >= 0x80)
            ascii = false;
    }
    if (ascii)
        return subject;
    std::string out;
    std::size_t pos = 0;
    while (pos < subject.size()) {
        // 45 bytes make 60 digits, and with the 12 characters around them a word of 72; 48 bytes
        // would already make 76.
        std::size_t end = std::min(pos + 45, subject.size());
        // Steps back while the cut would fall on a continuation byte (10xxxxxx). For 30 characters
        // of two bytes each, 45 lies inside a character, so the words take 44 and 16 bytes. The
        // limit at pos + 1 keeps the loop advancing even on malformed text.
        while (end < subject.size() && end > pos + 1 && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80)
            --end;
        // A line end followed by a blank continues the header on the next line; readers drop the
        // white space between encoded words, so the subject joins up again.
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(std::string_view(subject).substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

// "Tue, 01 Aug 2023 10:00:00 +0200", local time, without the locale.
std::string DateHeader()
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    // From seconds to minutes; the sign is split off so that the divisions below work on a
    // positive number. An offset of -12600 seconds becomes -210 minutes and prints as "-0330".
    long offset = t.tm_gmtoff / 60;
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[t.tm_wday], t.tm_mday,
                  months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, sign, offset / 60, offset % 60);
    return text;
}

// Writes 12 random bytes as 24 hex digits and adds the sender's domain, taken after the last "@";
// a sender without one gets "localhost".
std::string MessageId(const std::string& from)
{
    unsigned char random[12] = {};
    SecureRandomBytes(random, sizeof random);
    std::string id;
    char hex[3];
    for (unsigned char b : random) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        id += hex;
    }
    const std::size_t at = from.rfind('@');
    return "<" + id + "@" + (at == std::string::npos ? std::string("localhost") : from.substr(at + 1)) + ">";
}

std::string JoinAddresses(const std::vector<std::string>& list)
{
    std::string out;
    for (const std::string& a : list)
        out += (out.empty() ? "" : ", ") + a;
    return out;
}

// The comparison is case-sensitive and also works for types shorter than ten characters, which
// simply don't match.
bool IsMultipart(const SmtpPart& part)
{
    return part.ContentType.compare(0, 10, "multipart/") == 0;
}

// Why the part cannot be sent, or empty when it can.
std::string CheckPart(const SmtpPart& part)
{
    if (part.ContentType.empty() || HasControl(part.ContentType))
        return "invalid content type";
    if (IsMultipart(part)) {
        if (part.Parts.empty())
            return "empty " + part.ContentType + " part";
        for (const SmtpPart& inner : part.Parts) {
            const std::string why = CheckPart(inner);
            if (!why.empty())
                return why;
        }
    }
    return {};
}

// The whole file, read now; false with why.
bool ReadAttachment(const std::string& path, std::string& bytes, std::string& why)
{
    FileHandle file;
    if (DWORD err = file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)) {
        why = "cannot read " + Cp1253ToUtf8(path) + ", error " + std::to_string(err);
        return false;
    }
    std::uint64_t size = 0;
    if (DWORD err = file.GetSize(size)) {
        why = "cannot read " + Cp1253ToUtf8(path) + ", error " + std::to_string(err);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (DWORD err = file.Read(bytes.data(), bytes.size(), &got)) {
        why = "cannot read " + Cp1253ToUtf8(path) + ", error " + std::to_string(err);
        return false;
    }
    // The buffer was sized from the file's length; cutting it to the count actually read keeps
    // zero filler out of the mail.
    bytes.resize(got);
    return true;
}

// Fills one MIME part; false with why.
bool FillPart(CURL* easy, curl_mimepart* target, const SmtpPart& part, std::string& why)
{
    CURLcode rc = CURLE_OK;
    if (IsMultipart(part)) {
        // Until it is attached to target the group belongs to this function, so each failure
        // before that has to free it, along with the parts already in it.
        curl_mime* group = curl_mime_init(easy);
        if (!group) {
            why = "out of memory";
            return false;
        }
        for (const SmtpPart& inner : part.Parts) {
            curl_mimepart* p = curl_mime_addpart(group);
            if (!p || !FillPart(easy, p, inner, why)) {
                curl_mime_free(group);
                if (!p)
                    why = "out of memory";
                return false;
            }
        }
        // The part owns the group from here on.
        rc = curl_mime_subparts(target, group);
        if (rc != CURLE_OK)
            curl_mime_free(group);
    } else if (!part.FilePath.empty()) {
        std::string bytes;
        if (!ReadAttachment(part.FilePath, bytes, why))
            return false;
        const std::size_t slash = part.FilePath.rfind('/');
        const std::string name =
            Cp1253ToUtf8(slash == std::string::npos ? part.FilePath : part.FilePath.substr(slash + 1));
        // curl_mime_data copies the bytes, so the local buffer may go when this function returns.
        // The file name sent is only what follows the last slash: "/tmp/report.pdf" goes out as
        // "report.pdf".
        rc = curl_mime_data(target, bytes.data(), bytes.size());
        if (rc == CURLE_OK)
            rc = curl_mime_filename(target, name.c_str());
        if (rc == CURLE_OK)
            rc = curl_mime_encoder(target, "base64");
    } else {
        rc = curl_mime_data(target, part.Data.data(), part.Data.size());
        // Quoted-printable keeps mostly ASCII text readable, while base64 suits arbitrary bytes;
        // both keep lines within the length mail allows.
        if (rc == CURLE_OK)
            rc = curl_mime_encoder(target,
                                   part.ContentType.compare(0, 5, "text/") == 0 ? "quoted-printable" : "base64");
    }
    if (rc == CURLE_OK)
        rc = curl_mime_type(target, part.ContentType.c_str());
    if (rc != CURLE_OK) {
        why = curl_easy_strerror(rc);
        return false;
    }
    return true;
}

} // namespace

SmtpClient::SmtpClient(std::string host, unsigned port, SmtpSecurity security)
    : host_(std::move(host)), port_(port), security_(std::move(security))
{
}

SmtpClient::~SmtpClient() = default;

// A user name alone is enough to demand TLS, so a login is never sent over an unencrypted
// connection, even when StartTls is off.
bool SmtpClient::UsesTls() const
{
    return security_.StartTls || !security_.UserName.empty();
}

// Blocks until the relay has taken the message or the attempt has failed. A refusal before the
// transfer leaves an existing connection in place.
bool SmtpClient::Send(const SmtpMessage& message)
{
    error_.clear();
    auto refuse = [this](const std::string& why) {
        error_ = why;
        return false;
    };
    // The host is pasted into a URL below, where these characters would end it early or turn part
    // of it into user information, a path or a query.
    if (host_.empty() || HasControl(host_) || host_.find_first_of("/@?#[] ") != std::string::npos)
        return refuse("invalid SMTP host");
    if (port_ == 0 || port_ > 65535)
        return refuse("invalid SMTP port");
    if (!PlainAddress(message.From))
        return refuse("invalid sender address");
    std::vector<std::string> recipients;
    // The three lists form one envelope, without removing duplicates. Bcc appears here only and
    // gets no header, so the other recipients don't see it.
    for (const auto* list : {&message.To, &message.Cc, &message.Bcc}) {
        for (const std::string& a : *list) {
            if (!PlainAddress(a))
                return refuse("invalid recipient address");
            recipients.push_back(a);
        }
    }
    if (recipients.empty())
        return refuse("no recipient");
    // The raw subject has to be checked, because SubjectHeader itself inserts line ends when it
    // folds a long one.
    if (HasControl(message.Subject))
        return refuse("invalid subject");
    if (message.Parts.empty())
        return refuse("no message part");
    for (const SmtpPart& part : message.Parts) {
        const std::string why = CheckPart(part);
        if (!why.empty())
            return refuse(why);
    }
    if (HasControl(security_.UserName) || security_.Password.find_first_of("\r\n") != std::string::npos)
        return refuse("invalid login");

    if (!HttpStartup())
        return refuse("the mail library cannot start");
    if (!handle_) {
        handle_ = std::make_unique<Handle>();
        handle_->easy = curl_easy_init();
    }
    CURL* h = handle_->easy;
    if (!h)
        return refuse("out of memory");
    // The handle keeps its connection between messages, not its options.
    curl_easy_reset(h);

    // libcurl doesn't copy these lists, so their owners stay in scope until the transfer is over.
    SlistOwner rcpt, headers;
    for (const std::string& a : recipients) {
        if (!rcpt.Add("<" + a + ">"))
            return refuse("out of memory");
    }
    bool ok = headers.Add("Date: " + DateHeader()) && headers.Add("From: " + message.From) &&
              headers.Add("Message-ID: " + MessageId(message.From)) &&
              headers.Add("Subject: " + SubjectHeader(message.Subject));
    if (ok && !message.To.empty())
        ok = headers.Add("To: " + JoinAddresses(message.To));
    if (ok && !message.Cc.empty())
        ok = headers.Add("Cc: " + JoinAddresses(message.Cc));
    if (!ok)
        return refuse("out of memory");

    MimeOwner mime;
    mime.mime = curl_mime_init(h);
    if (!mime.mime)
        return refuse("out of memory");
    // The message's parts become siblings under one top-level multipart, which libcurl labels
    // multipart/mixed.
    for (const SmtpPart& part : message.Parts) {
        curl_mimepart* p = curl_mime_addpart(mime.mime);
        if (!p)
            return refuse("out of memory");
        std::string why;
        if (!FillPart(h, p, part, why))
            return refuse(why);
    }

    // Starts out empty, so that after a failure its first byte tells whether libcurl wrote a
    // detailed message.
    char errbuf[CURL_ERROR_SIZE] = "";
    // The "smtp" scheme starts unencrypted; where TLS is wanted, the connection is upgraded by
    // STARTTLS before login and mail.
    const std::string url = "smtp://" + host_ + ":" + std::to_string(port_);
    const std::string from = "<" + message.From + ">";
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, ConnectTimeout);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, ResponseTimeout);
    // A relay that stops taking the data.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, ResponseTimeout);
    if (UsesTls()) {
        // CURLUSESSL_ALL makes TLS a condition: with a relay that doesn't offer it the transfer
        // fails and doesn't go on in the clear.
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        // The authorities given, else those OpenSSL's own variables name
        // (as the HTTP client does), else the system's.
        const char* ca_file = std::getenv("SSL_CERT_FILE");
        const char* ca_dir = std::getenv("SSL_CERT_DIR");
        // CaFile takes precedence over both variables. A temporary string will do for the option,
        // since libcurl copies it.
        if (!security_.CaFile.empty())
            curl_easy_setopt(h, CURLOPT_CAINFO, SysPath(security_.CaFile).c_str());
        else if (ca_file && *ca_file)
            curl_easy_setopt(h, CURLOPT_CAINFO, ca_file);
        // Unlike the file variable, the folder isn't an alternative to SSL_CERT_FILE: when both
        // are set, both are used.
        if (security_.CaFile.empty() && ca_dir && *ca_dir)
            curl_easy_setopt(h, CURLOPT_CAPATH, ca_dir);
    }
    if (!security_.UserName.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, security_.UserName.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, security_.Password.c_str());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    // By default libcurl gives up the whole message when the relay refuses one of the recipients.
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.mime);

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        connected_ = false;
        handle_.reset(); // a broken dialogue is not resumed
        error_ = *errbuf ? errbuf : curl_easy_strerror(rc);
        return false;
    }
    connected_ = true;
    return true;
}

} // namespace platform
