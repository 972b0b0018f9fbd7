/*
 * Checks the conversions between code page 1253, UTF-8, UTF-16 and the system's other code pages,
 * then case mapping, the comparisons, trimming and URL decoding. Several tests walk a table that
 * pairs inputs with expected results. Expected bytes are spelled out by a small helper, while
 * readable Greek goes through G, which turns a UTF-8 literal into 1253 and ends the process on a
 * character the code page lacks.
 */
#include "platform/base/text.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
// Takes ints because values above 0x7F, such as 0xCE, would be a narrowing error in a list of
// signed chars.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}
} // namespace

TEST(Cp1253, EveryByteSurvivesARoundTripThroughUtf16AndUtf8)
{
    std::string all;
    // The undefined bytes, 0xD2 among them, take part too: they survive only because the table
    // gives each a code point of its own.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(WideTo1253(WideFrom1253(all)), all);
    EXPECT_EQ(Utf8ToCp1253(Cp1253ToUtf8(all)), all);
}

TEST(Cp1253, CharactersWhere1253DiffersFromIso8859_7)
{
    struct Case { int byte; char16_t unicode; };
    const Case cases[] = {
        {0x80, 0x20AC}, // euro sign (ISO 8859-7 has it at 0xA4)
        {0xA2, 0x0386}, // Ά (ISO 8859-7: 0xB6)
        {0xB6, 0x00B6}, // pilcrow
        {0xA1, 0x0385}, // dialytika tonos
        {0xAF, 0x2015}, // horizontal bar
        {0xE1, 0x03B1}, // α
        {0xF2, 0x03C2}, // final sigma
        {0xD2, 0xF8FA}, // undefined, kept as Windows does
        {0x81, 0x0081},
    };
    // Each row is checked in both directions, so an entry changed in only one of the two mappings
    // shows up here.
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1253ToUnicode(static_cast<unsigned char>(c.byte)), c.unicode) << c.byte;
        EXPECT_EQ(UnicodeToCp1253(c.unicode), c.byte) << c.byte;
    }
}

TEST(Cp1253, CharactersTheCodePageLacksBecomeQuestionMarks)
{
    bool lossy = false;
    std::string out;
    // The input is five UTF-16 units, but the surrogate pair counts as one character, so four
    // bytes come out.
    ASSERT_TRUE(WideToMultiByte(CP_GREEK, u"Жa\U0001F600b", out, &lossy));
    EXPECT_EQ(out, "?a?b");
    EXPECT_TRUE(lossy);
}

TEST(Utf8, MalformedInputGivesReplacementCharacters)
{
    struct Case { std::string in; std::u16string out; };
    // The rows fix how many replacements come out. 0xC0 and 0x80 can neither start a character, so
    // they give two. 0xED 0xA0 0x80 has the right shape but decodes to U+D800, so its three bytes
    // give one. In the row with 'x', the lead and its one continuation byte give one, and 'x'
    // survives.
    const Case cases[] = {
        {bytes({0xCE, 0xB1}), u"\u03B1"},
        {bytes({0xFF}), u"\uFFFD"},
        {bytes({0xCE}), u"\uFFFD"},                   // truncated at the end
        {bytes({0xE2, 0x82, 'x'}), u"\uFFFDx"},        // truncated in the middle
        {bytes({0xC0, 0x80}), u"\uFFFD\uFFFD"},        // overlong NUL
        {bytes({0xED, 0xA0, 0x80}), u"\uFFFD"},        // encoded surrogate
        {bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideFromUtf8(c.in), c.out);
    // A lone surrogate is written as U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), bytes({0xEF, 0xBF, 0xBD}));
}

TEST(CodePages, OtherCodePagesGoThroughTheSystemTables)
{
    std::u16string w;
    ASSERT_TRUE(MultiByteToWide(737, bytes({0x80, 0x98}), w)); // Α α in Greek DOS
    EXPECT_EQ(w, u"\u0391\u03B1");
    std::string back;
    ASSERT_TRUE(WideToMultiByte(737, u"\u0391\u0416", back));
    EXPECT_EQ(back, bytes({0x80, '?'}));
    // iconv knows no such code page, so the call fails instead of giving replacements.
    EXPECT_FALSE(MultiByteToWide(4242, "x", w));
}

TEST(GreekLiteral, ConvertsToCp1253Bytes)
{
    EXPECT_EQ(G("Αα€"), bytes({0xC1, 0xE1, 0x80}));
    // A death test, because G aborts: the statement runs in a child process and its stderr is
    // matched against the text.
    EXPECT_DEATH(G("Ж"), "code page 1253 lacks");
}

TEST(Utf8ToCp1253Exact, TakesOnlyTextThatTheCodePageHoldsWhole)
{
    struct Case { std::string in; bool ok; std::string out; };
    const Case cases[] = {
        {"INV 7", true, "INV 7"},
        {"\xCE\x94\xCE\xB5\xCE\xBB\xCF\x84\xCE\xAF\xCE\xB1 \xE2\x82\xAC", true,
         bytes({0xC4, 0xE5, 0xEB, 0xF4, 0xDF, 0xE1, ' ', 0x80})},   // Δελτία €
        {"", true, ""},
        {"a\xD0\x96", false, ""},                                  // Cyrillic Ж
        {"a\xF0\x9F\x98\x80", false, ""},                        // outside the BMP
        {"a\xCE", false, ""},                                      // cut UTF-8
        {"a\xFF", false, ""},                                      // not UTF-8
        {"a?", true, "a?"},                                         // a real question mark stays
    };
    for (const auto& c : cases) {
        // A value no row produces, to show that a refused text leaves the output alone.
        std::string out = "untouched";
        EXPECT_EQ(Utf8ToCp1253Exact(c.in, out), c.ok) << c.in;
        EXPECT_EQ(out, c.ok ? c.out : "untouched") << c.in;
    }
}

TEST(Case, GreekLettersMapBothWays)
{
    // Final sigma becomes Σ here, but Σ becomes the ordinary σ in the next check, so the two
    // mappings do not undo each other for ς.
    EXPECT_EQ(AnsiUpperCase(G("καλημέρα ς ϊ abc")), G("ΚΑΛΗΜΈΡΑ Σ Ϊ ABC"));
    EXPECT_EQ(AnsiLowerCase(G("ΚΑΛΗΜΈΡΑ Σ ΆΕ")), G("καλημέρα σ άε"));
    // ΐ has no capital in the code page.
    EXPECT_EQ(AnsiUpperChar(0xC0), 0xC0);
}

TEST(Compare, OrderOfTheGreekLocale)
{
    struct Case { const char* a; const char* b; int sign; };
    const Case cases[] = {
        {"abc", "ABC", 0},
        {"1", "10", -1},
        {"10", "2", -1},
        {"2", "x", -1},
        {"z", "α", -1},            // Latin before Greek
        {"αλφα", "βήτα", -1},
        {"-", "0", -1},            // symbols before digits
    };
    for (const auto& c : cases) {
        std::string a = G(c.a), b = G(c.b);
        int r = AnsiCompareText(a, b);
        // Reduced to -1, 0 or 1, so that the test depends on the sign alone.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        // Swapping the arguments must turn the sign round, which sorting relies on.
        EXPECT_EQ(-((AnsiCompareText(b, a) > 0) - (AnsiCompareText(b, a) < 0)), c.sign);
    }
    // Accents only break ties between equal base letters.
    EXPECT_GT(AnsiCompareText(G("άλφα"), G("ΑΛΦΑ")), 0);
    // The last letters differ, α before β, and that settles it before the accent on the first
    // letter is looked at.
    EXPECT_LT(AnsiCompareText(G("άλφα"), G("αλφβ")), 0);
    EXPECT_NE(AnsiCompareStr("abc", "ABC"), 0);
    EXPECT_LT(AnsiCompareStr("abc", "ABC"), 0);
}

TEST(Compare, OrdinalNoCaseIsRegistryOrder)
{
    EXPECT_EQ(OrdinalCompareNoCase("Folder1", "FOLDER1"), 0);
    EXPECT_LT(OrdinalCompareNoCase("1", "10"), 0);
    EXPECT_LT(OrdinalCompareNoCase("10", "2"), 0);

    // Holds because letters are compared as capitals: "_" is 0x5F, above "A" at 0x41 but below "a"
    // at 0x61.
    EXPECT_GT(OrdinalCompareNoCase("_", "a"), 0);
}

TEST(Trim, RemovesControlsAndBlanksAtBothEnds)
{
    EXPECT_EQ(Trim(" \t\r\n ab c \x01"), "ab c");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(G(" Ά ")), G("Ά")); // 0xA2 is above the blank
}

TEST(UrlDecode, DecodesEscapesAndBlanksAndKeepsBrokenEscapes)
{
    EXPECT_EQ(UrlDecode("a+b%2Fc"), "a b/c");
    // "%zz" has no hex digits and "%4" ends too early, so both are copied as they stand.
    EXPECT_EQ(UrlDecode("%41%4a%4A%zz%4"), "AJJ%zz%4");
    EXPECT_EQ(UrlDecode("%"), "%");
    // The decoded bytes stay as they are; UTF-8 is not turned into 1253 here.
    EXPECT_EQ(UrlDecode("%CE%91"), "\xCE\x91");
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('G'), -1);
}
