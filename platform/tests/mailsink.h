// The SMTP sink of the test services, read back: the messages it kept
// (ORVIK_TEST_SMTP_DIR/NNNNNN.eml with NNNNNN.json, the envelope) and a
// small reader of what they hold (headers, parts, decoded bodies), enough
// to check what a program sent.
#pragma once

#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The sink's port; a test that needs the sink fails without it.
inline unsigned SmtpSinkPort()
{
    const char* port = std::getenv("ORVIK_TEST_SMTP_PORT");
    EXPECT_TRUE(port && *port) << "ORVIK_TEST_SMTP_PORT is not set: start scripts/services/start-all.sh";
    // EXPECT_TRUE records a failure but does not leave the function, so an unset variable still
    // needs a value to return, here port 1. Text without leading digits gives 0.
    return port ? static_cast<unsigned>(std::strtoul(port, nullptr, 10)) : 1;
}

inline std::string SmtpSinkDir()
{
    const char* dir = std::getenv("ORVIK_TEST_SMTP_DIR");
    EXPECT_TRUE(dir && *dir) << "ORVIK_TEST_SMTP_DIR is not set: start scripts/services/start-all.sh";
    // The fallback path lets the caller carry on after the failed expectation: SinkMessages then
    // finds no folder and returns an empty list.
    return dir ? dir : "/nonexistent";
}

// The kept messages' files without extension, oldest first.
inline std::vector<std::string> SinkMessages()
{
    std::vector<std::string> stems;
    std::error_code ec;
    // With the error_code overload a folder that cannot be opened yields an empty range instead of
    // an exception.
    for (const auto& e : std::filesystem::directory_iterator(SmtpSinkDir(), ec))
        if (e.path().extension() == ".eml")
            stems.push_back((e.path().parent_path() / e.path().stem()).string());
    // Directory order is unspecified. The numbers in the names are zero-padded, so sorting them as
    // text also sorts them by number.
    std::sort(stems.begin(), stems.end());
    return stems;
}

// An address that no other test sends to (tests share the sink):
// local.<pid>.<n>@example.com.
inline std::string UniqueAddress(const std::string& local)
{
    // The counter separates addresses within one process, the pid those of test programs running
    // at the same time.
    static int counter = 0;
    return local + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + "@example.com";
}

// The kept messages whose envelope names the recipient, oldest first,
// waiting up to limit_ms for at least `count` of them.
inline std::vector<std::string> SinkMessagesTo(const std::string& address, std::size_t count = 0, int limit_ms = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    // The folder is listed afresh in each round, and the first look happens before any waiting.
    // With the default count of 0 the call therefore returns at once with whatever is there.
    for (;;) {
        std::vector<std::string> found;
        // The quotes are part of the search, so an address that is merely the tail of a longer one
        // does not match.
        for (const std::string& stem : SinkMessages())
            if (ReadFileText(stem + ".json").find("\"" + address + "\"") != std::string::npos)
                found.push_back(stem);
        // Running out of time is not reported as a failure: the caller gets the shorter list and
        // has to check its size.
        if (found.size() >= count || std::chrono::steady_clock::now() > deadline)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace mailtest {

inline std::string Base64Decode(const std::string& text)
{
    std::string out;
    unsigned value = 0;
    int bits = 0;
    // Characters outside the alphabet, such as line breaks and "=" padding, are skipped, so
    // wrapped text needs no preparation.
    for (char c : text) {
        int d;
        if (c >= 'A' && c <= 'Z')
            d = c - 'A';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            d = c - '0' + 52;
        else if (c == '+')
            d = 62;
        else if (c == '/')
            d = 63;
        else
            continue;
        // Each character adds 6 bits and a byte leaves as soon as 8 are there. For "TW", 19 and 22
        // make 1238 with 12 bits; shifted right by 4 that is 77, "M", and 4 bits wait for the next
        // character. Older bits may run off the top of the unsigned value, as only the low ones
        // are read.
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

inline std::string QuotedPrintableDecode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) {
            // The loop's own ++i steps over one character more, so 2 skips "=\r\n" and 1 skips
            // "=\n".
            i += text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n' ? 2 : 1; // soft break
            continue;
        }
        // An escape needs two characters after the "=": "=3D" gives 61, which is "=" itself. With
        // fewer left only the "=" is dropped. std::stoi throws when the first of them cannot start
        // a hex number.
        if (i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// Header block and body of a message or part (split at the first empty line).
inline void SplitHeaders(const std::string& text, std::string& headers, std::string& body)
{
    std::size_t at = text.find("\r\n\r\n");
    std::size_t skip = 4;
    if (at == std::string::npos) {
        at = text.find("\n\n");
        skip = 2;
    }
    // Text without an empty line counts as headers only, with an empty body.
    headers = at == std::string::npos ? text : text.substr(0, at);
    body = at == std::string::npos ? std::string() : text.substr(at + skip);
}

// The value of a header (unfolded), compared without case; "" when missing.
inline std::string Header(const std::string& headers, const std::string& name)
{
    std::string unfolded;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (headers[i] == '\r')
            continue;
        // Only the line break of a folded header goes; the blank or tab that starts the next line
        // stays in the value.
        if (headers[i] == '\n' && i + 1 < headers.size() && (headers[i + 1] == ' ' || headers[i + 1] == '\t'))
            continue;
        unfolded += headers[i];
    }
    std::size_t pos = 0;
    while (pos < unfolded.size()) {
        std::size_t end = unfolded.find('\n', pos);
        if (end == std::string::npos)
            end = unfolded.size();
        const std::string line = unfolded.substr(pos, end - pos);
        const std::size_t colon = line.find(':');
        // The colon's position is compared first, so the name has to match in full and std::equal
        // never reads past the line. The first header of that name wins.
        if (colon == name.size() && std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ')
                ++v;
            return line.substr(v);
        }
        pos = end + 1;
    }
    return "";
}

// A header value with its "=?UTF-8?B?...?=" words decoded.
inline std::string DecodeWords(const std::string& value)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < value.size()) {
        const std::size_t start = value.find("=?UTF-8?B?", pos);
        if (start == std::string::npos) {
            out += value.substr(pos);
            break;
        }
        std::string between = value.substr(pos, start - pos);
        // Blanks that merely separate two encoded words are not part of the text:
        // "=?UTF-8?B?QQ==?= =?UTF-8?B?Qg==?=" gives "AB". Blanks before the first word are kept.
        if (between.find_first_not_of(' ') != std::string::npos || out.empty())
            out += between;
        const std::size_t end = value.find("?=", start + 10);
        out += Base64Decode(value.substr(start + 10, end - start - 10));
        pos = end + 2;
    }
    return out;
}

struct Part {
    // The raw block, still folded; read it with Header().
    std::string Headers;
    std::string Body; // decoded
};

inline std::string DecodeBody(const std::string& headers, const std::string& body)
{
    const std::string encoding = Header(headers, "Content-Transfer-Encoding");
    if (encoding == "base64")
        return Base64Decode(body);
    if (encoding == "quoted-printable")
        return QuotedPrintableDecode(body);
    // Other encodings, such as 7bit and 8bit, leave the body as it stands.
    return body;
}

// The parts of a multipart message (one part for any other), decoded.
inline std::vector<Part> Parts(const std::string& message)
{
    std::string headers, body;
    SplitHeaders(message, headers, body);
    const std::string type = Header(headers, "Content-Type");
    const std::size_t b = type.find("boundary=");
    if (b == std::string::npos)
        return {Part{headers, DecodeBody(headers, body)}};
    std::string boundary = type.substr(b + 9);
    // A quoted boundary ends at its closing quote, which leaves out parameters that follow it.
    if (!boundary.empty() && boundary.front() == '"')
        boundary = boundary.substr(1, boundary.find('"', 1) - 1);
    std::vector<Part> parts;
    const std::string marker = "--" + boundary;
    // Starting at the first marker passes over any text in front of the parts.
    std::size_t pos = body.find(marker);
    while (pos != std::string::npos) {
        pos += marker.size();
        // A marker followed by "--" closes the multipart; what comes after it is ignored.
        if (body.compare(pos, 2, "--") == 0)
            break;
        const std::size_t next = body.find(marker, pos);
        std::string chunk = body.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        while (!chunk.empty() && (chunk.front() == '\r' || chunk.front() == '\n'))
            chunk.erase(0, 1);
        // The line break before a marker belongs to the marker. Just one is removed, so empty
        // lines that end the part's own text survive.
        if (chunk.size() >= 2 && chunk.compare(chunk.size() - 2, 2, "\r\n") == 0)
            chunk.resize(chunk.size() - 2);
        Part part;
        std::string part_body;
        SplitHeaders(chunk, part.Headers, part_body);
        // The part's own headers decide the decoding, not those of the message. A multipart inside
        // a part is not split further.
        part.Body = DecodeBody(part.Headers, part_body);
        parts.push_back(std::move(part));
        pos = next;
    }
    return parts;
}

} // namespace mailtest
