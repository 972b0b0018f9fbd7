/*
 * Helpers that compare, convert, escape and format text. Most work on their arguments alone; the
 * word index part shares one translation table, built on first use, through which CollectWords
 * sends each word by way of NormalizeWord. Version comparison is built on the splitter and on
 * StrToIntDef, which in turn relies on TryStrToInt to tell a number from other text.
 */
#include "support/text/strutil.h"

#include "platform/base/text.h"
#include "support/text/strsplit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

bool NoCaseCompare::operator()(const std::string& a, const std::string& b) const
{
    return platform::AnsiCompareText(a, b) < 0;
}

bool NoCaseCompare::operator()(const std::u16string& a, const std::u16string& b) const
{
    return WideCompareNoCase(a, b) < 0;
}

int WideCompareNoCase(const std::u16string& a, const std::u16string& b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    // The order follows the lowered code units, not a language's alphabet, which keeps it the same
    // under every locale.
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = platform::WideLowerChar(a[i]);
        const char16_t y = platform::WideLowerChar(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EndsWithText(const std::string& suffix, const std::string& text)
{
    // Without this test the subtraction below would wrap around and substr would throw.
    if (text.size() < suffix.size())
        return false;
    return platform::AnsiCompareText(std::string_view(text).substr(text.size() - suffix.size()),
                                     suffix) == 0;
}

int CompareVersions(const std::string& a, const std::string& b)
{
    cANSISTRSPLIT pa(platform::Trim(a), "._-", 4);
    cANSISTRSPLIT pb(platform::Trim(b), "._-", 4);
    for (unsigned i = 0; i < 4; ++i) {
        int x = StrToIntDef(pa[i], 0);
        int y = StrToIntDef(pb[i], 0);
        if (y > x)
            return -1;
        if (y < x)
            return 1;
    }
    return 0;
}

std::string EncodePassword(const std::string& password)
{
    std::string out;
    char piece[16];
    for (unsigned char b : password) {
        // Each byte becomes hexadecimal digits without padding, so the pieces differ in length:
        // "A" is 65 * 3 - 95 = 100, written "64", while a blank gives "1". Bytes below 32 give a
        // negative value, written as eight digits: 31 becomes "fffffffe".
        std::int32_t v = static_cast<std::int32_t>(b) * 3 - 95;
        std::snprintf(piece, sizeof piece, "%x", static_cast<unsigned>(v));
        out += piece;
    }
    return out;
}

namespace {

// The look-alike table of the word index, in code page 1253.
struct WordTable {
    unsigned char map[256];
    WordTable()
    {
        // Bytes that the lists below do not name stand for themselves.
        for (int i = 0; i < 256; ++i)
            map[i] = static_cast<unsigned char>(i);
        // from and to are paired by position, one byte each once G has converted the Greek
        // letters. A letter added to one list needs its partner at the same place in the other, or
        // the pairs after it shift.
        const std::string from = std::string("hyvuHYVU") +
            platform::G("αβγδεζηθικλμνξοπρστυφχψως") +
            platform::G("ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ") + platform::G("άέίήύόώϊϋ") +
            platform::G("ΆΈΊΉΎΌΏΪΫ") + ".,-_%; |\\\"'";
        const std::string to = std::string("iioiiioi") + "abgdezi" "iiklmnjoprstifxcow" +
            "abgdezi" "iiklmnjoprstifxco" + "aeiiiooii" + "aeiiiooii" + "...........";
        for (std::size_t k = 0; k < from.size() && k < to.size(); ++k)
            map[static_cast<unsigned char>(from[k])] = static_cast<unsigned char>(to[k]);
    }
};

const WordTable& word_table()
{
    static const WordTable table;
    return table;
}

} // namespace

void NormalizeWord(char* word)
{
    if (!word)
        return;
    const WordTable& t = word_table();
    std::size_t n = std::strlen(word);
    // Translation comes before lowering because the table leaves most Latin capitals as they are.
    for (std::size_t i = 0; i < n; ++i)
        word[i] = static_cast<char>(t.map[static_cast<unsigned char>(word[i])]);
    platform::CharLowerBuff(word, n);
    std::size_t w = 0;
    // Runs are collapsed last, so that different letters which now look alike merge as well:
    // "hyper" becomes "iiper" and then "iper". The write position never passes the read position,
    // so working in place loses nothing.
    for (std::size_t i = 0; i < n; ++i)
        if (w == 0 || word[w - 1] != word[i])
            word[w++] = word[i];
    word[w] = 0;
}

bool CollectWords(platform::TMemoryStream& stream, platform::TStringList& list)
{
    try {
        stream.Seek(0, platform::TMemoryStream::soEnd);
        const char nul = 0;
        // Ends the last word, so that strlen below stops inside the buffer.
        stream.Write(&nul, 1);
        list.Clear();
        // Set before the first Add, so that order and uniqueness hold while the words come in.
        list.SetSorted(true);
        list.SetDuplicates(platform::TStringList::dupIgnore);
        // Pointer and size are fetched after the write so that they cover the added NUL. From here
        // on the stream's own text is overwritten.
        char* p = stream.Memory();
        const std::int64_t n = stream.Size();
        for (std::int64_t i = 0; i < n; ++i)
            if (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')
                p[i] = 0;
        std::int64_t i = 0;
        while (i < n) {
            if (p[i] == 0) {
                ++i;
                continue;
            }
            char* token = p + i;
            std::size_t len = std::strlen(token);
            // Uses the length from before normalising, which can shorten the word. "balloon"
            // becomes "balon" with a stale "n" left behind its NUL; moving on by the new length
            // would take that "n" for a word.
            i += static_cast<std::int64_t>(len);
            NormalizeWord(token);
            std::string word = platform::Trim(token);
            if (!word.empty())
                list.Add(word);
        }
        return true;
    } catch (...) {
        // The list may by then hold some of the words.
        return false;
    }
}

std::string EscapeMarkup(std::string_view text, std::string_view apostrophe)
{
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersands of the entities written are not escaped again.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += apostrophe; break;
        default: out += c; break;
        }
    }
    return out;
}

bool FormatV(std::string& text, const char* format, va_list args)
{
    va_list copy;
    // Measuring uses up an argument list, so it works on a copy and leaves args for the second
    // call.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size < 0)
        return false;
    // The extra byte is for the NUL that vsnprintf writes. Formatting into a separate buffer lets
    // an argument point into text itself.
    std::vector<char> out(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    text.assign(out.data(), static_cast<std::size_t>(size));
    return true;
}

std::string UIntToStr(std::uint32_t number)
{
    return std::to_string(number);
}

int AnsiLen(const char* text)
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

int WideLen(const char16_t* text)
{
    if (!text)
        return 0;
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

char16_t WideLastChar(const std::u16string& text)
{
    return text.empty() ? u'\0' : text.back();
}

// value is set only on success. The whole text must be a number: a trailing blank, a lone sign or
// a bare "0x" fails.
bool TryStrToInt(const std::string& text, int& value)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool neg = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        neg = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    std::int64_t v = 0;
    for (; i < n; ++i) {
        int d;
        char c = text[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * base + d;
        // Checking after each digit keeps v far from overflowing 64 bits. The decimal limit is one
        // above the largest int, so that "-2147483648" gets through; the range test below then
        // rejects the same digits without the minus.
        if (v > (base == 16 ? 0xFFFFFFFFLL : 0x80000000LL))
            return false;
    }
    if (base == 16) {
        // Hexadecimal covers all 32 bits, so "$FFFFFFFF" gives -1.
        value = static_cast<int>(static_cast<std::uint32_t>(v));
        if (neg)
            value = -value;
        return true;
    }
    if (neg)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    value = static_cast<int>(v);
    return true;
}

int StrToIntDef(const std::string& text, int def)
{
    int v;
    return TryStrToInt(text, v) ? v : def;
}

std::int32_t LeadingInt(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // For "-2147483648" the digits already exceed this limit, and the clamped result is the
        // right value.
        if (value > 0x7FFFFFFF)
            return negative ? INT32_MIN : INT32_MAX;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::string FixedText(double value, int decimals)
{
    // Handled first so that a NaN with its sign bit set does not come out as "-nan".
    if (std::isnan(value))
        return "nan";
    // The largest double has 309 digits before the point.
    char text[400];
    // With decimals held to 20, the longest text is a sign, 309 digits, a point and 20 decimals,
    // 331 characters, so the buffer always suffices.
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                       std::clamp(decimals, 0, 20));
    return std::string(text, written.ptr);
}
