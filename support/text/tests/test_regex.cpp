/*
 * Tests RegexMatch on Greek and plain text, and the character tables that make PCRE2 understand
 * code page 1253. A table of cases checks both the return value and the result text, which holds
 * the match on success and a message on failure. Further tests cover patterns that do not compile
 * and look into the tables directly, against PCRE2's own tables and for Greek letter case. The
 * tests that need Greek tables share one set.
 */
#include "support/text/regex.h"

#include "platform/base/text.h"

// Must come before pcre2.h, which uses it to map the generic function names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <string>

using platform::G;

namespace {

// Lets unique_ptr hand the tables back through FreePcreTables instead of delete.
struct TablesFree {
    void operator()(const unsigned char* t) const { FreePcreTables(t); }
};
using Tables = std::unique_ptr<const unsigned char, TablesFree>;

// Built on the first call and kept until the program ends; callers borrow the pointer and must not
// free it.
const unsigned char* GreekTables()
{
    static Tables tables(MakeGreekPcreTables());
    return tables.get();
}

// result is the matched text when matches is true, otherwise the exact message expected.
struct RegexCase {
    const char* name;
    std::string subject;
    std::string pattern;
    bool greek_tables;
    bool matches;
    std::string result;
};

class Regex : public ::testing::TestWithParam<RegexCase> {};

TEST_P(Regex, Matches)
{
    const RegexCase& c = GetParam();
    // Starts with text no case expects, so a call that leaves the result alone fails the test.
    std::string result = "left over";
    const bool matched = RegexMatch(c.subject, c.pattern, result, c.greek_tables ? GreekTables() : nullptr);
    EXPECT_EQ(matched, c.matches) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
}

// Nine groups and the whole match need ten offset pairs; an eleventh makes PCRE return 0, which
// counts as failure, as does an empty match. The NUL case passes its length explicitly to keep the
// bytes behind the NUL, and expects them not to be searched. Several Greek cases run with and
// without tables to show that the tables make the difference. Tests are named by index because the
// descriptions contain blanks, which test names may not.
INSTANTIATE_TEST_SUITE_P(
    Table, Regex,
    ::testing::Values(
        RegexCase{"four digits between letters", "abc1234def", "[0-9]{4}", false, true, "1234"},
        RegexCase{"three digits", "123", "^[0-9]{4}$", false, false, "pcre_exec() returned -1"},
        RegexCase{"empty match", "abc", "x*", false, false, "pcre_exec() ovector error"},
        RegexCase{"nine groups fit", "abcdefghi", "(a)(b)(c)(d)(e)(f)(g)(h)(i)", false, true, "abcdefghi"},
        RegexCase{"ten groups do not", "abcdefghij", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", false, false,
                  "pcre_exec() returned 0"},
        RegexCase{"subject ends at NUL", std::string("ab\0cd", 5), "cd", false, false, "pcre_exec() returned -1"},
        RegexCase{"eleven characters", G("ΑΒΓΔΕΖΗΘΙΚΛ"), "^.{11}$", true, true, G("ΑΒΓΔΕΖΗΘΙΚΛ")},
        RegexCase{"eight digits", "12345678", "^[0-9]{8}$", true, true, "12345678"},
        RegexCase{"caseless Greek", G("ΚΑΛΗΜΕΡΑ"), G("(?i)καλημερα"), true, true, G("ΚΑΛΗΜΕΡΑ")},
        RegexCase{"caseless Greek without tables", G("ΚΑΛΗΜΕΡΑ"), G("(?i)καλημερα"), false, false,
                  "pcre_exec() returned -1"},
        RegexCase{"caseless accented capital", G("Άρτα"), G("(?i)άρτα"), true, true, G("Άρτα")},
        RegexCase{"caseless sigma", G("ΣΟΦΙΑ"), G("(?i)σοφια"), true, true, G("ΣΟΦΙΑ")},
        RegexCase{"caseless diaeresis", G("ΫΑ"), G("(?i)ϋα"), true, true, G("ΫΑ")},
        RegexCase{"word characters", G("«Καλημέρα» κόσμε"), "\\w+", true, true, G("Καλημέρα")},
        RegexCase{"word characters without tables", G("«Καλημέρα»"), "\\w+", false, false, "pcre_exec() returned -1"},
        RegexCase{"upper-case class", G("abcΑΒΓάδ"), "[[:upper:]]+", true, true, G("ΑΒΓ")},
        RegexCase{"lower-case class", G("ΑΒΓάδεΖ"), "[[:lower:]]+", true, true, G("άδε")},
        RegexCase{"superscript is no digit", G("²3"), "\\d", true, true, "3"},
        RegexCase{"no-break space is a space", G("a\u00A0b"), "a\\sb", true, true, G("a\u00A0b")},
        RegexCase{"tonos is punctuation", G("Α΄"), "[[:punct:]]", true, true, G("΄")}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Regex, CompilationFailure)
{
    std::string result;
    EXPECT_FALSE(RegexMatch("abc", "(", result, nullptr));
    // Only the part before PCRE's own wording is compared in full; after it there must be some
    // text and a closing newline.
    const std::string prefix = "PCRE compilation failed at expression offset 1: ";
    ASSERT_GT(result.size(), prefix.size() + 1);
    EXPECT_EQ(result.substr(0, prefix.size()), prefix);
    EXPECT_EQ(result.back(), '\n');

    // The second pattern goes through the Greek tables, so errors are checked on that path too.
    // Its offset is 2, the end of "a[".
    EXPECT_FALSE(RegexMatch("abc", "a[", result, GreekTables()));
    EXPECT_EQ(result.rfind("PCRE compilation failed at expression offset 2: ", 0), 0u) << result;
}

// The tables keep PCRE's layout: for the ASCII half they must be the very
// bytes PCRE's own builder gives in the C locale.
TEST(Regex, TablesAgreeWithPcreForAscii)
{
    // pcre2_maketables takes its character classes from the current C locale, so the locale has to
    // be fixed before the call.
    std::setlocale(LC_ALL, "C");
    const unsigned char* pcre = pcre2_maketables(nullptr);
    ASSERT_NE(pcre, nullptr);
    const unsigned char* ours = GreekTables();
    ASSERT_NE(ours, nullptr);
    // The offsets follow the table layout: 256 lower-case bytes, 256 flipped-case bytes, ten class
    // bitmaps of 32 bytes from 512, then the type bytes from 512 + 320 = 832.
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(ours[i], pcre[i]) << "lower case of " << i;
        EXPECT_EQ(ours[256 + i], pcre[256 + i]) << "flipped case of " << i;
        EXPECT_EQ(ours[832 + i], pcre[832 + i]) << "type of " << i;
    }
    // Each bitmap has one bit per character, so its first 16 bytes cover characters 0 to 127. The
    // other 16 are left out because the Greek half is meant to differ.
    for (int map = 0; map < 10; ++map)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(ours[512 + map * 32 + i], pcre[512 + map * 32 + i]) << "class " << map << " byte " << i;
    pcre2_maketables_free(nullptr, pcre);
}

TEST(Regex, GreekCaseTables)
{
    const unsigned char* t = GreekTables();
    ASSERT_NE(t, nullptr);
    const unsigned char alpha = static_cast<unsigned char>(G("α")[0]);
    const unsigned char Alpha = static_cast<unsigned char>(G("Α")[0]);
    // The first table only lowers, while the one at 256 swaps case and so is checked in both
    // directions.
    EXPECT_EQ(t[Alpha], alpha);
    EXPECT_EQ(t[256 + alpha], Alpha);
    EXPECT_EQ(t[256 + Alpha], alpha);
    // The euro sign and the undefined bytes have no case.
    EXPECT_EQ(t[256 + 0x80], 0x80);
    EXPECT_EQ(t[256 + 0xD2], 0xD2);
}

} // namespace
