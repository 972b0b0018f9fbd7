// What the mail tests share: the messages the SMTP sinks of the test
// services keep (scripts/services/smtp_sink.py: NNNNNN.eml with the bytes
// as received and NNNNNN.json with the envelope), found by recipient since
// every test of the run shares the sinks; and a small MIME reader that
// takes a message apart as a mail program would, so that the tests check
// what arrives, decoded, rather than what the client meant to send.
#pragma once

#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The value of a test service's variable (ServiceEnv).
inline std::string MailServiceEnv(const char* name)
{
    return ServiceEnv(name);
}

// An address no other test of the run uses.
inline std::string UniqueRecipient(const std::string& tag)
{
    static int counter = 0;
    return tag + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + "@orvik.test";
}

// The stems (folder/NNNNNN) of the messages in the sink folder whose
// envelope names the recipient, oldest first.
inline std::vector<std::string> SinkMessagesFor(const std::string& folder, const std::string& recipient)
{
    std::vector<std::string> stems;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".eml")
            continue;
        std::string stem = entry.path().string();
        stem.resize(stem.size() - 4);
        if (ReadFileText(stem + ".json").find("\"" + recipient + "\"") != std::string::npos)
            stems.push_back(stem);
    }
    std::sort(stems.begin(), stems.end());
    return stems;
}

// Waits until the sink holds count messages for the recipient; their stems.
inline std::vector<std::string> WaitSinkMessages(const std::string& folder, const std::string& recipient,
                                                 std::size_t count = 1, int limit_ms = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        std::vector<std::string> stems = SinkMessagesFor(folder, recipient);
        if (stems.size() >= count || std::chrono::steady_clock::now() > deadline)
            return stems;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// One part of a message (or the message itself), decoded.
struct MimePart {
    std::map<std::string, std::string> Headers; // names in lower case, values unfolded
    std::string Type;                           // "multipart/mixed", lower case, without parameters
    std::map<std::string, std::string> Params;  // content-type parameters, names in lower case
    std::string Body;                           // the body after its transfer encoding is undone
    std::vector<MimePart> Parts;                // of a multipart
    std::string Header(const std::string& name) const
    {
        auto it = Headers.find(name);
        return it == Headers.end() ? std::string() : it->second;
    }
};

namespace mimetest {

inline std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline std::string Trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

inline std::string DecodeBase64(const std::string& text)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    int bits = 0, buffer = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0)
            continue;
        buffer = (buffer << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

inline std::string DecodeQuotedPrintable(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\n') { // soft break (LF)
            i += 1;
        } else if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') { // soft break
            i += 2;
        } else if (i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// "=?UTF-8?B?...?=" words of a header value decoded (B and Q forms).
inline std::string DecodeWords(const std::string& value)
{
    std::string out;
    std::size_t pos = 0;
    bool last_was_word = false;
    while (pos < value.size()) {
        const std::size_t start = value.find("=?", pos);
        if (start == std::string::npos) {
            out += value.substr(pos);
            break;
        }
        const std::string between = value.substr(pos, start - pos);
        if (!(last_was_word && Trimmed(between).empty()))
            out += between;
        const std::size_t q1 = value.find('?', start + 2);
        const std::size_t q2 = q1 == std::string::npos ? q1 : value.find('?', q1 + 1);
        const std::size_t end = q2 == std::string::npos ? q2 : value.find("?=", q2 + 1);
        if (end == std::string::npos) {
            out += value.substr(start);
            break;
        }
        const std::string encoding = Lower(value.substr(q1 + 1, q2 - q1 - 1));
        const std::string text = value.substr(q2 + 1, end - q2 - 1);
        if (encoding == "b") {
            out += DecodeBase64(text);
        } else {
            std::string q = text;
            std::replace(q.begin(), q.end(), '_', ' ');
            out += DecodeQuotedPrintable(q);
        }
        pos = end + 2;
        last_was_word = true;
    }
    return out;
}

} // namespace mimetest

// Takes a message (or a part) apart: headers, content type and its
// parameters, the body decoded, the parts of a multipart.
inline MimePart ParseMime(const std::string& raw)
{
    using namespace mimetest;
    MimePart part;
    std::size_t split = raw.find("\r\n\r\n");
    std::size_t body_at = split == std::string::npos ? raw.size() : split + 4;
    if (split == std::string::npos) {
        split = raw.find("\n\n");
        body_at = split == std::string::npos ? raw.size() : split + 2;
    }
    std::string head = raw.substr(0, split == std::string::npos ? raw.size() : split);
    // Unfold, then one header a line.
    std::string unfolded;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '\r')
            continue;
        if (head[i] == '\n' && i + 1 < head.size() && (head[i + 1] == ' ' || head[i + 1] == '\t'))
            continue;
        unfolded += head[i];
    }
    std::size_t line_start = 0;
    while (line_start <= unfolded.size()) {
        std::size_t line_end = unfolded.find('\n', line_start);
        if (line_end == std::string::npos)
            line_end = unfolded.size();
        const std::string line = unfolded.substr(line_start, line_end - line_start);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos)
            part.Headers[Lower(Trimmed(line.substr(0, colon)))] = Trimmed(line.substr(colon + 1));
        line_start = line_end + 1;
    }
    const std::string content_type = part.Header("content-type");
    std::size_t semi = content_type.find(';');
    part.Type = Lower(Trimmed(content_type.substr(0, semi)));
    while (semi != std::string::npos) {
        const std::size_t next = content_type.find(';', semi + 1);
        const std::string param = content_type.substr(semi + 1, next == std::string::npos ? next : next - semi - 1);
        const std::size_t eq = param.find('=');
        if (eq != std::string::npos) {
            std::string value = Trimmed(param.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            part.Params[Lower(Trimmed(param.substr(0, eq)))] = value;
        }
        semi = next;
    }
    const std::string body = raw.substr(std::min(body_at, raw.size()));
    if (part.Type.rfind("multipart/", 0) == 0) {
        const std::string delimiter = "--" + part.Params["boundary"];
        std::size_t at = body.find(delimiter);
        while (at != std::string::npos) {
            std::size_t start = at + delimiter.size();
            if (body.compare(start, 2, "--") == 0)
                break;
            start = body.find('\n', start);
            if (start == std::string::npos)
                break;
            ++start;
            const std::size_t next = body.find(delimiter, start);
            if (next == std::string::npos)
                break;
            std::size_t end = next;
            // The line break before the delimiter belongs to it.
            if (end > start && body[end - 1] == '\n')
                --end;
            if (end > start && body[end - 1] == '\r')
                --end;
            part.Parts.push_back(ParseMime(body.substr(start, end - start)));
            at = next;
        }
        return part;
    }
    const std::string encoding = Lower(part.Header("content-transfer-encoding"));
    if (encoding == "base64")
        part.Body = DecodeBase64(body);
    else if (encoding == "quoted-printable")
        part.Body = DecodeQuotedPrintable(body);
    else
        part.Body = body;
    return part;
}
