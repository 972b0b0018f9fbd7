/*
 * Checks the removal of printer escape sequences at two levels: StripEscapes on strings in memory,
 * and StripFile and StripFileToTemp on whole print files. Rules reach the filter as three tables
 * held by cTRANSINFO, parsed from definition text by the tests or loaded from a definition file by
 * the file functions. Small cases state their result byte for byte; large and random ones compare
 * with escliteral, a reference that takes the steps literally. The file tests share a fixture with
 * a scratch folder and a redirected TMPDIR, and feed files from that folder or from the test data.
 * Flags and paths passed by reference often start with a value other than the expected one, so
 * that a missing write shows.
 */
#include "support/decode/escremoval.h"
#include "support/decode/escstrip.h"

#include "support/text/charconv.h"
#include "support/decode/codepage.h"

#include "decode_testutil.h"
#include "escliteral.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <stdexcept>
#include <string>

using decodetest::Bytes;
using decodetest::Hex;
using platform::G;

namespace {

constexpr char ESC = 0x1B;


// The rules of one case, written as a definition file.
cTRANSINFO Rules(const std::string& esc_text)
{
    // Empty text skips the parser and gives three empty tables. A parse failure is reported but
    // does not stop the caller, which goes on with whatever was parsed.
    cTRANSINFO t;
    if (!esc_text.empty()) {
        EXPECT_TRUE(ParseEscText(esc_text, t.Plain, t.Fixed, t.Variable)) << esc_text;
    }
    return t;
}

// --- The filter -----------------------------------------------------------------

struct StripCase {
    const char* name;
    // Definition text: decimal byte values, then optionally ?n for n more bytes, #n for removal up
    // to byte n, or @n for a length byte followed by check byte n. "27 40 ?4" is ESC, an opening
    // parenthesis and four bytes.
    std::string rules;
    std::string data;
    // 0 removes bytes and may change the length; another value is written over each dropped byte,
    // so the rest keeps its offset.
    unsigned char marker;
    bool drop_cr;
    // Decides what a lone CR is when drop_cr is set: "a\rb" becomes "a\r\nb" with this flag and
    // "ab" without it. With both flags off the CR stays.
    bool cr_is_newline;
    unsigned char type;
    std::string expected;
};

// The parameterised cases run as suite Table/Filter, apart from the plain TEST(Filter, ...) cases,
// which do not use this fixture.
class Filter : public ::testing::TestWithParam<StripCase> {};

TEST_P(Filter, Strips)
{
    const StripCase& c = GetParam();
    const cTRANSINFO t = Rules(c.rules);
    const std::string out =
        StripEscapes(c.data, t.Plain, t.Fixed, t.Variable, c.marker, c.drop_cr, c.cr_is_newline, c.type);
    // Both sides are compared as hex because the data holds control bytes that would not show in a
    // failure message.
    EXPECT_EQ(Hex(out), Hex(c.expected)) << c.name;
}

const std::string kEscAmp = std::string{ESC, '&'};
const std::string kEscG = std::string{ESC, 'G'};
const std::string kEscParen = std::string{ESC, '('};

// In the "@ rule" case the length 3 covers itself, the check byte 1 and 'a', so with ESC G five
// bytes go and "bc" stays; the marked case shows the same five as '#'. With check byte 2 the rule
// does not match, and ESC, 3 and 2 go merely as control bytes, leaving "Gabc". In "AAB1B2"
// removing "AB1" joins the first 'A' to "B2", but the search has already passed that 'A', so "AB2"
// stays. Tests are named by index because the case names hold characters GoogleTest does not
// accept in a test name.
INSTANTIATE_TEST_SUITE_P(
    Table, Filter,
    ::testing::Values(
        // Terminated rule: up to the terminator, which stays.
        StripCase{"# rule", "27 38 #13", kEscAmp + "xy\rz", 0, false, false, ENC_NONE, "\rz"},
        StripCase{"# rule terminator right after", "27 38 #13", kEscAmp + "\r\nx", 0, true, false, ENC_NONE, "\r\nx"},
        StripCase{"# rule without terminator", "27 38 #13", kEscAmp + "a" + kEscAmp + "b", 0, true, false, ENC_NONE,
                  "&a&b"},
        // Length-byte rule: the length counts the length byte itself.
        StripCase{"@ rule", "27 71 @1", kEscG + Bytes({3, 1}) + "abc", 0, true, false, ENC_NONE, "bc"},
        StripCase{"@ rule check byte differs", "27 71 @1", kEscG + Bytes({3, 2}) + "abc", 0, true, false, ENC_NONE,
                  "Gabc"},
        StripCase{"@ rule at the very end", "27 71 @1", "ab\r\n" + kEscG + Bytes({5}), 0, true, false, ENC_NONE,
                  "ab\r\nG"},
        StripCase{"@ rule length past the end", "27 71 @1", "a" + kEscG + Bytes({200, 1}) + "bc", 0, true, false,
                  ENC_NONE, "a"},
        StripCase{"@ rule marked", "27 71 @1", kEscG + Bytes({3, 1}) + "abc", '#', false, false, ENC_NONE,
                  "#####bc"},
        // Fixed rule, cut at the end of the data.
        StripCase{"? rule cut at the end", "27 40 ?4", "ab" + kEscParen + "12", 0, true, false, ENC_NONE, "ab"},
        StripCase{"? rule cut at the end, marked", "27 40 ?4", "ab" + kEscParen + "12", '#', false, false, ENC_NONE,
                  "ab####"},
        StripCase{"lone ESC at the end", "27 ?2", "ab" + std::string(1, ESC), 0, true, false, ENC_NONE, "ab"},
        // The search goes on where the removed bytes stood, never before.
        StripCase{"search resumes at the occurrence", "65 66 ?1", "AB1AB2c", 0, true, false, ENC_NONE, "c"},
        StripCase{"no sequence formed across a removal", "65 66 ?1", "AAB1B2", 0, true, false, ENC_NONE, "AB2"},
        StripCase{"plain sequence", "27 64", std::string{ESC, '@', 'x', ESC, '@'}, 0, true, false, ENC_NONE, "x"},
        StripCase{"plain sequence marked", "27 64", std::string{'x', ESC, '@', 'y'}, '#', false, false, ENC_NONE,
                  "x##y"},
        // Line ends.
        StripCase{"line ends", "27 64", "a\r\nb\nc\n\rd", 0, true, false, ENC_NONE, "a\r\nb\r\nc\r\nd"},
        StripCase{"lone CR is a line end", "27 64", "a\rb", 0, true, true, ENC_NONE, "a\r\nb"},
        StripCase{"lone CR dropped", "27 64", "a\rb", 0, true, false, ENC_NONE, "ab"},
        StripCase{"lone CR kept", "27 64", "a\rb", 0, false, false, ENC_NONE, "a\rb"},
        StripCase{"marking keeps line bytes", "27 64", "a\r\nb\nc\n\rd", '#', false, false, ENC_NONE,
                  "a\r\nb\nc\n\rd"},
        StripCase{"placeholder text in the input", "27 64", "a~$~~!!@@b", 0, true, false, ENC_NONE, "a\r\nb"},
        // Control bytes.
        StripCase{"controls removed", "27 64", Bytes({'a', 1, 9, 0x7F, 0x0C, 0, 'b'}), 0, true, false, ENC_NONE,
                  Bytes({'a', 9, 0x0C, 'b'})},
        StripCase{"controls marked", "27 64", Bytes({'a', 1, 9, 0x7F, 0, 'b'}), '#', false, false, ENC_NONE,
                  Bytes({'a', '#', 9, '#', '#', 'b'})},
        StripCase{"high bytes stay", "27 64", Bytes({0x80, 0xE1, 0xFF}), 0, true, false, ENC_DOS737,
                  Bytes({0x80, 0xE1, 0xFF})},
        StripCase{"EBCDIC NUL, NL and RS", "27 64", Bytes({0xC1, 0x00, 0xC2, 0x15, 0xC3, 0x1E, 0x3F}), 0, true, false,
                  ENC_EBCDIC875, Bytes({0xC1, 0x40, 0xC2, 0x15, 0xC3, 0x1E})},
        StripCase{"EBCDIC line ends", "27 64", Bytes({0xC1, 0x25, 0xC2, 0x0D, 0x25, 0xC3}), 0, true, false,
                  ENC_EBCDIC875, Bytes({0xC1, 0x0D, 0x25, 0xC2, 0x0D, 0x25, 0xC3})},
        StripCase{"EBCDIC ASCII controls are text", "27 64", Bytes({0xC1, 0x20, 0x0A}), 0, true, false,
                  ENC_EBCDIC875, Bytes({0xC1})}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// --- The filter against its steps taken literally ---------------------------------

// Random data and random rules over a small alphabet, so that sequences
// match often, deletions bring new sequences together, rules run off the
// end of the data and placeholder text turns up.
TEST(Filter, SameResultAsTheStepsTakenLiterally)
{
    // The fixed seed repeats the same rounds on each run of a build, so a reported round can be
    // reached again.
    std::mt19937 rng(20240517);
    // ESC, CR and LF are repeated to raise their odds; the rules draw from the same bytes as the
    // data, which is what makes them match.
    const std::string alphabet = std::string("\x1B\x1B\x1B\x1B(sX&l\r\r\n\n\x25\x0C\x00\x7F\t12~$!@\xE1\xC1", 25);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto byte = [&] { return alphabet[pick(alphabet.size())]; };
    // One to three bytes, so a sequence is never empty.
    auto seq = [&] {
        std::string s(1 + pick(3), ' ');
        for (char& c : s)
            c = byte();
        return s;
    };
    const unsigned char types[] = {ENC_NONE, ENC_DOS737, ENC_EBCDIC875, ENC_TRANSLIT};

    for (int round = 0; round < 3000; ++round) {
        // Each of the three tables gets zero to three rules, so rounds with an empty table, or
        // with no rule at all, occur too.
        cTRANSINFO t;
        for (std::size_t i = pick(4); i > 0; --i)
            t.Plain.push_back(seq());
        for (std::size_t i = pick(4); i > 0; --i)
            t.Fixed.push_back(EscPrm{seq(), 1 + static_cast<int>(pick(4)), true});
        for (std::size_t i = pick(4); i > 0; --i) {
            const bool len_byte = pick(2) == 0;
            // With a length byte the value is a check byte from 1 to 3, which the data produces
            // often. Otherwise it is a terminator taken from the alphabet, half the time raised by
            // 256, so that values beyond one byte are compared with the reference as well.
            t.Variable.push_back(EscPrm{seq(), len_byte ? 1 + static_cast<int>(pick(3))
                                                        : static_cast<unsigned char>(byte()) + (pick(2) ? 256 : 0),
                                        len_byte});
        }
        std::string data;
        for (std::size_t i = pick(120); i > 0; --i) {
            // Whole and half placeholders are added on purpose: single random bytes would hardly
            // ever spell them out.
            switch (pick(12)) {
            case 0: data += "~$~~!!@@"; break;
            case 1: data += "~$~~"; break;
            case 2: data += static_cast<char>(pick(5)); break; // small length and check bytes
            default: data += byte(); break;
            }
        }
        const bool drop_cr = pick(2) == 0;
        const bool cr_is_newline = pick(2) == 0;
        const unsigned char type = types[pick(4)];
        // About one round in three asks for marking. It still falls back to removal when
        // ChooseMarkerByte finds no free byte and returns 0.
        const unsigned char marker = pick(3) == 0 ? ChooseMarkerByte(data) : 0;

        const std::string expected = escliteral::Literal(data, t, marker, drop_cr, cr_is_newline, type);
        const std::string got = StripEscapes(data, t.Plain, t.Fixed, t.Variable, marker, drop_cr, cr_is_newline, type);
        // Stops at the first difference, and prints the data and flags that led to it.
        ASSERT_EQ(Hex(got), Hex(expected)) << "round " << round << " data " << Hex(data) << " marker " << int(marker)
                                           << " drop " << drop_cr << " crnl " << cr_is_newline << " type "
                                           << int(type);
    }
}

// Line ends make the output longer than the input: a large file of little
// else fills the filter's output pieces in every way.
TEST(Filter, LongRunsOfLineEnds)
{
    std::mt19937 rng(3);
    // Six of the ten bytes are line bytes. A lone LF grows to CR LF, so the output can outgrow the
    // input; 0x25 is a plain '%' in ASCII data but a line feed in EBCDIC.
    const std::string bytes = "\r\n\r\n\r\n\x25x\x1B@";
    for (int round = 0; round < 6; ++round) {
        std::string data;
        for (int i = 0; i < 150000; ++i)
            data += bytes[rng() % bytes.size()];
        cTRANSINFO t = Rules("27 64");
        // The flags change at different paces: cr_is_newline on even rounds, EBCDIC from round 3
        // on, and drop_cr in rounds 0 and 3.
        const bool cr_is_newline = round % 2 == 0;
        const unsigned char type = round < 3 ? ENC_NONE : ENC_EBCDIC875;
        const std::string expected = escliteral::Literal(data, t, 0, round % 3 == 0, cr_is_newline, type);
        const std::string got = StripEscapes(data, t.Plain, t.Fixed, t.Variable, 0, round % 3 == 0, cr_is_newline, type);
        // Size first, then a plain bool, so that a failure does not print strings of 150000 bytes
        // and more.
        ASSERT_EQ(got.size(), expected.size()) << "round " << round;
        EXPECT_TRUE(got == expected) << "round " << round;
    }
}

TEST(Filter, MarkingKeepsTheLength)
{
    const cTRANSINFO t = Rules("27 64\n27 40 ?3\n27 38 #13\n27 71 @1\n");
    std::string data;
    // Each repeat holds a match for all four kinds of rule, line ends and stray control bytes. In
    // the ESC G part the length 4 covers 4, 1, 'z' and 'z', so the 'c' after it is text.
    for (int i = 0; i < 200; ++i)
        data += std::string{ESC, '@', 'a', '\r', '\n', ESC, '(', '1', '2', '3', ESC, '&', 'x', '\r', 'b', '\n', '\r',
                            ESC, 'G', 4, 1, 'z', 'z', 'c', 1, 0x7F, '\f'};
    // The ?3 rule wants three more bytes and finds one; marking must stop at the end of the data
    // and not lengthen it.
    data += std::string{ESC, '(', '1'};
    const unsigned char marker = ChooseMarkerByte(data);
    // A marker of 0 would mean removal, and the length check below would then test the wrong mode.
    ASSERT_NE(marker, 0);
    const std::string out = StripEscapes(data, t.Plain, t.Fixed, t.Variable, marker, false, false, ENC_NONE);
    ASSERT_EQ(out.size(), data.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The marker does not occur in the input, so a marker in the output is a replaced byte,
        // and anything else must equal the input byte at the same index.
        if (out[i] != static_cast<char>(marker)) {
            EXPECT_EQ(out[i], data[i]) << "text byte moved at " << i;
        }
    }
}

TEST(Filter, EveryByteInTheDataMeansRemovalMode)
{
    std::string data;
    // 33 is the lowest marker candidate, so with 33 to 255 all taken none is left and the answer
    // is 0.
    for (int b = 33; b < 256; ++b)
        data += static_cast<char>(b);
    EXPECT_EQ(ChooseMarkerByte(data), 0);
    const cTRANSINFO t = Rules("27 64");
    // Byte b stands at index b - 33. The two pieces leave out index 94, which is 0x7F, a control
    // byte the filter removes; the ESC @ added at the end goes as well.
    EXPECT_EQ(StripEscapes(data + std::string{ESC, '@'}, t.Plain, t.Fixed, t.Variable, 0, true, false, ENC_NONE),
              data.substr(0, 0x7F - 33) + data.substr(0x80 - 33));
}

TEST(Filter, MarkerByte)
{
    // The highest byte not in the data wins, counting down from 255: with 255, 254 and 253 in use
    // it is 252. The last case leaves just 33 free, the lower bound.
    EXPECT_EQ(ChooseMarkerByte(""), 255);
    EXPECT_EQ(ChooseMarkerByte(Bytes({255, 0, 1})), 254);
    EXPECT_EQ(ChooseMarkerByte(Bytes({255, 254, 253})), 252);
    std::string high;
    for (int b = 34; b < 256; ++b)
        high += static_cast<char>(b);
    EXPECT_EQ(ChooseMarkerByte(high), 33);
}

TEST(Filter, FindFromAndReplaceAll)
{
    // The result counts from 1 so that 0 can mean not found: the match at index 1 gives 2. A start
    // beyond the end and an empty search text give 0 as well, and a NUL is an ordinary byte.
    EXPECT_EQ(FindFrom("abcabc", "bc", 0), 2);
    EXPECT_EQ(FindFrom("abcabc", "bc", 1), 2);
    EXPECT_EQ(FindFrom("abcabc", "bc", 3), 5);
    EXPECT_EQ(FindFrom("abcabc", "bc", 6), 0);
    EXPECT_EQ(FindFrom("abcabc", "bc", 100), 0);
    EXPECT_EQ(FindFrom("abc", "", 1), 0);
    EXPECT_EQ(FindFrom(std::string("a\0b", 3), std::string("\0b", 2), 1), 2);

    // Matches are taken from the left without overlap, so "aaa" gives "ba".
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    // The inserted text holds the search text again; searching it once more would never end.
    EXPECT_EQ(ReplaceAll("abab", "ab", "abab"), "abababab");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("abc", "d", "x"), "abc");
    EXPECT_EQ(ReplaceAll(std::string("a\0b\0", 4), std::string("\0", 1), "-"), "a-b-");
}

// --- Print files -------------------------------------------------------------------

class PrintFile : public ::testing::Test {
protected:
    // Must stay declared before tmpdir_, whose initialiser uses it. Members are destroyed in
    // reverse, so the folder outlives the variable that points into it.
    decodetest::Scratch scratch_;
    // Points temporary files into the scratch folder, which lets tests check where files with a
    // generated name were made.
    EnvVar tmpdir_{"TMPDIR", (scratch_ / "tmp").c_str()};
};

TEST_F(PrintFile, StripsAndConvertsADos737Invoice)
{
    cTRANSINFO t;
    std::string out = scratch_ / "invoice.txt";
    bool ff = false;
    ASSERT_TRUE(StripFile(t, decodetest::DataFile("invoice737.prn"), out, decodetest::DataFile("generic.esc"), ff,
                          ENC_DOS737, false));
    EXPECT_EQ(out, scratch_ / "invoice.txt");
    // The form feed is followed by nothing but a line end, so the page counts as ended by it.
    EXPECT_TRUE(ff);
    const std::string expected = G("ΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ\r\nΠελάτης: Ωμέγα Α.Ε.\r\nΠοσότητα 3 x 12,50 = 37,50\r\n"
                                   "Σύνολο: 37,50 ευρώ\r\n\f\r\n");
    EXPECT_EQ(Hex(ReadFileText(out)), Hex(expected));
    EXPECT_FALSE(t.Plain.empty()); // the holder keeps the rules it used
}

TEST_F(PrintFile, Utf8DataReachesCodePage1253)
{
    const std::string in = scratch_ / "utf8.prn";
    WriteFileText(in, "\x1B@\xCE\x86\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1 10 \xE2\x82\xAC\n\xCE\x8C\xCE\xBB\xCE\xB1\n");
    cTRANSINFO t;
    // An empty path asks StripFile to make the file itself and hand back its name; compare the
    // invoice test, where the given path is kept.
    std::string out;
    bool ff = true;
    ASSERT_TRUE(StripFile(t, in, out, decodetest::DataFile("generic.esc"), ff, ENC_UTF8, false));
    EXPECT_FALSE(ff);
    EXPECT_EQ(Hex(ReadFileText(out)), Hex(G("Άθηνα 10 €\r\nΌλα\r\n")));
    // The new file was made in the temporary folder.
    EXPECT_EQ(out.rfind(scratch_ / "tmp/", 0), 0u) << out;
    EXPECT_EQ(out.substr(out.size() - 4), ".txt");
}

// UTF print data decodes to 1253, whose typographic punctuation lies in
// 0x80 to 0xA0; the clean-up once deleted it with the bytes that are no
// text, and "O’Brien" came out as "OBrien".
TEST_F(PrintFile, TypographicPunctuationOfUtfDataStays)
{
    const std::string text = "O’Brien “Ά” – — … • ‘x’ €\u00A0y\u00AD.";
    // The soft hyphen U+00AD is the one character missing here: its byte 0xAD is dropped even from
    // UTF data, while the no-break space, 0xA0, stays.
    const std::string want = G("O’Brien “Ά” – — … • ‘x’ €\u00A0y.") + "\r\n";
    {
        const std::string in = scratch_ / "typo.prn";
        WriteFileText(in, text + "\n");
        cTRANSINFO t;
        std::string out = scratch_ / "typo.txt";
        bool ff = false;
        ASSERT_TRUE(StripFile(t, in, out, decodetest::DataFile("generic.esc"), ff, ENC_UTF8, false));
        EXPECT_EQ(Hex(ReadFileText(out)), Hex(want));
    }
    // The same bytes in print data of a single-byte code are no text.
    const std::string in = scratch_ / "raw.prn";
    // These are the code page 1253 bytes of the punctuation above. With ENC_NONE they fall in the
    // range that is cleaned out, so just the two letters and the line end remain.
    WriteFileText(in, Bytes({'O', 0x92, 'B', 0x93, 0x96, 0x85, 0x95, 0xA0, '\n'}));
    cTRANSINFO t;
    std::string out = scratch_ / "raw.txt";
    bool ff = false;
    ASSERT_TRUE(StripFile(t, in, out, decodetest::DataFile("generic.esc"), ff, ENC_NONE, false));
    EXPECT_EQ(ReadFileText(out), "OB\r\n");
}

TEST_F(PrintFile, Ebcdic)
{
    const std::string in = scratch_ / "ebcdic.prn";
    // The letters convert to A, B, C and D. The NUL first becomes 0x40, the EBCDIC blank, hence "C
    // D"; the closing 0x25 has no CR before it and gets one.
    WriteFileText(in, Bytes({0xC1, 0xC2, 0x0D, 0x25, 0xC3, 0x00, 0xC4, 0x25}));
    cTRANSINFO t;
    std::string out = scratch_ / "ebcdic.txt";
    bool ff = true;
    ASSERT_TRUE(StripFile(t, in, out, decodetest::DataFile("generic.esc"), ff, ENC_EBCDIC875, false));
    EXPECT_EQ(ReadFileText(out), "AB\r\nC D\r\n");
}

TEST_F(PrintFile, BytesThatAreNoTextGoAndLineEndsBecomeCrLf)
{
    const std::string in = scratch_ / "raw.prn";
    // 0x80 and 0xA1 sit just outside the dropped range 0x81 to 0xA0 and stay. With cr_is_newline
    // set the first CR is a line end of its own and the second belongs to the LF, which gives two
    // line ends.
    WriteFileText(in, Bytes({'a', 0x80, 0x81, 0xA0, 0xA1, 0xAD, 0xD2, 0xFF, 'b', '\r', '\r', '\n', 'c'}));
    cTRANSINFO t;
    std::string out = scratch_ / "raw.txt";
    bool ff = false;
    ASSERT_TRUE(StripFile(t, in, out, decodetest::DataFile("generic.esc"), ff, ENC_NONE, true));
    EXPECT_EQ(Hex(ReadFileText(out)), Hex(Bytes({'a', 0x80, 0xA1, 'b', '\r', '\n', '\r', '\n', 'c'})));
}

TEST_F(PrintFile, PlaceholderTextAndTildesInTheData)
{
    const std::string in = scratch_ / "tilde.prn";
    // A single tilde is text, but the full placeholder in the input is turned into a line end, as
    // in the filter's own table.
    WriteFileText(in, "a~b\nx~$~~!!@@y\x1B@\n");
    cTRANSINFO t;
    std::string out = scratch_ / "tilde.txt";
    bool ff = true;
    ASSERT_TRUE(StripFile(t, in, out, decodetest::DataFile("generic.esc"), ff, ENC_DOS737, false));
    EXPECT_EQ(ReadFileText(out), "a~b\r\nx\r\ny\r\n");
    EXPECT_FALSE(ff);
}

// A print file much larger than the pieces the conversion works in: the
// result is the filter's output converted and finished as a whole.
TEST_F(PrintFile, LargeFileSameAsTheFilterOutputConverted)
{
    std::mt19937 rng(7);
    const std::string pieces[] = {"\r\n", "\n", "\n\r", "\r", "\r\r\n", "\x1B@", "\x1B(s12X", "\x1B" "G\x03\x01z",
                                  "\x0C", "\x7F", "\x01", "\xE1\x80\x81", "text ", "\xB0"};
    std::string data;
    while (data.size() < 400000)
        data += pieces[rng() % 14];
    // After the last form feed come just CR, LF and a blank, none above 0x20, so the flag must be
    // set whatever the random part ended with.
    data += "\x0C\r\n ";
    const std::string in = scratch_ / "large.prn";
    WriteFileText(in, data);

    for (bool cr_is_newline : {false, true}) {
        cTRANSINFO t;
        std::string out = scratch_ / "large.txt";
        bool ff = false;
        ASSERT_TRUE(StripFile(t, in, out, decodetest::DataFile("generic.esc"), ff, ENC_DOS737, cr_is_newline));
        EXPECT_TRUE(ff);

        // Uses the rules StripFile loaded into t, so it has to come after that call.
        std::string expected = StripEscapes(data, t.Plain, t.Fixed, t.Variable, 0, true, cr_is_newline, ENC_DOS737);
        ConvertToWindows(expected, ENC_DOS737);
        std::string finished;
        for (char c : expected) {
            const auto b = static_cast<unsigned char>(c);
            // The bytes that are no text in converted single-byte data. They go before the CR
            // clean-up below, so two CRs with such a byte between them become neighbours and
            // collapse.
            if (b == 0x7F || (b >= 0x81 && b <= 0xA0) || b == 0xAD || b == 0xD2 || b == 0xFF)
                continue;
            // A CR is added even where one is already there: "\r\n" turns into "\r\r\n" here, and
            // the next loop cuts it back to "\r\n".
            if (c == '\n')
                finished += "\r\n";
            else
                finished += c;
        }
        expected.clear();
        for (char c : finished)
            if (!(c == '\r' && !expected.empty() && expected.back() == '\r'))
                expected += c;
        const std::string got = ReadFileText(out);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
}

namespace {

// The form feed test on the filter's output, as it reads.
bool LiteralFormFeed(const std::string& filtered, unsigned char type)
{
    // The blank is 0x40 in EBCDIC. Bytes up to it, line ends and controls included, do not count
    // as text after the form feed.
    const unsigned char blank = type == ENC_EBCDIC875 ? 0x40 : 0x20;
    const std::size_t ff = filtered.rfind('\f');
    if (ff == std::string::npos)
        return false;
    // The cast matters: where char is signed, 0xE1 would be negative and pass for a blank.
    for (std::size_t i = ff + 1; i < filtered.size(); ++i)
        if (static_cast<unsigned char>(filtered[i]) > blank)
            return false;
    return true;
}

// Sets the most capable vector instructions for one scope.
struct KernelLimit {
    // The limit is global, so it reaches the StripFile calls made inside the scope.
    explicit KernelLimit(cSTRIPKERNEL most) { LimitStripKernel(most); }
    // Runs also when a failed ASSERT leaves the test, so later tests are not held back. It goes to
    // the top level and not to the previous one, so scopes must not be nested.
    ~KernelLimit() { LimitStripKernel(cSTRIPKERNEL::Avx512); }
};

} // namespace

// The conversion takes one walk through the data where the rules do not
// meet, and the rules pass by pass where they do; with every kind of vector
// instructions the processor has, the file holds what the steps give taken
// literally, over print data sparse and dense in escapes, short and long.
TEST_F(PrintFile, ConversionSameAsItsStepsTakenLiterally)
{
    std::mt19937 rng(20240611);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    // Hides the char constant of the same name: here ESC + "@" has to join strings.
    const std::string ESC(1, '\x1B');
    // Rules as sites write them, and some that meet one another.
    const std::vector<std::string> rule_sets = {
        "27 64\n15\n18\n27 69\n27 45 ?1\n27 36 ?2\n27 40 115 #88\n27 38 108 #72\n27 91 @1\n",
        "27 64\n27 27\n27 40 ?3\n27 38 #13\n27 71 @1\n64 ?1\n",
        "27\n27 64 ?2\n10 13\n12 #27\n",
        "27 69\n69 27\n27 70 #27\n",
    };
    const std::vector<std::string> text = {
        "TIMOLOGIO ", "\x80\x81\xE1\xE2\xFF", " 12,50 ", "\r\n", "\n", "\r", "\n\r", "\f", "\t", "\x7F",
        "\x01", "H", "X", "@", "E",
    };
    // The literal with "abc" is split because a, b and c are hex digits and would otherwise be
    // read into the \x01 escape.
    const std::vector<std::string> escapes = {
        ESC + "@", ESC + "E", ESC + "-\x01", ESC + "$\x10\x00", ESC + "(s0p12h10v0s0b3X", ESC + "&l6D",
        ESC + "[\x04\x01" "abc", "\x0F", "\x12", ESC + ESC, ESC + "F\x1B", ESC + "G\x03\x01z", ESC,
    };
    const unsigned char types[] = {ENC_DOS737, ENC_NONE, ENC_DOS869, ENC_TRANSLIT, ENC_EBCDIC875};
    const cSTRIPKERNEL kernels[] = {cSTRIPKERNEL::Plain, cSTRIPKERNEL::Avx2, cSTRIPKERNEL::Avx512};
    int round = 0;
    // The sets differ in how far rules touch. In the last one ESC E ESC matches "27 69" at its
    // start and "69 27" one byte later, so the order of the rules decides which bytes go.
    for (const std::string& rules : rule_sets) {
        const std::string esc = scratch_ / "rules.esc";
        WriteFileText(esc, rules);
        cTRANSINFO parsed;
        // Parsed once for the reference; StripFile loads the same file into a holder of its own
        // for each run.
        ASSERT_TRUE(parsed.LoadEscFile(esc));
        for (int sample = 0; sample < 40; ++sample, ++round) {
            // Escapes now and then in text, or packed close together; a
            // few samples run to several output blocks.
            const std::size_t pieces = sample % 13 == 0 ? 60000 : 1 + pick(400);
            // Odd samples draw 1 or 2, so half of the pieces or all of them are escapes; even
            // samples thin them out to as few as one in twelve.
            const std::size_t every = 1 + pick(sample % 2 ? 2 : 12);
            std::string data;
            for (std::size_t k = 0; k < pieces; ++k)
                data += pick(every) == 0 ? escapes[pick(escapes.size())] : text[pick(text.size())];
            const bool cr_is_newline = pick(2) == 0;
            const unsigned char type = types[pick(std::size(types))];
            // Marker 0 with CR dropping on; the flag is judged on this filtered text, before
            // Finish gives the bytes expected in the file.
            const std::string filtered = escliteral::Literal(data, parsed, 0, true, cr_is_newline, type);
            const std::string want = escliteral::Finish(filtered, type);
            const bool want_ff = LiteralFormFeed(filtered, type);
            const std::string in = scratch_ / "walk.prn";
            WriteFileText(in, data);
            for (cSTRIPKERNEL kernel : kernels) {
                KernelLimit limit(kernel);
                // The limit only sets a ceiling. Without this check a processor lacking the
                // instructions would run a lesser kernel again under the wrong name.
                if (StripKernel() != kernel)
                    continue; // the processor lacks it
                cTRANSINFO t;
                std::string out = scratch_ / "walk.txt";
                bool ff = !want_ff;
                ASSERT_TRUE(StripFile(t, in, out, esc, ff, type, cr_is_newline));
                const std::string got = ReadFileText(out);
                ASSERT_TRUE(got == want) << "round " << round << " kernel " << static_cast<int>(kernel) << " type "
                                         << int(type) << " size " << data.size() << " got " << got.size()
                                         << " want " << want.size();
                ASSERT_EQ(ff, want_ff) << "round " << round << " kernel " << static_cast<int>(kernel);
            }
        }
    }
}

TEST_F(PrintFile, FormFeedFlag)
{
    // A blank or line end after the form feed keeps the flag set, while a Greek letter or any
    // later text clears it. An empty file must clear it too.
    struct {
        std::string data;
        bool expected;
    } cases[] = {
        {"page\f", true},
        {"page\f\r\n  \r\n", true},
        {"page\f" + Bytes({0xE1}), false},
        {"page\fnext", false},
        {"page", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const std::string in = scratch_ / "ff.prn";
        WriteFileText(in, c.data);
        cTRANSINFO t;
        std::string out = scratch_ / "ff.txt";
        bool ff = !c.expected;
        ASSERT_TRUE(StripFile(t, in, out, decodetest::DataFile("generic.esc"), ff, ENC_DOS737, false));
        EXPECT_EQ(ff, c.expected) << Hex(c.data);
    }
}

TEST_F(PrintFile, NoRulesMeansAPlainCopy)
{
    // ESC @, a lone LF, a lone CR and a NUL would all be changed by the filter, so an equal file
    // proves that it did not run.
    const std::string data = std::string{ESC, '@', 'a', '\n', 'b', '\r', 0} + Bytes({0x80, 0xE1});
    const std::string in = scratch_ / "copy.prn";
    WriteFileText(in, data);
    // Three ways to have no rules: a definition file that yields none, no path, and a path to no
    // file.
    for (const std::string& esc : {decodetest::DataFile("comments.esc"), std::string(), scratch_ / "none.esc"}) {
        cTRANSINFO t;
        std::string out = scratch_ / "copy.txt";
        bool ff = true;
        ASSERT_TRUE(StripFile(t, in, out, esc, ff, ENC_DOS737, true)) << esc;
        EXPECT_TRUE(ff) << "the flag is left as it was";
        EXPECT_EQ(ReadFileText(out), data) << esc;
    }
}

TEST_F(PrintFile, MissingInput)
{
    cTRANSINFO t;
    std::string out = scratch_ / "never.txt";
    bool ff = false;
    EXPECT_FALSE(StripFile(t, scratch_ / "missing.prn", out, decodetest::DataFile("generic.esc"), ff, ENC_NONE, false));
    EXPECT_TRUE(out.empty());
    // The first call emptied the path, so it is set again to show that an empty input name clears
    // it as well.
    out = scratch_ / "never.txt";
    EXPECT_FALSE(StripFile(t, "", out, decodetest::DataFile("generic.esc"), ff, ENC_NONE, false));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "never.txt"));
}

TEST_F(PrintFile, FailedCopyLeavesNothing)
{
    cTRANSINFO t;
    // The folder does not exist. Without rules StripFile takes the plain copy, and a failed copy
    // clears the path.
    std::string out = scratch_ / "no/such/folder/out.txt";
    bool ff = false;
    EXPECT_FALSE(StripFile(t, decodetest::DataFile("invoice737.prn"), out, "", ff, ENC_NONE, false));
    EXPECT_TRUE(out.empty());
}

TEST_F(PrintFile, UnwritableOutputKeepsItsPath)
{
    cTRANSINFO t;
    // The same bad folder, but with rules: here the failure leaves the caller's path alone, so
    // callers must go by the return value and not by an empty path.
    const std::string target = scratch_ / "no/such/folder/out.txt";
    std::string out = target;
    bool ff = false;
    EXPECT_FALSE(StripFile(t, decodetest::DataFile("invoice737.prn"), out, decodetest::DataFile("generic.esc"), ff,
                           ENC_NONE, false));
    EXPECT_EQ(out, target);
}

TEST_F(PrintFile, MarkedCopyKeepsTheSizeOfItsInput)
{
    cTRANSINFO t;
    std::u16string out_path;
    unsigned char marker = 0;
    const std::string path = StripFileToTemp(t, WideFromAnsi(decodetest::DataFile("invoice737.prn")), out_path,
                                             WideFromAnsi(decodetest::DataFile("generic.esc")), marker, ENC_DOS737);
    ASSERT_FALSE(path.empty());
    // The path comes back twice, in the ANSI code page as the result and as UTF-16 in out_path.
    EXPECT_EQ(WideFromAnsi(path), out_path);
    const std::string input = ReadFileText(decodetest::DataFile("invoice737.prn"));
    const std::string marked = ReadFileText(path);
    // The caller is given the marker, which it needs to tell replaced bytes from text.
    EXPECT_EQ(marker, ChooseMarkerByte(input));
    ASSERT_EQ(marked.size(), input.size());
    // ESC @ and the condensed byte at the start are marked, the Greek text
    // stands where it stood.
    EXPECT_EQ(Hex(marked.substr(0, 3)), Hex(std::string(3, static_cast<char>(marker))));
    EXPECT_EQ(marked.substr(11, 10), input.substr(11, 10));
}

TEST_F(PrintFile, MarkedCopyWithoutRulesIsAPlainCopy)
{
    cTRANSINFO t;
    // Starting values that must survive: without rules neither reference is written, and the
    // returned path is the one way to find the copy.
    std::u16string out_path = u"untouched";
    unsigned char marker = 7;
    const std::string path = StripFileToTemp(t, WideFromAnsi(decodetest::DataFile("invoice737.prn")), out_path,
                                             WideFromAnsi(decodetest::DataFile("comments.esc")), marker, ENC_DOS737);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ReadFileText(path), ReadFileText(decodetest::DataFile("invoice737.prn")));
    EXPECT_EQ(out_path, u"untouched");
    EXPECT_EQ(marker, 7);

    EXPECT_TRUE(StripFileToTemp(t, WideFromAnsi(scratch_ / "missing.prn"), out_path, u"", marker, ENC_NONE).empty());
}

TEST_F(PrintFile, TemporaryFiles)
{
    const std::u16string a = MakeTempFile("928");
    const std::u16string b = MakeTempFile("text");
    const std::u16string c = MakeTempFile("text");
    // The extension is cut to three characters, so "text" ends in ".tex".
    EXPECT_EQ(a.substr(a.size() - 4), u".928");
    EXPECT_EQ(b.substr(b.size() - 4), u".tex");
    // Two calls with the same extension must not share a name; both files already exist by now,
    // empty.
    EXPECT_NE(b, c);
    for (const auto& name : {a, b, c}) {
        const std::string path = WideToAnsi(name);
        EXPECT_EQ(path.rfind(scratch_ / "tmp/", 0), 0u) << path;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
}

TEST_F(PrintFile, CreateEmptyFile)
{
    const std::string path = scratch_ / "full.txt";
    // The file starts with content, so a size of 0 shows that an existing file is emptied.
    WriteFileText(path, "content");
    CreateEmptyFile(path);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    const std::string missing = scratch_ / "no/folder/x.txt";
    try {
        CreateEmptyFile(missing);
        // Reached when nothing was thrown; FAIL records the failure and returns, so the handler
        // below does not see it.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The whole text is compared, path and error number included, so a change to its wording
        // breaks this test.
        EXPECT_EQ(std::string(e.what()), "Create file " + missing + " error 3");
    }
}

} // namespace
