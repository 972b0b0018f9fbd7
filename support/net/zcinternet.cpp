/*
 * Sends one HTTP request at a time and turns its outcome into a bool, an error number and a text.
 * Get, Post and PostForm all end in Request, which gathers the header lines, checks the URL,
 * sends, and judges the status. The exchange then stays in request_, from which ReadPiece,
 * ReadResponse and Discard draw the body. The next request drops it, so an answer has to be read
 * before that. HttpGetToStream runs the whole sequence on a client of its own.
 */
#include "support/net/zcinternet.h"

#include "platform/base/text.h"

#include <cstdio>

namespace {

const char16_t kDefaultHeader[] =
    u"User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.0; Trident/5.0; BOIE9;ENGB)\r\n";
const char kAgentName[] = "Tesk Marlov";

std::u16string NumberText(const char* prefix, platform::DWORD number)
{
    // Holds only the number, at most ten digits for 32 bits; the prefix is joined outside it and
    // may have any length.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u", number);
    return platform::WideFromUtf8(prefix) + platform::WideFromUtf8(buf);
}

} // namespace

// A constructor can't return the failure, so callers test IsOpen afterwards, as HttpGetToStream
// does.
zCINTERNET::zCINTERNET()
{
    Open();
}

zCINTERNET::~zCINTERNET() = default;

bool zCINTERNET::Open()
{
    request_.reset();
    IsOpen = false;
    LastError = 0;
    Status = 0;
    // Set again at each Open, so a caller that wants no default line must clear it afterwards.
    SendDefaultHeader = true;
    // There is no separate "attempt a connection" step here: the connection
    // is made per request.
    if (!platform::HttpStartup()) {
        LastError = platform::GetLastError();
        ErrorText = NumberText("InternetOpen error ", LastError);
        return false;
    }
    DefaultHeader = kDefaultHeader;
    IsOpen = true;
    return true;
}

// Returns false in every case, so that a failing step can be left with a single return statement.
bool zCINTERNET::StepFailed(const char* prefix, platform::DWORD error)
{
    LastError = error;
    ErrorText = NumberText(prefix, error);
    return false;
}

// A null body marks a request without one. An empty but non-null body still counts as a POST when
// the status is judged.
bool zCINTERNET::Request(const char* verb, const std::u16string& url, const std::string* body,
                         const platform::TStringList* headers)
{
    // The header block: the caller's lines, then the default line.
    std::vector<std::string> lines;
    if (headers) {
        for (int i = 0; i < headers->Count(); ++i)
            lines.push_back((*headers)[i]);
    }
    if (SendDefaultHeader && !DefaultHeader.empty()) {
        // DefaultHeader may end in CR LF, but the lines handed to Send carry no line ends.
        std::string line = platform::WideTo1253(DefaultHeader);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }

    // Dropped before the URL is checked: after a bad URL the reading methods report no request
    // instead of the previous answer.
    request_.reset();

    std::string utf8_url = platform::WideToUtf8(url);
    platform::UrlParts parts;
    if (!platform::CrackUrl(utf8_url, parts))
        return StepFailed("InternetCrackUrl error ", platform::GetLastError());

    request_ = std::make_unique<platform::HttpExchange>();
    if (!request_->Send(verb, utf8_url, lines, body ? *body : std::string(), kAgentName)) {
        switch (request_->FailedStep()) {
        case platform::HttpExchange::Step::Connect:
            return StepFailed("InternetConnect error ", request_->Error());
        case platform::HttpExchange::Step::Open:
            return StepFailed("HttpOpenRequest error ", request_->Error());
        default:
            return StepFailed("HttpSendRequest error ", request_->Error());
        }
    }
    Status = request_->Status();
    if (Status == 0)
        return StepFailed("HttpQueryInfo error ", platform::ERROR_HTTP_INVALID_SERVER_RESPONSE);
    if (Status == 200 || Status == 201)
        return true;
    // A GET answered with 404 gets the status in ErrorText, and its body is read out into
    // ResponseText, so nothing is left for ReadPiece. A POST answered so keeps its body unread for
    // the caller, and LastError 0 tells this case from a failed step.
    if (body == nullptr) {
        ErrorText = NumberText("HttpQueryInfo got error status: ", Status);
        LastError = 0xFFFFFFFFu;
        ReadResponse(&ResponseText);
    } else {
        LastError = 0;
    }
    return false;
}

bool zCINTERNET::Get(const std::u16string& url, const platform::TStringList* headers)
{
    return Request("GET", url, nullptr, headers);
}

bool zCINTERNET::Post(const std::u16string& url, const std::string& body,
                      const platform::TStringList* headers)
{
    return Request("POST", url, &body, headers);
}

// The fields {a: "1 2", b: "x"} are sent as "a=1%202&b=x".
bool zCINTERNET::PostForm(const std::u16string& url,
                          const std::multimap<std::string, std::string>& fields)
{
    std::string body;
    for (const auto& [name, value] : fields) {
        // Works as the test for the first field even with an empty name, since each field adds at
        // least its "=".
        if (!body.empty())
            body += '&';
        body += name;
        body += '=';
        body += UrlEncodeValue(value);
    }
    platform::TStringList headers;
    headers.Add("Content-Type: application/x-www-form-urlencoded");
    return Post(url, body, &headers);
}

std::size_t zCINTERNET::ReadPiece(void* buf, std::size_t size)
{
    return request_ ? request_->Read(buf, size) : 0;
}

bool zCINTERNET::ReadResponse(std::string* text)
{
    if (text)
        text->clear();
    if (!request_)
        return false;
    // Appends by length, so zero bytes in the body survive. With a null text the loop still drains
    // the answer.
    char buf[1024];
    std::size_t n;
    while ((n = ReadPiece(buf, sizeof buf - 1)) > 0) {
        if (text)
            text->append(buf, n);
    }
    return true;
}

bool zCINTERNET::Discard()
{
    if (!request_)
        return false;
    char buf[1024];
    while (ReadPiece(buf, sizeof buf) > 0) {
    }
    return true;
}

// An answer of 200 with an empty body also returns false, since no byte was written.
bool HttpGetToStream(const std::u16string& url, platform::TMemoryStream& stream)
{
    zCINTERNET client;
    if (!client.IsOpen)
        return false;
    if (!client.Get(url))
        return false;
    bool wrote = false;
    char buf[128];
    std::size_t n;
    while ((n = client.ReadPiece(buf, sizeof buf - 1)) > 0) {
        stream.Write(buf, static_cast<std::int64_t>(n));
        wrote = true;
    }
    return wrote;
}

std::string UrlEncodeValue(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 3);
    // Unsigned, so that a byte from 0x80 up prints as two digits: 0xC1 becomes "%c1". A negative
    // char would be widened to eight.
    for (unsigned char b : text) {
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out += static_cast<char>(b);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", b);
            out += hex;
        }
    }
    return out;
}
