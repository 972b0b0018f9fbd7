// Regular expressions: one compile and one match per call, on PCRE2.
#pragma once

#include <string>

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
