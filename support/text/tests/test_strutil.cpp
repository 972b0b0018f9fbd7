/*
 * Checks the helpers that split, compare, normalise, convert and format text, partly by direct
 * calls and partly by running a table of inputs and expected results through a loop. The tests
 * share no state: each builds its own objects, so their order does not matter. Many inputs sit at
 * an edge, such as empty or null text, an embedded NUL or a number past the range of its type.
 */
#include "platform/base/text.h"
#include "support/text/charconv.h"
#include "support/text/strsplit.h"
#include "support/text/strutil.h"
#include "support/text/widetext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <map>
#include <vector>

using platform::G;

// min pads the list with empty parts up to that count, so "1.2" with min 4 gives four. Empty text
// gives no part at all when min is 0, and an empty separator set leaves the text whole.
TEST(Split, PartsOfTheSeparatorCases)
{
    struct Case { std::string text; const char* seps; int min; std::vector<std::string> parts; };
    const std::vector<Case> cases = {
        {"a;b", ";", 0, {"a", "b"}},
        {"a;;b", ";", 0, {"a", "", "b"}},
        {"a;b;", ";", 0, {"a", "b", ""}},
        {";a", ";", 0, {"", "a"}},
        {"", ";", 0, {}},
        {"", ";", 3, {"", "", ""}},
        {"1.2", "._-", 4, {"1", "2", "", ""}},
        {"1_2-3.4", "._-", 0, {"1", "2", "3", "4"}},
        {std::string("a\0b", 3), ";", 0, {"a", "b"}}, // NUL separates too
        {"abc", "", 0, {"abc"}},
    };
    for (const auto& c : cases) {
        cANSISTRSPLIT s(c.text, c.seps, c.min);
        // A wrong count ends the test here, before the loop could index c.parts past its end.
        ASSERT_EQ(s.Count(), c.parts.size()) << c.text;
        for (unsigned i = 0; i < s.Count(); ++i)
            EXPECT_EQ(s[i], c.parts[i]) << c.text << " part " << i;
        // An index at or past the count reads as empty text instead of failing.
        EXPECT_EQ(s[s.Count()], "");
        EXPECT_EQ(s[1000u], "");
    }
}

TEST(Split, SplitReusesTheObject)
{
    cANSISTRSPLIT s("a;b;c", ";");
    // The three parts made by the constructor are gone after the second split, not added to.
    EXPECT_EQ(s.Split("x", ";").Count(), 1u);
    EXPECT_EQ(s[0], "x");
}

TEST(Words, EndsWithTextIgnoresCase)
{
    // The ending is the first argument and the text the second. An ending longer than the text is
    // no match, and an empty one matches.
    EXPECT_TRUE(EndsWithText(".BIN", "file.bin"));
    EXPECT_FALSE(EndsWithText(".bin", "bin"));
    EXPECT_TRUE(EndsWithText("", "x"));
    EXPECT_TRUE(EndsWithText(G(".ΠΔΦ"), G("αρχείο.πδφ")));
}

// Parts compare as numbers: as text "2.0" would come after "10.0". The table also fixes that a
// part without digits counts as 0, missing parts count as 0, a fifth part is ignored, outer blanks
// are dropped, and "_" and "-" separate like ".".
TEST(Words, CompareVersionsIsNumeric)
{
    struct Case { const char* a; const char* b; int r; };
    const Case cases[] = {
        {"2.0", "10.0", -1}, {"10.0", "2.0", 1}, {"1.x.3", "1.0.3", 0},
        {"1.2.3.4.9", "1.2.3.4", 0}, {"1.2", "1.2.0.0", 0}, {" 3.1.0.27 ", "3_1-0.28", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b), c.r) << c.a << " vs " << c.b;
}

// Each byte b becomes b * 3 - 95 in hex without padding: "a" is 97 * 3 - 95 = 196, or c4. A
// negative value shows as 32 bits, as 31 * 3 - 95 = -2 gives fffffffe, so the digits per byte
// vary.
TEST(Words, EncodePassword)
{
    EXPECT_EQ(EncodePassword("abc"), "c4c7ca");
    EXPECT_EQ(EncodePassword(std::string(1, '\x1F')), "fffffffe");
    EXPECT_EQ(EncodePassword(""), "");
    EXPECT_EQ(EncodePassword("\xFF"), "29e"); // 255 * 3 - 95 = 670
}

// Greek letters turn into Latin ones without accents, "-" turns into "." and a run of one
// character shrinks to a single one, digits included: "1000" gives "10".
TEST(Words, NormalizeWord)
{
    struct Case { std::string in; std::string out; };
    const Case cases[] = {
        {G("Χαίρετε"), "xairete"}, {G("ΠΡΟΣΟΧΗ"), "prosoxi"}, {"Hotel", "iotel"},
        {"kallos", "kalos"}, {"a....b", "a.b"}, {"e-mail", "e.mail"}, {"1000", "10"},
        {G("ψυχή"), "cixi"}, {G("Ώρα"), "ora"}, {G("ς"), "w"},
    };
    for (const auto& c : cases) {
        std::string w = c.in;
        // The word is rewritten in its own buffer and may get shorter while w keeps its size, so
        // the result is read through c_str() up to the new NUL.
        NormalizeWord(w.data());
        EXPECT_EQ(std::string(w.c_str()), c.out) << c.in;
    }
    NormalizeWord(nullptr);
}

// The first three words all normalise to "kali", so four words give two entries. "alo" is expected
// first although it comes last in the text, and the stream ends up one byte longer than what was
// written.
TEST(Words, CollectWordsGivesDistinctNormalisedWords)
{
    platform::TMemoryStream ms;
    std::string text = G("Καλή  ΚΑΛΗ\tkali\r\nΆλλο  ");
    ms.Write(text.data(), static_cast<long long>(text.size()));
    platform::TStringList list;
    ASSERT_TRUE(CollectWords(ms, list));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "alo");
    EXPECT_EQ(list[1], "kali");
    EXPECT_EQ(ms.Size(), static_cast<long long>(text.size()) + 1);
}

TEST(Words, NoCaseCompareKeysMapsByName)
{
    std::map<std::string, int, NoCaseCompare> m;
    m["Alpha"] = 1;
    m["ALPHA"] = 2;
    m[G("άλφα")] = 3;
    // The size is checked before the lookup below, because operator[] would add an entry for a key
    // it does not find.
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m["alpha"], 2);
}

TEST(Markup, EscapeMarkupTakesTheApostropheGiven)
{
    // The ampersand of the input is escaped once, and those brought in by the other escapes are
    // not escaped again.
    EXPECT_EQ(EscapeMarkup("<a href='x'>&\"</a>", "&#39;"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
    EXPECT_EQ(EscapeMarkup("it's", "&apos;"), "it&apos;s");
    EXPECT_EQ(EscapeMarkup(platform::G("Ωμέγα"), "&apos;"), platform::G("Ωμέγα"));
}

// -1 is the default here, so it marks the rejected inputs: leading blanks are fine but a trailing
// one is not, and a value past the int range is refused rather than wrapped. The lowest int is
// written as a subtraction because 2147483648 is no int literal.
TEST(Numbers, StrToIntDefFollowsTheClassLibrary)
{
    struct Case { const char* in; int out; };
    const Case cases[] = {
        {"12", 12}, {"-7", -7}, {"+3", 3}, {"$1F", 31}, {"0x10", 16}, {"  5", 5},
        {"5 ", -1}, {"", -1}, {"abc", -1}, {"2147483647", 2147483647},
        {"2147483648", -1}, {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntDef(c.in, -1), c.out) << c.in;
    EXPECT_EQ(UIntToStr(4294967295u), "4294967295");
    EXPECT_EQ(AnsiLen(nullptr), 0);
    EXPECT_EQ(WideLen(u"abc"), 3);
    EXPECT_EQ(WideLastChar(u"a\\"), u'\\');
    EXPECT_EQ(WideLastChar(u""), u'\0');
}

TEST(WideText, ReadsElementTextAsTextNumberOrFlag)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<r><n> 42 </n><g>\xCE\xB1\xCE\xB2</g><b>1</b><x>zz</x></r>"));
    pugi::xml_node r = doc.child("r");
    EXPECT_EQ(cWIDE(r.child("n")).AsInt(0), 42);
    EXPECT_EQ(cWIDE(r.child("g")).AsAnsi(), G("αβ"));
    EXPECT_TRUE(cWIDE(r.child("b")).AsBool());
    EXPECT_EQ(cWIDE(r.child("x")).AsInt(7), 7);
    // A missing child is a null node, which leaves the text empty; the number then falls back to
    // the default and the flag to false.
    EXPECT_EQ(cWIDE(r.child("missing")).AsInt(9), 9);
    EXPECT_FALSE(cWIDE(r.child("missing")).AsBool());
}

TEST(CharConv, ConversionsAtTheEdges)
{
    EXPECT_EQ(CodePageToUtf8("\xE1", 1253), "\xCE\xB1");
    EXPECT_EQ(CodePageToUtf8("", 1253), "");
    EXPECT_EQ(WideToAnsi(u"\u0416x"), "?x"); // Cyrillic is not in 1253
    std::u16string w = u"keep";
    // A null source leaves the target as it was. The cast gives the null a type, so that the
    // overload for char pointers is chosen.
    AssignWideFromAnsi(w, static_cast<const char*>(nullptr));
    EXPECT_EQ(w, u"keep");
    std::string out = "unchanged";
    // An unknown code page is reported by the return value, and out is left alone.
    EXPECT_FALSE(CodePageToUtf8("x", 4242, out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(Utf8ToCodePage("\xCE\xB1\xCE\xB2", 1253), G("αβ"));
    EXPECT_EQ(WideFromAnsi(std::string("a\0b", 3)), u"a"); // inputs end at a NUL
    EXPECT_EQ(JoinWideText(u"ab", u"cd"), u"abcd");
}

TEST(Split, StreamIsSplitWholeAndJoinSkipsLeadingEmptyParts)
{
    platform::TMemoryStream empty;
    cANSISTRSPLIT none;
    none.SplitStream(empty, " ", 3);
    EXPECT_EQ(none.Count(), 3u);
    EXPECT_EQ(none.Join("_"), "");

    platform::TMemoryStream bytes;
    const std::string text = "SIG1 0001  x";
    bytes.Write(text.data(), static_cast<std::int64_t>(text.size()));
    // The position at the end does not matter: the whole content is split.
    cANSISTRSPLIT parts;
    parts.SplitStream(bytes, " ");
    ASSERT_EQ(parts.Count(), 4u);
    EXPECT_EQ(parts[2], "");
    EXPECT_EQ(parts[3], "x");

    cANSISTRSPLIT lead("_a_b", "_");
    EXPECT_EQ(lead.Join("_"), "a_b");
    cANSISTRSPLIT inner("a__b", "_");
    EXPECT_EQ(inner.Join("-"), "a--b") << "empty inner parts keep their separator";
}

// Two keys are equal for the map when neither is less than the other, hence both orders are tried.
// A prefix comes before the longer text.
TEST(Words, WideNoCaseCompareLowersEachCharacter)
{
    const NoCaseCompare less;
    EXPECT_TRUE(less(u"abc", u"ABD"));
    EXPECT_FALSE(less(u"Abc", u"aBC"));
    EXPECT_FALSE(less(u"aBC", u"Abc"));
    EXPECT_TRUE(less(u"ab", u"AB_"));
    std::map<std::u16string, int, NoCaseCompare> map;
    map[u"Doc.PDF"] = 1;
    map[u"doc.pdf"] = 2;
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second, 2);
    EXPECT_EQ(WideCompareNoCase(u"\u03a3\u03a4", u"\u03c3\u03c4"), 0);
}

namespace {

// The attribute makes the compiler check arguments against the format; it needs this separate
// declaration because GCC does not take it in this place on a definition.
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The initial text shows that FormatV replaces its target: an empty result must come back as
    // "", not as "untouched".
    std::string text = "untouched";
    EXPECT_TRUE(FormatV(text, format, args));
    va_end(args);
    return text;
}

} // namespace

TEST(Format, FormatVTakesTheWholeTextWhateverItsLength)
{
    EXPECT_EQ(Formatted("%s=%d", "n", 42), "n=42");
    EXPECT_EQ(Formatted("%s", ""), "");
    const std::string long_text(5000, 'x');
    EXPECT_EQ(Formatted("[%s]", long_text.c_str()), "[" + long_text + "]");
}

// Reading stops at the first character that is no digit, no digits give 0, and a value out of
// range is held at the nearest limit of a 32-bit int.
TEST(LeadingInt, ReadsLikeAtoiWithoutItsUndefinedCases)
{
    EXPECT_EQ(LeadingInt("42abc"), 42);
    EXPECT_EQ(LeadingInt(" \t-17 x"), -17);
    EXPECT_EQ(LeadingInt("+5"), 5);
    EXPECT_EQ(LeadingInt("abc"), 0);
    EXPECT_EQ(LeadingInt(""), 0);
    EXPECT_EQ(LeadingInt("99999999999"), INT32_MAX);
    EXPECT_EQ(LeadingInt("-99999999999"), INT32_MIN);
}

// The last row asks for 25 decimals and expects 20, so the count is capped there. Infinities and
// NaN come out as words, whatever the decimals.
TEST(StrUtil, FixedTextIsPercentLfInTheClassicLocale)
{
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0, 6, "0.000000"},       {1.5, 6, "1.500000"},  {-12.25, 2, "-12.25"},   {2.675, 0, "3"},
        {1e20, 1, "100000000000000000000.0"},            {HUGE_VAL, 6, "inf"},    {-HUGE_VAL, 6, "-inf"},
        {std::nan(""), 6, "nan"}, {0.1, 25, "0.10000000000000000555"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixedText(c.value, c.decimals), c.text) << c.value;
    // The largest value takes every one of its digits.
    EXPECT_EQ(FixedText(1.7976931348623157e308).size(), 309u + 7u);
}
