// The system's HTTP and HTTPS client: GET, POST with a body and URL-encoded
// form posts, success only for the status codes 200 and 201, the failing
// step and its error number kept as text.
//
// One object per exchange, owned by one thread. Each request replaces the
// previous one; the answer of the last request stays readable until the
// next request or the end of the object.
#pragma once

#include "platform/net/http.h"
#include "platform/base/memstream.h"
#include "platform/base/stringlist.h"
#include "platform/base/winerror.h"

#include <map>
#include <memory>
#include <string>

class zCINTERNET {
public:
    zCINTERNET();
    ~zCINTERNET();
    zCINTERNET(const zCINTERNET&) = delete;
    zCINTERNET& operator=(const zCINTERNET&) = delete;

    bool Open();

    // header lines are code page 1253 text without line ends.
    bool Get(const std::u16string& url, const platform::TStringList* headers = nullptr);
    bool Post(const std::u16string& url, const std::string& body,
              const platform::TStringList* headers = nullptr);
    // Fields in key order (equal names in insertion order), values encoded
    // by UrlEncodeValue, names as they are.
    bool PostForm(const std::u16string& url, const std::multimap<std::string, std::string>& fields);

    // The body of the current answer, read in pieces of up to 1023 bytes;
    // text (cleared first) may be null. False without a request.
    bool ReadResponse(std::string* text);
    // Reads and drops the rest of the current answer; false without a request.
    bool Discard();
    // Reads the next piece of up to size bytes of the current answer; 0 at
    // its end or without a request.
    std::size_t ReadPiece(void* buf, std::size_t size);

    bool IsOpen = false;
    bool SendDefaultHeader = true;
    std::u16string DefaultHeader;
    // The failing step's Windows error; 0xFFFFFFFF for a GET answered with
    // another status than 200 or 201, 0 for a POST answered so.
    platform::DWORD LastError = 0;
    platform::DWORD Status = 0;
    // The failing step's name, " error " and its number.
    std::u16string ErrorText;
    // The body of a GET answer whose status was not 200 or 201.
    std::string ResponseText;

private:
    bool Request(const char* verb, const std::u16string& url, const std::string* body,
                 const platform::TStringList* headers);
    bool StepFailed(const char* prefix, platform::DWORD error);

    std::unique_ptr<platform::HttpExchange> request_;
};

// GET into a stream, in pieces of up to 127 bytes; true when at least one
// byte arrived.
bool HttpGetToStream(const std::u16string& url, platform::TMemoryStream& stream);

// Percent-encoding: A-Z, a-z, 0-9, "-", ".", "_" and "~" stay, every other
// byte becomes "%" and two lower-case hexadecimal digits.
std::string UrlEncodeValue(const std::string& text);
