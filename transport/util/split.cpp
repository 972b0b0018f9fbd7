/*
 * Splits text, reads decimal numbers and converts IPv4 addresses between number and text. ip2long
 * builds on the other parts: split2 cuts the text, ReadDecimal checks each piece, and ReadDecimal
 * in turn trims with TrimControls.
 */
#include "transport/util/split.h"

#include "package/function/teskfunction.h"
#include "support/text/strutil.h"

#include <charconv>
#include <limits>

namespace encdec {

void split(const std::string& text, const std::string& separators, std::deque<std::string>& output,
           int max_pieces)
{
    // The component package's splitting is the same rule.
    TTeskFunction::AnsiSplit(text, separators, output, max_pieces);
}

void split2(const std::string& text, const std::string& separators, std::deque<std::string>& output,
            int max_pieces)
{
    output.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        // With "a;;b;c" and 2, "a" is stored first; then 1 + 1 == 2 and the rest ";b;c" becomes
        // the last piece. A limit of 0 or less never applies.
        if (max_pieces > 0 && static_cast<int>(output.size()) + 1 == max_pieces) {
            output.push_back(text.substr(pos));
            return;
        }
        const std::size_t end = text.find_first_of(separators, pos);
        if (end == std::string::npos) {
            output.push_back(text.substr(pos));
            return;
        }
        output.push_back(text.substr(pos, end - pos));
        // After a final separator pos equals the text's size and the loop ends, hence no empty
        // last piece.
        pos = end + 1;
    }
}

std::string FormatIP(std::string& output, unsigned long address)
{
    // unsigned long has 64 bits on some platforms; the upper half is dropped.
    const std::uint32_t a = static_cast<std::uint32_t>(address);
    output = std::to_string((a >> 24) & 0xFF) + "." + std::to_string((a >> 16) & 0xFF) + "." +
             std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
    return output;
}

std::string ip2long(const std::string& dotted)
{
    std::deque<std::string> pieces;
    split2(dotted, ".", pieces, 0);
    // A separator at the very end adds no piece in split2, yet "1.2.3." has
    // an empty fourth piece.
    if (!dotted.empty() && dotted.back() == '.')
        pieces.emplace_back();
    if (pieces.size() != 4)
        return {};
    std::uint32_t value = 0;
    for (const auto& piece : pieces) {
        std::int64_t n = 0;
        if (!ReadDecimal(piece, n) || n < 0 || n > 255)
            return {};
        value = (value << 8) | static_cast<std::uint32_t>(n);
    }
    return std::to_string(value);
}

std::string TrimControls(const std::string& text)
{
    std::size_t b = 0, e = text.size();
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // trimmed too.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

std::string TrimControlsRight(const std::string& text)
{
    std::size_t e = text.size();
    while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(0, e);
}

bool ReadDecimal(const std::string& text, std::int64_t& value)
{
    const std::string t = TrimControls(text);
    const char* b = t.data();
    const char* e = b + t.size();
    // std::from_chars takes a minus sign but no plus sign, so the plus is skipped by hand.
    if (b != e && *b == '+')
        ++b;
    if (b == e)
        return false;
    std::int64_t v = 0;
    const auto r = std::from_chars(b, e, v);
    // Digits must reach the end, so "4x" fails; value is written just on success.
    if (r.ec != std::errc() || r.ptr != e)
        return false;
    value = v;
    return true;
}

std::int32_t LeadingDecimal(const std::string& text)
{
    return LeadingInt(text);
}

} // namespace encdec
