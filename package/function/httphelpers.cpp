// The HTTP helpers of TTeskFunction: form posts and fetches over the
// platform's HTTP client.
#include "package/function/teskfunction.h"

#include "platform/base/text.h"
#include "platform/net/http.h"

#include <vector>

namespace {

constexpr const char* kAgent = "Tesk Marlov";
// The longest part of an address that the address splitter takes.
constexpr std::size_t kUrlPartLimit = 1024;

// Records a failed step as the callers read it: the number appended to the
// reply text and stored through the error pointer.
bool Fail(platform::DWORD number, platform::DWORD* error, std::string* reply)
{
    if (reply)
        *reply += std::to_string(number);
    if (error)
        *error = number;
    return false;
}

// The address as it is requested: scheme, host and port, path and extra
// information, without user information.
bool RequestAddress(const std::string& url, std::string& address)
{
    platform::UrlParts parts;
    if (!platform::CrackUrl(url, parts))
        return false;
    for (const std::string* part : {&parts.Scheme, &parts.Host, &parts.Path, &parts.Extra})
        if (part->size() >= kUrlPartLimit) {
            platform::SetLastError(platform::ERROR_INSUFFICIENT_BUFFER);
            return false;
        }
    address = parts.Scheme + "://" + parts.Host + ":" + std::to_string(parts.Port) + parts.Path + parts.Extra;
    return true;
}

// True when the reply's first word (split at blanks, tabs and line ends
// after trimming) is "Error" in any letter case, alone or followed by a
// character that is no letter: "Error: bad card" and "ERROR" are, "Errors
// found" is not.
bool FirstWordIsError(const std::string& reply)
{
    std::deque<std::string> words;
    TTeskFunction::AnsiSplit(platform::Trim(reply), " \t\n\r", words, 2);
    if (words.empty() || words.front().size() < 5 || !platform::AnsiSameText(words.front().substr(0, 5), "Error"))
        return false;
    if (words.front().size() == 5)
        return true;
    const unsigned char next = static_cast<unsigned char>(words.front()[5]);
    return platform::AnsiUpperChar(next) == platform::AnsiLowerChar(next);
}

// The shared steps of a POST and a GET after the request was set up.
bool Exchange(platform::HttpExchange& request, const char* verb, const std::string& address,
              const std::vector<std::string>& headers, const std::string& body, platform::DWORD* error,
              std::string* reply)
{
    request.SetHttp10(true);
    if (!request.Send(verb, address, headers, body, kAgent))
        return Fail(request.Error(), error, reply);
    if (request.Status() >= 400)
        return Fail(request.Status(), error, reply);
    const std::string answer = TTeskFunction::IEReadFile(request);
    if (FirstWordIsError(answer))
        return false;
    if (reply)
        *reply = answer;
    return true;
}

// The steps before a request: the HTTP library, the address split and its
// parts checked. False, with the failure reported, when one fails.
bool Prepare(const std::string& url, std::string& address, platform::DWORD* error, std::string* reply)
{
    if (!platform::HttpStartup() || !RequestAddress(url, address))
        return Fail(platform::GetLastError(), error, reply);
    return true;
}

std::vector<std::string> RequestHeaders(const std::string& referrer)
{
    std::vector<std::string> headers;
    if (!referrer.empty())
        headers.push_back("Referer: " + referrer);
    return headers;
}

} // namespace

bool TTeskFunction::PostData(const std::string& url, const std::deque<std::string>& names,
                             const std::deque<std::string>& values, platform::DWORD* error, std::string* reply,
                             std::string referrer)
{
    std::string address;
    if (!Prepare(url, address, error, reply))
        return false;

    std::string body;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            body += '&';
        body += zHTMLEncode(names[i]);
        if (i >= values.size())
            body += '=';
        else if (values[i] != "_TESK_NO_VALUE_")
            body += '=' + zHTMLEncode(values[i]);
    }
    std::vector<std::string> headers = RequestHeaders(referrer);
    headers.push_back("Content-Type: application/x-www-form-urlencoded");
    platform::HttpExchange request;
    return Exchange(request, "POST", address, headers, body, error, reply);
}

bool TTeskFunction::GetHttpData(const std::string& url, platform::DWORD* error, std::string* reply,
                                std::string referrer)
{
    std::string address;
    if (!Prepare(url, address, error, reply))
        return false;
    // The address goes out as it is written, so that the user name and
    // password in it log in.
    platform::HttpExchange request;
    return Exchange(request, "GET", url, RequestHeaders(referrer), {}, error, reply);
}

std::string TTeskFunction::IEReadFile(platform::HttpExchange& request)
{
    std::string reply;
    char piece[99];
    for (;;) {
        const std::size_t n = request.Read(piece, sizeof piece);
        if (n == 0)
            break;
        reply.append(piece, n);
    }
    return reply;
}
