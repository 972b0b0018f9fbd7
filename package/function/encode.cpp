// Form-URL encoding and the two percent decoders of TTeskFunction.
//
// The two decoders keep different contracts on purpose: the in-place one
// reads its two characters the way sscanf's "%x" does (callers of the C
// form rely on it), the text form decodes only a "%" followed by two
// hexadecimal digits.
#include "package/function/teskfunction.h"

#include "platform/base/text.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// The bytes zHTMLEncode copies unescaped. Letters and digits are those that
// the user locale's collation places from "A" to "Z" (ignoring case) and
// from "0" to "9"; the table is made once, when the package loads, so that
// encoders on several threads only read it.
const std::array<bool, 256> kUnescaped = [] {
    std::array<bool, 256> table{};
    for (int b = 1; b < 256; ++b) {
        const std::string c(1, static_cast<char>(b));
        const bool letter = platform::AnsiCompareText(c, "A") >= 0 && platform::AnsiCompareText(c, "Z") <= 0;
        const bool digit = platform::AnsiCompareStr(c, "0") >= 0 && platform::AnsiCompareStr(c, "9") <= 0;
        table[b] = letter || digit;
    }
    for (unsigned char c : std::string("*$!@._',()-"))
        table[c] = true;
    return table;
}();

} // namespace

TTeskFunction::TTeskFunction(QObject*) {}

void TTeskFunction::plus2space(char* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        if (*text == '+')
            *text = ' ';
}

void TTeskFunction::replace_hex(char* text)
{
    if (!text)
        return;
    long n = static_cast<long>(std::strlen(text));
    for (long i = 0; i < n - 2; ++i) {
        if (text[i] != '%')
            continue;
        const char digits[3] = {text[i + 1], text[i + 2], '\0'};
        unsigned value = 0;
        if (std::sscanf(digits, "%x", &value) != 1 || value > 255)
            continue;
        text[i] = static_cast<char>(value);
        // The rest of the text, its terminator included, moves two places.
        std::memmove(text + i + 1, text + i + 3, static_cast<std::size_t>(n - i - 3 + 1));
        n -= 2;
    }
}

std::string TTeskFunction::replace_hex(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = platform::HexDigitValue(text[i + 1]);
            const int lo = platform::HexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string TTeskFunction::zHTMLDecode(const std::string& text)
{
    std::string plain = text;
    for (char& c : plain)
        if (c == '+')
            c = ' ';
    return replace_hex(plain);
}

std::string TTeskFunction::zHTMLEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == ' ') {
            out.push_back('+');
        } else if (kUnescaped[c]) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}
