// Regular expressions: one compile and one match per call, on PCRE2.
#pragma once

#include <cstddef>
#include <string>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

// Compiles pattern (no options, with the given character tables, or PCRE's
// own when null) and matches it once against subject (up to its first NUL).
// True with the matched part of subject in result; false with the reason in
// result: "PCRE compilation failed at expression offset %d: %s\n",
// "pcre_exec() returned %d" (-1 when nothing matched, 0 when the match had
// more groups than there is room for) or "pcre_exec() ovector error" (an
// empty match).
bool RegexMatch(const std::string& subject, const std::string& pattern, std::string& result,
                const unsigned char* tables);

// Character tables for code page 1253, built from the system's own case
// tables and character classes (there is no Greek locale to build them
// from), so that classes and caseless matching know the Greek letters.
// The block belongs to the caller, who releases it with FreePcreTables.
// Null only when the PCRE library in use has another table layout.
const unsigned char* MakeGreekPcreTables();
void FreePcreTables(const unsigned char* tables);

// A pattern compiled once and matched any number of times, as the parser's
// shared patterns and its file-name rules use it. Compiled with no options
// and the given character tables (PCRE's own when null); every match is one
// attempt from the start of the subject (up to its first NUL) with room for
// 10 capture pairs. One object serves one thread at a time.
class cREGEX {
public:
    cREGEX();
    ~cREGEX();
    cREGEX(const cREGEX&) = delete;
    cREGEX& operator=(const cREGEX&) = delete;

    // Compiles pattern (up to its first NUL), replacing what was compiled
    // before. False with error set to "PCRE compilation failed at
    // expression offset %d: %s\n" (when error is given).
    bool Compile(const std::string& pattern, const unsigned char* tables, std::string* error = nullptr);
    bool IsCompiled() const { return code_ != nullptr; }

    // PCRE's result of one attempt: above 0 the number of pairs set, 0 when
    // the match has more groups than there is room for, -1 no match, other
    // negative numbers PCRE's errors (also when nothing is compiled).
    int Match(const std::string& subject);
    // After a positive Match: the span of group n (0 the whole match) in
    // the subject; false when the group took no part.
    bool GroupSpan(int n, std::size_t& start, std::size_t& end) const;

private:
    void Release();

    pcre2_real_code_8* code_ = nullptr;
    pcre2_real_match_data_8* match_ = nullptr;
    int last_ = -1;
};
