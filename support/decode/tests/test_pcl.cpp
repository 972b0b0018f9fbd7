/*
 * Checks how ParsePclStream cuts printer data into cPCLCOMMAND tokens. Most tests send bytes
 * through Tokens, which fills a memory stream and parses it, and compare the tokens as the short
 * strings that Show makes. A table of small inputs covers the sequence forms and cut-off data, a
 * sample file covers a whole job, and random bytes check rules that hold for any input. The rest
 * deals with page counting, appending to a list and the token type itself.
 */
#include "support/decode/pcl.h"

#include "decode_testutil.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using decodetest::Hex;

namespace {

// A token as "pos|text|value|term"; text tokens show their text in hex.
std::string Show(const cPCLCOMMAND& c)
{
    if (!c.IsCommand())
        return "text " + Hex(c.text);
    return std::to_string(c.pos) + "|" + c.text + "|" + c.value + "|" + c.term;
}

// The tokens of data, parsed from a memory stream into commands (which
// keeps what it held).
std::vector<cPCLCOMMAND> Tokens(const std::string& data, int encoding, std::vector<cPCLCOMMAND> commands = {})
{
    platform::TMemoryStream stream;
    stream.Write(data.data(), static_cast<std::int64_t>(data.size()));
    ParsePclStream(stream, commands, encoding);
    return commands;
}

// The default 2002 leaves text bytes as they are, so the expected text in the table can be written
// as the input bytes.
std::vector<std::string> Parse(const std::string& data, int encoding = 2002)
{
    std::vector<std::string> shown;
    for (const auto& c : Tokens(data, encoding))
        shown.push_back(Show(c));
    return shown;
}

// Must give the same form as Show does for a text token, as the two strings are compared whole.
std::string Text(const std::string& s)
{
    return "text " + Hex(s);
}

// The tokens are written as Show prints them. The name goes into the failure message, because the
// generated test name carries only the index of the case.
struct PclCase {
    const char* name;
    std::string data;
    std::vector<std::string> tokens;
};

class Pcl : public ::testing::TestWithParam<PclCase> {};

TEST_P(Pcl, Tokens)
{
    const PclCase& c = GetParam();
    EXPECT_EQ(Parse(c.data), c.tokens) << c.name;
}

// Kept apart from the text that follows, because a hex escape takes in all hex digits after it:
// "\x1BE" in one literal would be a single character, not ESC and E.
const std::string E = "\x1B";

// Positions count from the start of the data. In ESC &l1o2A the lower-case o ends the first
// parameter and the sequence goes on, so the second token has an empty group and position 5, that
// of its digit 2. In the raster case the three bytes after W hold an ESC and a form feed, which
// must be skipped and not parsed.
INSTANTIATE_TEST_SUITE_P(
    Table, Pcl,
    ::testing::Values(
        PclCase{"two sequences", E + "E" + E + "&l0O", {"0|||E", "2|&l|0|O"}},
        PclCase{"combined sequence", E + "&l1o2A", {"0|&l|1|o", "5||2|A"}},
        PclCase{"raster data skipped", E + "*b3W" + "\x1B\x0C\x41" + "AB", {"0|*b|3|W", Text("AB")}},
        PclCase{"font header skipped", E + ")s2W" + "xyAB", {"0|)s|2|W", Text("AB")}},
        PclCase{"one group character", E + "(10U", {"0|(|10|U"}},
        PclCase{"line breaks dropped", E + "E" + "Hello\r\nWorld" + E + "E", {"0|||E", Text("HelloWorld"), "14|||E"}},
        PclCase{"empty text run", E + "E\r\n" + E + "&l0O", {"0|||E", Text(""), "4|&l|0|O"}},
        PclCase{"page eject", "abc\f" + E + "&l0H", {Text("abc"), "3|PAGE_EJECT||", Text(""), "4|&l|0|H"}},
        PclCase{"two page ejects", "\f\f", {"0|PAGE_EJECT||", "1|PAGE_EJECT||"}},
        PclCase{"group without value", E + "&lE", {"0|&l||E"}},
        PclCase{"no token for a malformed sequence", E + "!xyAB", {Text("AB")}},
        PclCase{"lone ESC at the end", "ab" + E, {Text("ab")}},
        PclCase{"data ends in the group", E + "&", {}},
        PclCase{"data ends in the value", E + "&l12", {}},
        PclCase{"data ends in the second parameter", E + "&l1o2", {"0|&l|1|o"}},
        PclCase{"negative count skips nothing", E + "*b-5WAB", {"0|*b|-5|W", Text("AB")}},
        PclCase{"count that is no whole number", E + "*b1.5WAB", {"0|*b|1.5|W", Text("AB")}},
        PclCase{"W of a later parameter skips nothing", E + "*b0m3Wxyz", {"0|*b|0|m", "5||3|W", Text("xyz")}},
        PclCase{"count past the end ends the walk", "ab" + E + "*b500W0123", {Text("ab"), "2|*b|500|W"}},
        PclCase{"stray byte after a parameter letter ignored", E + "&l1o 2A", {"0|&l|1|o", "5||2|A"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Pcl, SampleFile)
{
    const std::string data = ReadFileText(decodetest::DataFile("sample.pcl"));
    // The positions below fit this very file, so a changed sample is caught here first. The
    // opening sequence takes 9 bytes, the text 8 and its line break 2, which puts ESC E at 19.
    ASSERT_EQ(data.size(), 77u);
    const std::vector<std::string> expected = {
        "0|%|-12345|X",     Text("@PJL JOB"), "19|||E",   "21|&l|1|o",
        "26||2|A",          "28|(s|0|p",      "33||12|h", "36||3|T",
        Text("\xC1\xC2\xC3"), "43|*b|3|W",    Text("AB"), "53|PAGE_EJECT||",
        Text("Page 2"),     "60|*b|500|W",
    };
    EXPECT_EQ(Parse(data, 2001), expected);

    // With 2002 the text bytes stay as they are.
    const std::vector<std::string> raw = Parse(data, 2002);
    // Guards the index below; a shorter list would otherwise be read past its end.
    ASSERT_EQ(raw.size(), expected.size());
    EXPECT_EQ(raw[8], Text("\x80\x81\x82"));
}

// Any bytes give tokens in the order of the data, inside it, and text runs
// without control bytes; with binary blocks and sequences cut off anywhere.
TEST(Pcl, RandomDataStaysInsideTheBuffer)
{
    // A fixed seed gives the same data on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    // ESC stands three times to make sequences more frequent. The 36 is the length of the literal
    // and must change with it.
    const std::string alphabet = std::string("\x1B\x1B\x1B*b(s)&lW0123456789.+-oAEHX\x0C\r\n\x80\xE1 z", 36);
    for (int round = 0; round < 2000; ++round) {
        std::string data;
        // The length, 0 to 79, is drawn once at the start of the loop, so empty data occurs too.
        for (std::size_t i = rng() % 80; i > 0; --i)
            data += alphabet[rng() % alphabet.size()];
        int last = -1;
        for (const auto& c : Tokens(data, round % 2 ? 2001 : 2002)) {
            if (c.IsCommand()) {
                EXPECT_LT(c.pos, static_cast<int>(data.size())) << Hex(data);
                EXPECT_GE(c.pos, last) << Hex(data);
                last = c.pos;
            } else {
                // Read as unsigned, since 0x80 and 0xE1 would fail the comparison as negative
                // chars.
                for (unsigned char b : c.text)
                    EXPECT_GE(b, 0x20) << Hex(data);
            }
        }
    }
}

// Only the two form feeds count; the ESC &l0H and ESC E sequences add nothing.
TEST(Pcl, CountPageEjects)
{
    std::vector<cPCLCOMMAND> commands = Tokens("page 1\f" + E + "&l0H" + "page 2\f" + E + "E", 2002);
    EXPECT_EQ(CountPageEjects(commands), 2);

    // A text token that reads PAGE_EJECT is no page eject.
    cPCLCOMMAND text;
    text.text = "PAGE_EJECT";
    commands.push_back(text);
    EXPECT_EQ(CountPageEjects(commands), 2);
}

// The list starts with one entry and must end with two, so the parser may not clear it.
TEST(Pcl, AppendsToTheList)
{
    EXPECT_EQ(Tokens(E + "E", 2002, std::vector<cPCLCOMMAND>(1)).size(), 2u);
}

// A token made with a position is a command and one made without is text. '@' is the character
// just before 'A', which checks the lower edge of the terminator range.
TEST(Pcl, TokenBasics)
{
    cPCLCOMMAND c(7);
    EXPECT_TRUE(c.IsCommand());
    c.text = "&l";
    c.value = "1";
    c.term = "O";
    c.Reset(9);
    EXPECT_EQ(c.pos, 9);
    EXPECT_TRUE(c.text.empty() && c.value.empty() && c.term.empty());
    EXPECT_FALSE(cPCLCOMMAND().IsCommand());
    EXPECT_TRUE(IsPclTerminator('A') && IsPclTerminator('Z') && !IsPclTerminator('a') && !IsPclTerminator('@'));
    EXPECT_TRUE(IsPclValueChar('0') && IsPclValueChar('.') && IsPclValueChar('+') && IsPclValueChar('-'));
    EXPECT_FALSE(IsPclValueChar('a') || IsPclValueChar(','));
}

} // namespace
