// Compiles and runs PCRE2 patterns over single-byte text, and builds the character tables that
// teach PCRE2 the Greek letters of code page 1253. RegexMatch is a one-shot path through a
// temporary cREGEX: Compile, then Match, then GroupSpan for the whole match. The object keeps the
// compiled code, one match block and the last result, and GroupSpan reads the latter two, so it
// speaks only of the latest Match. The width macro must come before pcre2.h, which uses it to
// choose the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "support/text/regex.h"

#include "platform/base/text.h"

#include <pcre2.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Room for the whole match and nine groups.
constexpr uint32_t kOvectorPairs = 10;

// Layout of PCRE's character tables: lower-case map, case-flip map, ten
// class bitmaps of 32 bytes, then a type byte per character.
constexpr std::size_t kLowerCase = 0;
constexpr std::size_t kFlipCase = 256;
constexpr std::size_t kClassBits = 512;
// Ten bitmaps of 32 bytes, one bit per character, take 320 bytes, so the type bytes start at 832
// and the block ends at 1088.
constexpr std::size_t kTypes = kClassBits + 320;
constexpr std::size_t kTablesLength = kTypes + 256;

// Each value is a byte offset from kClassBits, in the order PCRE2 expects.
enum ClassBitmap : std::size_t {
    CLASS_SPACE = 0,
    CLASS_XDIGIT = 32,
    CLASS_DIGIT = 64,
    CLASS_UPPER = 96,
    CLASS_LOWER = 128,
    CLASS_WORD = 160,
    CLASS_GRAPH = 192,
    CLASS_PRINT = 224,
    CLASS_PUNCT = 256,
    CLASS_CNTRL = 288,
};

// PCRE2 tests these very bits in the type bytes, so they cannot be renumbered freely.
enum TypeBits : unsigned char {
    TYPE_SPACE = 0x01,
    TYPE_LETTER = 0x02,
    TYPE_LCLETTER = 0x04,
    TYPE_DIGIT = 0x08,
    TYPE_WORD = 0x10,
};

struct CharClass {
    bool letter, upper, lower, digit, xdigit, space, cntrl, print;
};

// What a 1253 byte is, read from the character it stands for.
CharClass Classify(unsigned char b)
{
    const char16_t c = platform::Cp1253ToUnicode(b);
    CharClass k{};
    const bool latin = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // The three code points left out inside the range are unassigned in Unicode.
    const bool greek = c == 0x0386 || (c >= 0x0388 && c <= 0x03CE && c != 0x038B && c != 0x038D && c != 0x03A2);
    k.letter = latin || greek || c == 0x00B5;
    // A letter is upper when lowering changes it; any other letter counts as lower, even one that
    // has no capital.
    k.upper = k.letter && platform::AnsiLowerChar(b) != b;
    k.lower = k.letter && !k.upper;
    k.digit = c >= '0' && c <= '9';
    k.xdigit = k.digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    k.space = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x00A0;
    k.cntrl = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    // The bytes the code page leaves undefined print as nothing.
    k.print = !k.cntrl && !(c >= 0xE000 && c <= 0xF8FF);
    return k;
}

void SetBit(unsigned char* tables, std::size_t bitmap, unsigned char b)
{
    // For 'A' (65) in CLASS_UPPER this sets bit 1 of byte 512 + 96 + 8 = 616.
    tables[kClassBits + bitmap + b / 8] |= static_cast<unsigned char>(1u << (b & 7));
}

void FillTables(unsigned char* t)
{
    // SetBit only adds bits, so whatever the block held before must be cleared first.
    std::memset(t, 0, kTablesLength);
    for (int i = 0; i < 256; ++i) {
        const auto b = static_cast<unsigned char>(i);
        const CharClass k = Classify(b);
        t[kLowerCase + b] = platform::AnsiLowerChar(b);
        t[kFlipCase + b] = k.lower ? platform::AnsiUpperChar(b) : platform::AnsiLowerChar(b);
        const bool word = k.letter || k.digit || b == '_';
        const bool graph = k.print && !k.space;
        if (k.digit) SetBit(t, CLASS_DIGIT, b);
        if (k.upper) SetBit(t, CLASS_UPPER, b);
        if (k.lower) SetBit(t, CLASS_LOWER, b);
        if (word) SetBit(t, CLASS_WORD, b);
        if (k.space) SetBit(t, CLASS_SPACE, b);
        if (k.xdigit) SetBit(t, CLASS_XDIGIT, b);
        if (graph) SetBit(t, CLASS_GRAPH, b);
        if (k.print) SetBit(t, CLASS_PRINT, b);
        // Punctuation is what remains of the visible characters after letters and digits, so "_"
        // is in it as well as in the word class.
        if (graph && !k.letter && !k.digit) SetBit(t, CLASS_PUNCT, b);
        if (k.cntrl) SetBit(t, CLASS_CNTRL, b);
        unsigned char type = 0;
        if (k.space) type |= TYPE_SPACE;
        if (k.letter) type |= TYPE_LETTER;
        if (k.lower) type |= TYPE_LCLETTER;
        if (k.digit) type |= TYPE_DIGIT;
        if (word) type |= TYPE_WORD;
        t[kTypes + b] = type;
    }
}

struct CodeFree {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
struct CompileContextFree {
    void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};

std::string Format(const char* format, int n)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

} // namespace

bool RegexMatch(const std::string& subject, const std::string& pattern, std::string& result,
                const unsigned char* tables)
{
    cREGEX re;
    if (!re.Compile(pattern, tables, &result))
        return false;
    const int rc = re.Match(subject);
    // PCRE2 numbers "no match" -1 as PCRE did; other failures keep PCRE2's
    // own negative codes.
    if (rc < 1) {
        // A result of 0 lands here too: the pattern matched, but a group beyond the ninth took
        // part.
        result = Format("pcre_exec() returned %d", rc);
        return false;
    }
    std::size_t start = 0, end = 0;
    const std::size_t length = std::strlen(subject.c_str());
    // An empty match counts as a failure: "x*" on "abc" spans 0 to 0.
    if (!re.GroupSpan(0, start, end) || start >= end || end > length) {
        result = "pcre_exec() ovector error";
        return false;
    }
    result = subject.substr(start, end - start);
    return true;
}

cREGEX::cREGEX() = default;

cREGEX::~cREGEX()
{
    Release();
}

void cREGEX::Release()
{
    pcre2_match_data_free(match_);
    pcre2_code_free(code_);
    match_ = nullptr;
    code_ = nullptr;
    // Resetting last_ makes GroupSpan refuse until the next successful Match, as match_ is now
    // null.
    last_ = -1;
}

bool cREGEX::Compile(const std::string& pattern, const unsigned char* tables, std::string* error)
{
    // Dropping the old pattern first means a failed Compile leaves the object empty, not with its
    // former pattern. PCRE2 keeps a pointer to the tables and does not copy them, so they must
    // outlive the compiled pattern.
    Release();
    std::unique_ptr<pcre2_compile_context, CompileContextFree> context;
    if (tables) {
        context.reset(pcre2_compile_context_create(nullptr));
        if (context)
            pcre2_set_character_tables(context.get(), tables);
    }
    // A pattern is a C string in the callers' hands: it ends at its first NUL.
    const std::size_t pattern_length = std::strlen(pattern.c_str());
    int code = 0;
    PCRE2_SIZE error_offset = 0;
    std::unique_ptr<pcre2_code, CodeFree> compiled(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()),
                                                                 pattern_length, 0, &code, &error_offset,
                                                                 context.get()));
    if (!compiled) {
        if (error) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(code, message, sizeof message);
            char buf[400];
            std::snprintf(buf, sizeof buf, "PCRE compilation failed at expression offset %d: %s\n",
                          static_cast<int>(error_offset), reinterpret_cast<const char*>(message));
            *error = buf;
        }
        return false;
    }
    // The block has a fixed size whatever the pattern, which is why Match can answer 0 for a
    // pattern with many groups.
    std::unique_ptr<pcre2_match_data, MatchDataFree> match(pcre2_match_data_create(kOvectorPairs, nullptr));
    if (!match) {
        if (error)
            *error = Format("pcre_exec() returned %d", PCRE2_ERROR_NOMEMORY);
        return false;
    }
    // The members take ownership only once both allocations have succeeded, so code_ and match_
    // are either both set or both null.
    code_ = compiled.release();
    match_ = match.release();
    return true;
}

int cREGEX::Match(const std::string& subject)
{
    // The error is stored as well as returned; being negative, it also makes GroupSpan refuse.
    if (!code_)
        return last_ = PCRE2_ERROR_NULL;
    const std::size_t length = std::strlen(subject.c_str());
    last_ = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.c_str()), length, 0, 0, match_, nullptr);
    return last_;
}

bool cREGEX::GroupSpan(int n, std::size_t& start, std::size_t& end) const
{
    // last_ is one more than the highest group set, so a result of 2 allows only groups 0 and 1.
    if (last_ < 1 || n < 0 || n >= last_)
        return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_);
    // A lower group can still be unset: "(a)|(b)" on "b" returns 3, yet group 1 has no span.
    if (ovector[2 * n] == PCRE2_UNSET)
        return false;
    start = ovector[2 * n];
    end = ovector[2 * n + 1];
    return true;
}

const unsigned char* MakeGreekPcreTables()
{
    std::size_t length = 0;
    // FillTables writes at fixed offsets, so a library with another table size must be turned away
    // before anything is written.
    if (pcre2_config(PCRE2_CONFIG_TABLES_LENGTH, &length) < 0 || length != kTablesLength)
        return nullptr;
    // Allocated by PCRE so that its own release function frees it.
    auto* tables = const_cast<unsigned char*>(pcre2_maketables(nullptr));
    if (!tables)
        return nullptr;
    // Everything PCRE2 built for the current locale is overwritten; only its allocation is kept.
    FillTables(tables);
    return tables;
}

// Call this only when no cREGEX compiled with these tables is still in use. Null is accepted, so a
// failed MakeGreekPcreTables needs no check.
void FreePcreTables(const unsigned char* tables)
{
    if (tables)
        pcre2_maketables_free(nullptr, tables);
}
