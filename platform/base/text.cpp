/*
 * Converts Greek text in code page 1253 to and from UTF-16 and UTF-8, and gives it case mapping,
 * comparison, trimming and URL decoding. UTF-16 is the middle form: UTF-8 reaches 1253 by way of
 * it, and other single-byte code pages are read through tables that iconv fills once. The lookup
 * tables are built on first use and only read after that, the sort weights from the case tables.
 * Text that does not fit becomes U+FFFD when decoding and "?" when encoding to a code page,
 * whereas Utf8ToCp1253Exact refuses it.
 */
#include "platform/base/text.h"

#include "platform/base/winerror.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <map>
#include <mutex>

namespace platform {

namespace {

// Code page 1253, bytes 0x80 to 0xFF. Bytes the code page leaves undefined
// map where Windows maps them: C1 controls, and 0xAA, 0xD2, 0xFF to the
// private-use points U+F8F9 to U+F8FB, so that every byte survives a round
// trip through UTF-16.
constexpr char16_t high_half[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x0088, 0x2030, 0x008A, 0x2039, 0x008C, 0x008D, 0x008E, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x009A, 0x203A, 0x009C, 0x009D, 0x009E, 0x009F, // 98
    0x00A0, 0x0385, 0x0386, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0xF8F9, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x2015, // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F, // B8
    0x0390, 0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397, // C0
    0x0398, 0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x039F, // C8
    0x03A0, 0x03A1, 0xF8FA, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7, // D0
    0x03A8, 0x03A9, 0x03AA, 0x03AB, 0x03AC, 0x03AD, 0x03AE, 0x03AF, // D8
    0x03B0, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7, // E0
    0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF, // E8
    0x03C0, 0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7, // F0
    0x03C8, 0x03C9, 0x03CA, 0x03CB, 0x03CC, 0x03CD, 0x03CE, 0xF8FB, // F8
};

// Gives the 1253 byte of a UTF-16 unit by plain indexing. Only units below 0x400 have a slot;
// those above are handled by the switch in UnicodeToCp1253.
struct ReverseTable {
    // Code points below 0x0400 and the few above it that the code page has.
    std::array<std::int16_t, 0x400> low{};
    ReverseTable()
    {
        // Filled first, since 0 is a real answer, the byte of U+0000, and cannot stand for "none".
        low.fill(-1);
        for (int b = 0; b < 0x80; ++b)
            low[b] = static_cast<std::int16_t>(b);
        for (int b = 0x80; b < 0x100; ++b) {
            char16_t c = high_half[b - 0x80];
            // Units such as the euro sign, 0x20AC, would index past the table. Byte 0xE1 holds
            // 0x03B1, so low[0x3B1] becomes 0xE1.
            if (c < 0x400)
                low[c] = static_cast<std::int16_t>(b);
        }
    }
};

const ReverseTable& reverse_table()
{
    // A local static is built once, on the first call, even when several threads arrive together.
    static const ReverseTable table;
    return table;
}

// Case tables of the Greek locale.
struct CaseTables {
    unsigned char upper[256];
    unsigned char lower[256];
    CaseTables()
    {
        // Each byte starts as its own capital and small letter, so digits, symbols and letters
        // without a partner pass through unchanged.
        for (int i = 0; i < 256; ++i)
            upper[i] = lower[i] = static_cast<unsigned char>(i);
        for (int c = 'a'; c <= 'z'; ++c) {
            upper[c] = static_cast<unsigned char>(c - 32);
            lower[c - 32] = static_cast<unsigned char>(c);
        }
        // α..ω (0xE1..0xF9) <-> Α..Ω (0xC1..0xD9); 0xD2 is undefined, so
        // final sigma 0xF2 takes Σ 0xD3 as its capital, and Σ lowers to σ.
        for (int c = 0xE1; c <= 0xF9; ++c) {
            // Left to the loop, final sigma would get the undefined byte 0xD2 as its capital.
            if (c == 0xF2)
                continue;
            upper[c] = static_cast<unsigned char>(c - 0x20);
            lower[c - 0x20] = static_cast<unsigned char>(c);
        }
        // Set in one direction only: lower[0xD3] keeps the 0xF3 that the loop gave it.
        upper[0xF2] = 0xD3;
        // Accented letters and diaeresis.
        const unsigned char pairs[][2] = {
            {0xDC, 0xA2}, {0xDD, 0xB8}, {0xDE, 0xB9}, {0xDF, 0xBA}, {0xFC, 0xBC},
            {0xFD, 0xBE}, {0xFE, 0xBF}, {0xFA, 0xDA}, {0xFB, 0xDB},
        };
        // The small letter comes first in each pair. ΐ (0xC0) and ΰ (0xE0) are missing because the
        // code page has no capitals for them, so they map to themselves.
        for (const auto& p : pairs) {
            upper[p[0]] = p[1];
            lower[p[1]] = p[0];
        }
    }
};

const CaseTables& case_tables()
{
    static const CaseTables tables;
    return tables;
}

// Primary and secondary sort weights of the Greek locale: symbols sort
// before digits, digits before Latin letters, Latin before Greek; accents
// and diaeresis only break ties between equal base letters.
struct SortWeights {
    // The primary weight orders base letters, the secondary one tells accented forms from plain
    // ones. Both are taken from the upper-cased byte, so the two cases of a letter weigh the same
    // and compare_weighted has to settle case by itself.
    std::uint16_t primary[256];
    std::uint8_t secondary[256];
    SortWeights()
    {
        const CaseTables& ct = case_tables();
        // Base Greek letter of each accented capital (after upper-casing).
        auto greek_base = [](unsigned char u) -> unsigned char {
            switch (u) {
            case 0xA2: return 0xC1; // Ά
            case 0xB8: return 0xC5; // Έ
            case 0xB9: return 0xC7; // Ή
            case 0xBA:
            case 0xDA:
            case 0xC0: return 0xC9; // Ί Ϊ ΐ
            case 0xBC: return 0xCF; // Ό
            case 0xBE:
            case 0xDB:
            case 0xE0: return 0xD5; // Ύ Ϋ ΰ
            case 0xBF: return 0xD9; // Ώ
            default: return u;
            }
        };
        for (int i = 0; i < 256; ++i) {
            unsigned char u = ct.upper[i];
            std::uint16_t w;
            std::uint8_t s = 0;
            // The bands cannot overlap: symbols take 0x100 to 0x1FF, digits 0x200 to 0x209, Latin
            // letters 0x300 to 0x319 and Greek 0x400 to 0x418.
            if (u >= '0' && u <= '9') {
                w = static_cast<std::uint16_t>(0x200 + (u - '0'));
            } else if (u >= 'A' && u <= 'Z') {
                w = static_cast<std::uint16_t>(0x300 + (u - 'A'));
            } else if ((u >= 0xC1 && u <= 0xD9 && u != 0xD2) || u == 0xA2 || u == 0xB8 ||
                       u == 0xB9 || u == 0xBA || u == 0xBC || u == 0xBE || u == 0xBF ||
                       u == 0xDA || u == 0xDB || u == 0xC0 || u == 0xE0) {
                // ά (0xDC) upper-cases to 0xA2, whose base is 0xC1. It gets primary 0x400, the
                // same as α, and secondary 1 + 2 = 3, where α has 0.
                unsigned char base = greek_base(u);
                w = static_cast<std::uint16_t>(0x400 + (base - 0xC1));
                // The 1 that is added keeps the weight above 0 for bytes such as 0xC0, whose low
                // half is 0 and which would otherwise pass for unaccented.
                if (base != u)
                    s = static_cast<std::uint8_t>(1 + (u & 0x0F));
            } else {
                // Controls, blanks and symbols keep their byte order, ahead
                // of everything alphanumeric.
                w = static_cast<std::uint16_t>(0x100 + i);
            }
            primary[i] = w;
            secondary[i] = s;
        }
    }
};

const SortWeights& sort_weights()
{
    static const SortWeights weights;
    return weights;
}

// Writes one code point in one to four bytes: U+03B1 gives 0xCE 0xB1. Surrogates are not refused
// here, so WideToUtf8 replaces lone ones before it calls.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// iconv's name of a Windows code page: the ISO 8859 pages (28591 to 28605)
// by their ISO names, the others as "CPnnn".
std::string IconvName(unsigned codepage)
{
    // Large enough for any number: "CP" with ten digits and the closing zero takes 13 bytes. 28597
    // becomes "ISO-8859-7".
    char name[16];
    if (codepage >= 28591 && codepage <= 28605)
        std::snprintf(name, sizeof name, "ISO-8859-%u", codepage - 28590);
    else
        std::snprintf(name, sizeof name, "CP%u", codepage);
    return name;
}

// Single-byte code pages without a table here (737, 869, 875, 1252 ...)
// get one from glibc's iconv, built once per code page. A byte the code
// page leaves undefined reads as U+FFFD.
struct SingleByteTable {
    // Stays false for a code page that iconv cannot open; to_wide must not be read then.
    bool valid = false;
    char16_t to_wide[256];
};

const SingleByteTable& iconv_table(unsigned codepage)
{
    // Guards the map while a table is looked up or built. The reference returned stays good after
    // the lock is gone, because a std::map does not move its entries on later insertions and a
    // finished table is not written again.
    static std::mutex lock;
    static std::map<unsigned, SingleByteTable> tables;
    std::lock_guard<std::mutex> hold(lock);
    auto it = tables.find(codepage);
    if (it != tables.end())
        return it->second;
    // The entry is made before iconv is asked, so an unknown code page is remembered as not valid
    // and is not tried again.
    SingleByteTable& t = tables[codepage];
    const std::string name = IconvName(codepage);
    // With the byte order named, iconv writes no byte order mark, so a character of the basic
    // plane gives exactly two bytes.
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return t;
    t.valid = true;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[8];
        char* src = &in;
        size_t left = 1;
        char* dst = out;
        size_t room = sizeof out;
        // Puts the converter back in its starting state, so that a byte that failed cannot affect
        // the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &src, &left, &dst, &room);
        // Anything other than one UTF-16 unit, be it an error, no output or a longer result,
        // counts as undefined.
        if (r == static_cast<size_t>(-1) || dst - out != 2)
            t.to_wide[b] = u'\xFFFD';
        else
            t.to_wide[b] = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                                 (static_cast<unsigned char>(out[1]) << 8));
    }
    iconv_close(cd);
    return t;
}

} // namespace

char16_t Cp1253ToUnicode(unsigned char b)
{
    return b < 0x80 ? static_cast<char16_t>(b) : high_half[b - 0x80];
}

// Returns the byte, or -1 when the code page lacks the unit. A half of a surrogate pair has no
// case below, so it gives -1 too.
int UnicodeToCp1253(char16_t c)
{
    if (c < 0x400)
        return reverse_table().low[c];
    // These are the entries of high_half from 0x400 up, turned round. A change to one has to be
    // made in the other, or bytes stop surviving the round trip.
    switch (c) {
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x2030: return 0x89;
    case 0x2039: return 0x8B;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x2122: return 0x99;
    case 0x203A: return 0x9B;
    case 0x2015: return 0xAF;
    case 0xF8F9: return 0xAA;
    case 0xF8FA: return 0xD2;
    case 0xF8FB: return 0xFF;
    default: return -1;
    }
}

std::u16string WideFrom1253(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    for (unsigned char b : in)
        out += Cp1253ToUnicode(b);
    return out;
}

namespace {

// Characters that 1253 lacks become "?" and set *used_default.
std::string EncodeCp1253(std::u16string_view in, bool* used_default)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char16_t c = in[i];
        int b = UnicodeToCp1253(c);
        // A surrogate pair is one character and becomes one "?".
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF)
            ++i;
        if (b < 0) {
            // Only ever set to true here. A caller that wants a fresh answer clears it first, as
            // WideToMultiByte does.
            if (used_default)
                *used_default = true;
            out += '?';
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

} // namespace

std::string WideTo1253(std::u16string_view in)
{
    return EncodeCp1253(in, nullptr);
}

// Decodes UTF-8 without ever failing: malformed stretches become U+FFFD and decoding picks up
// after them.
std::u16string WideFromUtf8(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        int len;
        char32_t c;
        // The smallest value that needs this many bytes. It catches overlong forms: 0xE0 0x80 0x80
        // decodes to 0, below 0x800.
        char32_t min;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2; c = b & 0x1F; min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3; c = b & 0x0F; min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4; c = b & 0x07; min = 0x10000;
        } else {
            // Stray continuation bytes, 0xC0, 0xC1 and everything from 0xF5 up cannot start a
            // character, so each is replaced alone.
            out += u'\xFFFD';
            ++i;
            continue;
        }
        // Each continuation byte adds six bits: 0xF0 0x9F 0x98 0x80 goes from 0 to 0x1F, 0x7D8 and
        // 0x1F600. k ends below len when the text stops early or a byte of another kind comes.
        int k = 1;
        for (; k < len && i + k < n; ++k) {
            unsigned char t = p[i + k];
            if ((t & 0xC0) != 0x80)
                break;
            c = (c << 6) | (t & 0x3F);
        }
        if (k < len || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            // Malformed: one replacement for the lead byte and the
            // continuation bytes that belonged to it, as Windows does.
            out += u'\xFFFD';
            // After a cut sequence, the byte that broke it is not skipped but read again as a
            // possible start; a complete but refused one is skipped whole.
            i += (k < len) ? k : len;
            continue;
        }
        if (c >= 0x10000) {
            // Splits the code point into a pair: 0x1F600 less 0x10000 is 0xF600, whose upper ten
            // bits give 0xD83D and lower ten 0xDE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

std::string WideToUtf8(std::u16string_view in)
{
    std::string out;
    out.reserve(in.size() * 2);
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF) {
            // The reverse of the split in WideFromUtf8: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate
        }
        append_utf8(out, c);
    }
    return out;
}

// Loses nothing, because all 256 bytes have a code point. Greek letters take two bytes and signs
// such as the euro three, so the reserved size is only a first guess.
std::string Cp1253ToUtf8(std::string_view in)
{
    std::string out;
    out.reserve(in.size() * 2);
    for (unsigned char b : in)
        append_utf8(out, Cp1253ToUnicode(b));
    return out;
}

std::string Utf8ToCp1253(std::string_view in)
{
    // Malformed UTF-8 turns into U+FFFD on the way, which 1253 lacks, so it ends up as "?".
    return WideTo1253(WideFromUtf8(in));
}

std::u16string WideFromUtf16Le(std::string_view in)
{
    // Half the length, rounded down: an odd last byte is dropped. Units are put together from
    // their bytes, so the machine's own byte order does not matter.
    std::u16string out(in.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(in[2 * i]) |
                                       (static_cast<unsigned char>(in[2 * i + 1]) << 8));
    return out;
}

std::string WideToUtf16Le(std::u16string_view in)
{
    std::string out;
    out.reserve(in.size() * 2);
    for (char16_t c : in) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

bool Utf8ToCp1253Exact(std::string_view utf8, std::string& out)
{
    // The lossy decoder can be used here because what it replaces turns up as U+FFFD, which the
    // loop refuses. A text that really holds U+FFFD is refused as well.
    const std::u16string w = WideFromUtf8(utf8);
    std::string bytes;
    bytes.reserve(w.size());
    for (char16_t c : w) {
        const int b = UnicodeToCp1253(c);
        // U+FFFD stands for bytes that were not UTF-8.
        if (b < 0 || c == 0xFFFD)
            return false;
        bytes += static_cast<char>(b);
    }
    // Stored only once the whole text has passed, so a refusal leaves the caller's string as it
    // was.
    out = std::move(bytes);
    return true;
}

// Meant for literals in the source: a character that 1253 lacks is a mistake in the program, so it
// ends the process instead of returning an error.
std::string G(std::string_view utf8_literal)
{
    std::string out;
    if (!Utf8ToCp1253Exact(utf8_literal, out)) {
        // The length is passed along because a string_view need not end in a zero byte.
        std::fprintf(stderr, "G(): \"%.*s\" holds a character that code page 1253 lacks\n",
                     static_cast<int>(utf8_literal.size()), utf8_literal.data());
        std::abort();
    }
    return out;
}

// Fails only for a code page that iconv cannot open, and then leaves out alone. Bytes without a
// meaning are no failure; they read as U+FFFD.
bool MultiByteToWide(unsigned codepage, std::string_view in, std::u16string& out)
{
    switch (codepage) {
    case CP_GREEK:
        out = WideFrom1253(in);
        return true;
    case CP_UTF8:
        out = WideFromUtf8(in);
        return true;
    case CP_UTF16LE:
        out = WideFromUtf16Le(in);
        return true;
    default: {
        const SingleByteTable& t = iconv_table(codepage);
        if (!t.valid) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        out.clear();
        out.reserve(in.size());
        for (unsigned char b : in)
            out += t.to_wide[b];
        return true;
    }
    }
}

bool WideToMultiByte(unsigned codepage, std::u16string_view in, std::string& out,
                     bool* used_default)
{
    // Cleared before anything else, so it is set even when the call fails. The two Unicode targets
    // leave it false, also when WideToUtf8 replaces a lone surrogate.
    if (used_default)
        *used_default = false;
    switch (codepage) {
    case CP_GREEK:
        out = EncodeCp1253(in, used_default);
        return true;
    case CP_UTF8:
        out = WideToUtf8(in);
        return true;
    case CP_UTF16LE:
        out = WideToUtf16Le(in);
        return true;
    default: {
        const std::string name = IconvName(codepage);
        std::string bytes = WideToUtf16Le(in);
        // One unit at a time, so that a character the target lacks becomes
        // exactly one "?".
        iconv_t cd = iconv_open(name.c_str(), "UTF-16LE");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        out.clear();
        char* src = bytes.data();
        size_t left = bytes.size();
        char buf[16];
        while (left > 0) {
            size_t take = 2;
            // The second byte is the upper half of a little-endian unit. 0xD8 to 0xDB marks the
            // first half of a surrogate pair, which must reach iconv together with its second
            // half.
            unsigned hi = static_cast<unsigned char>(src[1]);
            if (hi >= 0xD8 && hi <= 0xDB && left >= 4)
                take = 4;
            char* s = src;
            size_t l = take;
            char* d = buf;
            size_t room = sizeof buf;
            size_t r = iconv(cd, &s, &l, &d, &room);
            if (r == static_cast<size_t>(-1) || r > 0) {
                // r > 0 counts irreversible (approximate) conversions.
                out += '?';
                if (used_default)
                    *used_default = true;
                // A failed call may leave the converter in the middle of a character, so it is
                // reset before the next one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            } else {
                out.append(buf, d - buf);
            }
            // Moves on by what was offered, not by what iconv consumed, so a character it rejects
            // cannot hold up the loop. The byte count is even, so left comes down to exactly 0.
            src += take;
            left -= take;
        }
        iconv_close(cd);
        return true;
    }
    }
}

unsigned char AnsiUpperChar(unsigned char b) { return case_tables().upper[b]; }
unsigned char AnsiLowerChar(unsigned char b) { return case_tables().lower[b]; }

std::string AnsiUpperCase(std::string_view s)
{
    // Works in a copy, one byte for one byte, so the length stays the same.
    std::string out(s);
    CharUpperBuff(out.data(), out.size());
    return out;
}

std::string AnsiLowerCase(std::string_view s)
{
    std::string out(s);
    CharLowerBuff(out.data(), out.size());
    return out;
}

void CharLowerBuff(char* s, std::size_t n)
{
    const CaseTables& ct = case_tables();
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(ct.lower[static_cast<unsigned char>(s[i])]);
}

void CharUpperBuff(char* s, std::size_t n)
{
    const CaseTables& ct = case_tables();
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(ct.upper[static_cast<unsigned char>(s[i])]);
}

namespace {

// Compares in passes over the whole text: base letters, then length, then accents, then case. A
// later pass counts only when all earlier ones found no difference, so an accent on the first
// letter weighs less than another last letter.
int compare_weighted(std::string_view a, std::string_view b, bool ignore_case)
{
    const SortWeights& w = sort_weights();
    const std::size_t n = std::min(a.size(), b.size());
    // Primary: base letters.
    for (std::size_t i = 0; i < n; ++i) {
        auto x = w.primary[static_cast<unsigned char>(a[i])];
        auto y = w.primary[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The shorter text goes first when it matches the start of the longer one: "1" before "10".
    // This comes ahead of accents, so the loops below work on equal lengths.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Secondary: accents.
    for (std::size_t i = 0; i < n; ++i) {
        auto x = w.secondary[static_cast<unsigned char>(a[i])];
        auto y = w.secondary[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (ignore_case)
        return 0;
    // Tertiary: small letters sort before capitals, as in Windows.
    const CaseTables& ct = case_tables();
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x == y)
            continue;
        // True for a small letter, the only kind of byte that has a different capital. "abc"
        // therefore goes before "ABC".
        bool xl = ct.upper[x] != x;
        bool yl = ct.upper[y] != y;
        if (xl != yl)
            return xl ? -1 : 1;
        // Both bytes are of the same kind yet differ, as ς (0xF2) and σ (0xF3), which share the
        // capital Σ. Byte order settles it, so that different texts do not compare as equal here.
        return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

int AnsiCompareText(std::string_view a, std::string_view b)
{
    return compare_weighted(a, b, true);
}

int AnsiCompareStr(std::string_view a, std::string_view b)
{
    return compare_weighted(a, b, false);
}

bool AnsiSameText(std::string_view a, std::string_view b)
{
    // Accents still count: only case is ignored.
    return AnsiCompareText(a, b) == 0;
}

// Uses no sort weights, so accented letters are simply other characters. Going through UTF-16
// changes the order of some bytes: the euro sign is byte 0x80 but U+20AC, so it sorts after Α,
// byte 0xC1 and U+0391.
int OrdinalCompareNoCase(std::string_view a, std::string_view b)
{
    const CaseTables& ct = case_tables();
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compare as the UTF-16 code units of the upper-cased characters,
        // which is how the registry orders its names.
        char16_t x = Cp1253ToUnicode(ct.upper[static_cast<unsigned char>(a[i])]);
        char16_t y = Cp1253ToUnicode(ct.upper[static_cast<unsigned char>(b[i])]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return 0;
}

std::string Trim(std::string_view s)
{
    return TrimRight(TrimLeft(s));
}

std::string TrimLeft(std::string_view s)
{
    std::size_t i = 0;
    // The cast matters: as a signed char a Greek byte would be negative and be trimmed like a
    // control.
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s)
{
    std::size_t n = s.size();
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ')
        --n;
    return std::string(s.substr(0, n));
}

char16_t WideUpperChar(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 32);
    // The rest of ASCII has no other case, so the table lookup is spared.
    if (c < 0x80)
        return c;
    // Greek and everything else the code page holds: through its table.
    int b = UnicodeToCp1253(c);
    // A unit the code page holds is settled here even when it has no capital: ΐ (U+0390) comes
    // back unchanged. ς gives Σ.
    if (b >= 0) {
        unsigned char u = AnsiUpperChar(static_cast<unsigned char>(b));
        return Cp1253ToUnicode(u);
    }
    // Latin-1 supplement and Cyrillic, the other letters names may carry.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 32);
    // Cyrillic has two distances: U+0430 goes to U+0410, 32 down, while U+0451 goes to U+0401, 80
    // down.
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<char16_t>(c - 32);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 80);
    return c;
}

// Mirrors WideUpperChar but does not undo it for final sigma: Σ always becomes σ, since the
// position in the word is not looked at.
char16_t WideLowerChar(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 32);
    if (c < 0x80)
        return c;
    int b = UnicodeToCp1253(c);
    if (b >= 0) {
        unsigned char l = AnsiLowerChar(static_cast<unsigned char>(b));
        return Cp1253ToUnicode(l);
    }
    // 0xD7, the multiplication sign, sits among the Latin-1 capitals and is left alone, as 0xF7,
    // the division sign, is in WideUpperChar.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 32);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 80);
    return c;
}

std::u16string WideUpperCase(std::u16string_view s)
{
    std::u16string out(s);
    for (auto& c : out)
        c = WideUpperChar(c);
    return out;
}

// Returns -1 for anything but a hex digit, so test the result before calculating with it.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Gives back raw bytes and leaves their encoding to the caller. An escape counts only when both of
// its digits lie inside the text.
std::string UrlDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                   HexDigitValue(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, the slash.
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        } else {
            // Only the "%" of a broken escape is copied here, and the characters after it are
            // looked at afresh: "%%41" gives "%A".
            out += text[i];
        }
    }
    return out;
}

} // namespace platform
