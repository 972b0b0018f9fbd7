#include "platform/net/smtp.h"

#include "platform/base/random.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fspath.h"
#include "platform/net/http.h"

#include <curl/curl.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace platform {

struct SmtpClient::Handle {
    CURL* easy = nullptr;
    ~Handle()
    {
        if (easy)
            curl_easy_cleanup(easy);
    }
};

namespace {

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

bool HasControl(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// An address that can stand in a header and in the dialogue as it is.
bool PlainAddress(const std::string& address)
{
    if (address.empty() || HasControl(address))
        return false;
    for (char c : address)
        if (c == '<' || c == '>' || c == ' ' || c == ',' || c == ';' || c == '"')
            return false;
    return true;
}

std::string Base64(std::string_view bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The subject as a header value: plain ASCII as it is, anything else as
// encoded words of whole UTF-8 characters (each word within the 75
// characters mail allows).
std::string SubjectHeader(const std::string& subject)
{
    bool plain = true;
    for (unsigned char c : subject)
        if (c >= 0x80)
            plain = false;
    if (plain)
        return subject;
    std::string out;
    std::size_t pos = 0;
    while (pos < subject.size()) {
        std::size_t end = pos + 45 < subject.size() ? pos + 45 : subject.size();
        // Back to the start of a character.
        while (end < subject.size() && end > pos && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80)
            --end;
        if (!out.empty())
            out += ' ';
        out += "=?UTF-8?B?" + Base64(std::string_view(subject).substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

// "Tue, 01 Aug 2023 10:00:00 +0200" in the local time, without the locale.
std::string DateHeader()
{
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    long offset = t.tm_gmtoff / 60;
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[t.tm_wday], t.tm_mday,
                  months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, sign, offset / 60, offset % 60);
    return text;
}

std::string MessageId(const std::string& from)
{
    std::uint32_t a = 0, b = 0;
    SecureRandomRange(0, 0xFFFFFFFFu, a);
    SecureRandomRange(0, 0xFFFFFFFFu, b);
    const std::size_t at = from.rfind('@');
    const std::string domain = at == std::string::npos ? std::string("localhost") : from.substr(at + 1);
    char text[40];
    std::snprintf(text, sizeof text, "%08x%08x.%ld", a, b, static_cast<long>(std::time(nullptr)));
    return "<" + std::string(text) + "@" + domain + ">";
}

std::string JoinAddresses(const std::vector<std::string>& list)
{
    std::string out;
    for (const std::string& a : list)
        out += (out.empty() ? "" : ", ") + a;
    return out;
}

bool TextType(const std::string& content_type)
{
    return content_type.compare(0, 5, "text/") == 0;
}

} // namespace

SmtpClient::SmtpClient(std::string host, unsigned port) : host_(std::move(host)), port_(port) {}

SmtpClient::~SmtpClient() = default;

bool SmtpClient::Send(const SmtpMessage& message)
{
    error_.clear();
    auto refuse = [this](const std::string& why) {
        error_ = why;
        return false;
    };
    if (host_.empty() || HasControl(host_) || host_.find_first_of("/@?#[] ") != std::string::npos)
        return refuse("invalid SMTP host");
    if (!PlainAddress(message.From))
        return refuse("invalid sender address");
    std::vector<std::string> recipients;
    for (const auto* list : {&message.To, &message.Cc, &message.Bcc})
        for (const std::string& a : *list) {
            if (!PlainAddress(a))
                return refuse("invalid recipient address");
            recipients.push_back(a);
        }
    if (recipients.empty())
        return refuse("no recipient");
    if (HasControl(message.Subject))
        return refuse("invalid subject");
    if (message.Parts.empty())
        return refuse("no message part");
    for (const SmtpPart& part : message.Parts) {
        if (part.ContentType.empty() || HasControl(part.ContentType))
            return refuse("invalid content type");
        if (!part.FilePath.empty() && !FileExists(part.FilePath))
            return refuse("cannot read " + part.FilePath);
    }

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

    char errbuf[CURL_ERROR_SIZE] = "";
    const std::string url = "smtp://" + (host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_) + ":" +
                            std::to_string(port_);
    SlistOwner rcpt, headers;
    for (const std::string& a : recipients)
        if (!rcpt.Add("<" + a + ">"))
            return refuse("out of memory");
    bool ok = headers.Add("Date: " + DateHeader()) && headers.Add("From: " + message.From) &&
              headers.Add("Message-ID: " + MessageId(message.From)) && headers.Add("Subject: " + SubjectHeader(message.Subject));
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
    for (const SmtpPart& part : message.Parts) {
        curl_mimepart* p = curl_mime_addpart(mime.mime);
        if (!p)
            return refuse("out of memory");
        CURLcode rc;
        if (!part.FilePath.empty()) {
            rc = curl_mime_filedata(p, SysPath(part.FilePath).c_str());
            const std::size_t slash = part.FilePath.rfind('/');
            const std::string name =
                Cp1253ToUtf8(slash == std::string::npos ? part.FilePath : part.FilePath.substr(slash + 1));
            if (rc == CURLE_OK)
                rc = curl_mime_filename(p, name.c_str());
        } else {
            rc = curl_mime_data(p, part.Data.data(), part.Data.size());
        }
        if (rc == CURLE_OK)
            rc = curl_mime_type(p, part.ContentType.c_str());
        if (rc == CURLE_OK)
            rc = curl_mime_encoder(p, TextType(part.ContentType) && part.FilePath.empty() ? "quoted-printable" : "base64");
        if (rc != CURLE_OK)
            return refuse(curl_easy_strerror(rc));
    }

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, ConnectTimeout);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, ResponseTimeout);
    // A relay that stops answering in the middle of the data.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, ResponseTimeout);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, ("<" + message.From + ">").c_str());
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
