/*
 * Checks, byte for byte, the conversion of text between several encodings and Windows code page
 * 1253. Tables of cases send one input through one direction, and loops then cover whole byte
 * ranges, either against the platform's own converter or by a round trip. The in-place buffer
 * forms, the single-character Greek functions and the parser of the user table are called
 * directly. The user table of a process is loaded once, so those cases start a copy of the helper
 * program in a separate folder and compare the hexadecimal text it prints.
 */
#include "support/decode/codepage.h"

#include "decode_testutil.h"

#include "platform/proc/process.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using decodetest::Bytes;
using decodetest::Hex;

namespace {

// The converter rewrites its string in place, so the by-value parameter gives it a copy to work on
// and the caller's input stays intact.
std::string To(std::string text, unsigned char type)
{
    ConvertToWindows(text, type);
    return text;
}

// Takes a copy for the same reason as To. Nested as To(From(x, t), t), the two make a round trip
// from 1253 and back.
std::string From(std::string text, unsigned char type)
{
    ConvertFromWindows(text, type);
    return text;
}

struct Case {
    const char* name;
    // A plain byte, so that numbers with no conversion behind them, such as 9 and 255, can be
    // passed too; the text must then come back unchanged.
    unsigned char type;
    std::string input;
    std::string expected;
};

// --- To 1253 -----------------------------------------------------------------

class ToWindows : public ::testing::TestWithParam<Case> {};

TEST_P(ToWindows, Converts)
{
    const Case& c = GetParam();
    EXPECT_EQ(Hex(To(c.input, c.type)), Hex(c.expected)) << c.name;
}

// A character without a 1253 form becomes '*' in the 737 and translit cases but '_' in the UTF-8
// ones, while zero-width characters disappear and shorten the text. UTF-16 input has its low byte
// first: 86 03 is U+0386 and gives A2. Literals such as "\x8B" "b" are split because a hexadecimal
// escape would otherwise swallow the following b as another digit. The generated test names use
// the index, since googletest does not allow the spaces in the case names; those are printed on
// failure instead.
INSTANTIATE_TEST_SUITE_P(
    Table, ToWindows,
    ::testing::Values(
        Case{"737 alpha", ENC_DOS737, Bytes({0x80}), Bytes({0xC1})},
        Case{"737 box drawing has no 1253 form", ENC_DOS737, Bytes({0xB0}), "*"},
        Case{"737 0xF1 passes", ENC_DOS737, Bytes({0xF1}), Bytes({0xF1})},
        Case{"737 accented capital", ENC_DOS737, Bytes({0xEA}), Bytes({0xA2})},
        Case{"737 ASCII stays", ENC_DOS737, "AZ az 09\r\n", "AZ az 09\r\n"},
        Case{"869 alpha", ENC_DOS869, Bytes({0xA4, 0xD6}), Bytes({0xC1, 0xE1})},
        Case{"875 letters and line ends", ENC_EBCDIC875, Bytes({0xC1, 0x41, 0x15, 0x25, 0x1E, 0x40}),
             Bytes({'A', 0xC1, 0x0A, 0x0A, 0x0A, ' '})},
        Case{"translit", ENC_TRANSLIT, "abgd", Bytes({0xC1, 0xC2, 0xC3, 0xC4})},
        Case{"translit u j c v", ENC_TRANSLIT, "ujcv", Bytes({0xC8, 0xCE, 0xD8, 0xD9})},
        Case{"translit leaves q w and capitals", ENC_TRANSLIT, "qwA1", "qwA1"},
        Case{"translit high byte", ENC_TRANSLIT, Bytes({0xE1}), "*"},
        Case{"alphabet", ENC_ALPHABET, "xyz", Bytes({0xD9, 'y', 'z'})},
        // UTF-8 reaches 1253 through the code page's own table: Ά and €
        // keep their meaning (0xA2, 0x80), where the ISO 8859-7-like
        // Greek 8-bit code would give 0xB6 and 0xA4.
        Case{"utf8 alpha tonos and euro", ENC_UTF8, "\xCE\x86\xE2\x82\xAC", Bytes({0xA2, 0x80})},
        Case{"utf8 quotes", ENC_UTF8, "\xE2\x80\x98x\xE2\x80\x99", Bytes({0x91, 'x', 0x92})},
        Case{"utf8 dialytika tonos", ENC_UTF8, "\xCE\x85", Bytes({0xA1})},
        Case{"utf8 accented capitals", ENC_UTF8, "\xCE\x88\xCE\x8C\xCE\x8F", Bytes({0xB8, 0xBC, 0xBF})},
        Case{"utf8 horizontal bar", ENC_UTF8, "\xE2\x80\x95", Bytes({0xAF})},
        Case{"utf8 registered sign", ENC_UTF8, "\xC2\xAE", Bytes({0xAE})},
        Case{"utf8 zero-width space vanishes", ENC_UTF8, "a\xE2\x80\x8B" "b", "ab"},
        Case{"utf8 direction mark vanishes", ENC_UTF8, "a\xE2\x80\xAE" "b", "ab"},
        Case{"utf8 cyrillic", ENC_UTF8, "\xD0\xB4", "_"},
        Case{"utf8 ypogegrammeni lacks a 1253 form", ENC_UTF8, "\xCD\xBA", "_"},
        Case{"utf8 stops at NUL", ENC_UTF8, std::string("ab\0cd", 5), "ab"},
        Case{"utf8 invalid byte", ENC_UTF8, "a\xFF" "b", "a_b"},
        Case{"utf8 truncated sequence at the end", ENC_UTF8, "a\xCE", "a_"},
        Case{"utf8 lone continuation byte", ENC_UTF8, "\x80" "a", "_a"},
        Case{"utf16 alpha tonos and euro", ENC_UTF16, Bytes({0x86, 0x03, 0xAC, 0x20}), Bytes({0xA2, 0x80})},
        Case{"utf16 odd last byte ignored", ENC_UTF16, Bytes({'A', 0, 'B'}), "A"},
        Case{"utf16 one byte", ENC_UTF16, Bytes({'A'}), ""},
        Case{"none", ENC_NONE, Bytes({0x80, 0xFF}), Bytes({0x80, 0xFF})},
        Case{"type 9", 9, Bytes({0x80, 0xFF}), Bytes({0x80, 0xFF})},
        Case{"type 255", 255, Bytes({0x80, 0xFF}), Bytes({0x80, 0xFF})},
        Case{"empty", ENC_DOS737, "", ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// --- From 1253 ----------------------------------------------------------------

class FromWindows : public ::testing::TestWithParam<Case> {};

TEST_P(FromWindows, Converts)
{
    const Case& c = GetParam();
    EXPECT_EQ(Hex(From(c.input, c.type)), Hex(c.expected)) << c.name;
}

// Not a mirror image of the table above. Byte B0 goes to 737 unchanged, yet B0 coming from 737
// gives '*', so an entry here cannot be derived by swapping the columns there. In UTF-16 each byte
// becomes two, low byte first: C1 is U+0391 and gives 91 03.
INSTANTIATE_TEST_SUITE_P(
    Table, FromWindows,
    ::testing::Values(
        Case{"737 alpha", ENC_DOS737, Bytes({0xC1}), Bytes({0x80})},
        Case{"737 alpha tonos", ENC_DOS737, Bytes({0xA2}), Bytes({0xEA})},
        Case{"737 degree passes", ENC_DOS737, Bytes({0xB0}), Bytes({0xB0})},
        Case{"869 alpha", ENC_DOS869, Bytes({0xC1}), Bytes({0xA4})},
        Case{"875 placeholder text", ENC_EBCDIC875, "~$~~!!@@", Bytes({0xA1, 0x5B, 0xA1, 0xA1, 0x4F, 0x4F, 0x7C, 0x7C})},
        Case{"translit", ENC_TRANSLIT, Bytes({0xC1, 0xC2, 0xC3}), "abg"},
        Case{"translit small letter", ENC_TRANSLIT, Bytes({0xDC}), "*"},
        Case{"translit digits", ENC_TRANSLIT, "123", "123"},
        Case{"alphabet omega", ENC_ALPHABET, Bytes({0xD9}), "x"},
        Case{"utf8 alpha", ENC_UTF8, Bytes({0xC1}), "\xCE\x91"},
        Case{"utf8 alpha tonos", ENC_UTF8, Bytes({0xA2}), "\xCE\x86"},
        Case{"utf8 euro", ENC_UTF8, Bytes({0x80}), "\xE2\x82\xAC"},
        Case{"utf16 doubles", ENC_UTF16, Bytes({0xC1, 0xA2, 'a'}), Bytes({0x91, 0x03, 0x86, 0x03, 'a', 0})},
        Case{"none", ENC_NONE, Bytes({0x80, 0xFF}), Bytes({0x80, 0xFF})},
        Case{"type 9", 9, Bytes({0x80, 0xFF}), Bytes({0x80, 0xFF})}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// --- Whole tables -----------------------------------------------------------------

// The Greek letters of code page 737 decode as the code page defines them
// (checked against the system's own CP737 table).
TEST(CodePage, Dos737LettersMatchTheCodePage)
{
    for (int b = 0x80; b <= 0xFF; ++b) {
        // Other bytes are left out because the converter need not follow the code page there: the
        // cases above expect B0 to become '*' and F1 to stay F1.
        const bool letter = b <= 0xAF || (b >= 0xE0 && b <= 0xF0) || b == 0xF4 || b == 0xF5;
        if (!letter)
            continue;
        std::u16string wide;
        ASSERT_TRUE(platform::MultiByteToWide(737, std::string(1, static_cast<char>(b)), wide));
        // The expected byte takes a detour through UTF-16, from 737 to a wide character and from
        // there to 1253, so it does not depend on the table under test.
        const std::string expected = platform::WideTo1253(wide);
        EXPECT_EQ(Hex(To(std::string(1, static_cast<char>(b)), ENC_DOS737)), Hex(expected)) << "byte " << b;
    }
}

// Every Greek letter of 1253 that code page 737 has goes to 737 and comes
// back unchanged (737 lacks ΐ and ΰ, 0xC0 and 0xE0).
TEST(CodePage, Dos737RoundTripOfGreekLetters)
{
    for (int b = 0xC1; b <= 0xFE; ++b) {
        // 0xD2 has no character assigned in 1253. The other letter that 737 lacks, 0xC0, is
        // already outside the loop, which starts at 0xC1.
        if (b == 0xD2 || b == 0xE0)
            continue;
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Hex(To(From(one, ENC_DOS737), ENC_DOS737)), Hex(one)) << "byte " << b;
    }
}

TEST(CodePage, Utf16AndUtf8RoundTripEveryByte)
{
    std::string all;
    // Starts at 1 because the conversion from UTF-8 stops at a NUL, so a leading zero byte would
    // cut off all the rest.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Hex(To(From(all, ENC_UTF16), ENC_UTF16)), Hex(all));
    EXPECT_EQ(Hex(To(From(all, ENC_UTF8), ENC_UTF8)), Hex(all));
}

TEST(CodePage, BufferFormsFillTheFront)
{
    // Five two-byte UTF-8 characters: the result fills five bytes, the other
    // five keep what they held.
    std::string buf = "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5";
    // This form gets a bare pointer and a length and cannot shorten the string, so the old bytes
    // behind the result remain visible to the comparison.
    ConvertBufToWindows(buf.data(), static_cast<int>(buf.size()), ENC_UTF8);
    EXPECT_EQ(Hex(buf), Hex(Bytes({0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xB3, 0xCE, 0xB4, 0xCE, 0xB5})));

    std::string wide = Bytes({0x91, 0x03, 'a', 0});
    // The four bytes are U+0391 and U+0061. Two characters give two result bytes, C1 and 61, and
    // the old 61 00 stays behind them.
    ConvertBufToWindows(wide.data(), 4, ENC_UTF16);
    EXPECT_EQ(Hex(wide), Hex(Bytes({0xC1, 'a', 'a', 0})));

    // A zero length and a null pointer both have to return a count of 0.
    EXPECT_EQ(Utf8ToWindows(buf.data(), 0), 0);
    EXPECT_EQ(Utf8ToWindows(nullptr, 4), 0);
    Dos737ToWindows(nullptr, 10); // nothing to do, no crash
    std::string untouched = Bytes({0x80});
    // With a negative length the byte must stay 80; a conversion would have made it C1, as in the
    // first table case.
    Dos737ToWindows(untouched.data(), -1);
    EXPECT_EQ(Hex(untouched), "80");

    // The buffer form has no conversion for type 5.
    std::string latin = "abc";
    ConvertBufToWindows(latin.data(), 3, ENC_ALPHABET);
    EXPECT_EQ(latin, "abc");
}

TEST(CodePage, GreekEightBitCharacters)
{
    // This 8-bit Greek code is not 1253: U+0386 is B6 here but A2 there, and the euro sign is A4
    // instead of 80. The result '_' stands for a character without a form in this code, and 0 for
    // one that is to vanish.
    struct {
        char16_t wide;
        unsigned char greek;
    } to_greek[] = {
        {0x0391, 0xC1}, {0x0386, 0xB6}, {0x2018, 0xA1}, {0x2019, 0xA2}, {0x20AC, 0xA4}, {0x20AF, 0xA5},
        {0x037A, 0xAA}, {0x2015, 0xAF}, {0xFFFC, 0xFF}, {0x00A3, 0xA3}, {0x00A0, 0xA0}, {0x0009, 0x09},
        {0x00A4, '_'},  {0x0410, '_'},  {0x200B, 0},    {0x202E, 0},    {0x03CE, 0xFE},
    };
    for (const auto& c : to_greek)
        EXPECT_EQ(WideCharToGreek(c.wide), c.greek) << std::hex << static_cast<int>(c.wide);

    // The way back, where '_' marks a byte without a character, such as AE and D2. BD has no
    // special meaning and keeps its own number.
    struct {
        unsigned char greek;
        char16_t wide;
    } to_wide[] = {
        {0x41, 0x41},   {0xA0, 0xA0},   {0xA1, 0x2018}, {0xA2, 0x2019}, {0xA4, 0x20AC}, {0xAA, 0x037A},
        {0xAF, 0x2015}, {0xB6, 0x0386}, {0xC1, 0x0391}, {0xFE, 0x03CE}, {0xFF, 0xFFFC}, {0xAE, u'_'},
        {0xD2, u'_'},   {0xBD, 0xBD},
    };
    for (const auto& c : to_wide)
        EXPECT_EQ(GreekCharToWide(c.greek), c.wide) << std::hex << static_cast<int>(c.greek);
}

// --- The user table -----------------------------------------------------------------

TEST(CustomTable, ParsesPairsJunkLinesAndLowBits)
{
    cCUSTOMTABLE table;
    table.Parse(ReadFileText(decodetest::DataFile("custom.txt")));
    // Repeated lines and lines of mere words take up an entry too, so the count is larger than the
    // number of useful pairs.
    EXPECT_EQ(table.count, 8);
    EXPECT_EQ(table.ToWindows(200), 65);   // the first of two lines for 200 decides
    EXPECT_EQ(table.ToWindows(199), 66);   // tab between the numbers, words after
    // 300 - 256 = 44 and 321 - 256 = 65.
    EXPECT_EQ(table.ToWindows(44), 65);    // 300 and 321 count by their low 8 bits
    EXPECT_EQ(table.ToWindows(7), 0);      // one number n gives (n, 0)
    EXPECT_EQ(table.ToWindows(0), 0);      // a line of words gives (0, 0)
    EXPECT_EQ(table.ToWindows(201), 201);  // no pair: unchanged
    EXPECT_EQ(table.FromWindows(65), 200); // the first pair with 65 on the right
    // ToWindows(199) is 66 as well, so two pairs have 66 on the right, and the answer 200 shows
    // that the earlier one wins. It also shows that the second line for 200, ignored in the other
    // direction, still counts in this one.
    EXPECT_EQ(table.FromWindows(66), 200);
    EXPECT_EQ(table.FromWindows(67), 200); // -56 is 200 in its low 8 bits
    EXPECT_EQ(table.FromWindows('x'), 'x');
}

TEST(CustomTable, OnlyTheFirst256LinesCount)
{
    std::string text;
    for (int i = 0; i < 256; ++i)
        text += "10 11\n";
    text += "150 66\n";
    cCUSTOMTABLE table;
    table.Parse(text);
    EXPECT_EQ(table.count, 256);
    EXPECT_EQ(table.ToWindows(150), 150);
}

TEST(CustomTable, EmptyTextLeavesEveryByte)
{
    cCUSTOMTABLE table;
    table.Parse("");
    // The counter is an int because an unsigned char wraps from 255 to 0 and would keep the loop
    // from ending.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(table.ToWindows(static_cast<unsigned char>(b)), b);
        EXPECT_EQ(table.FromWindows(static_cast<unsigned char>(b)), b);
    }
}

// The process-wide tables come from "custom.txt" beside the program file:
// the helper program is copied into a folder of its own for each case.
class CustomFile : public ::testing::Test {
protected:
    // Runs the copied helper with the given arguments and returns its standard output. A null
    // custom_txt writes no table but does not remove one left by an earlier call in the same test,
    // so a test of the missing file must not write one first.
    std::string Run(const std::vector<std::string>& args, const std::string* custom_txt)
    {
        const std::string dir = scratch_.Path();
        const std::string program = dir + "/helper_codepage";
        // Tests call Run twice on the same folder, and without overwriting the second copy would
        // fail on the existing program file.
        std::filesystem::copy_file(TestHelperProgram("support_helper_codepage"), program,
                                   std::filesystem::copy_options::overwrite_existing);
        if (custom_txt)
            WriteFileText(dir + "/custom.txt", *custom_txt);
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        platform::ProcessOptions options;
        options.Stdout = platform::StdStream::Pipe;
        platform::Process child;
        // EXPECT is used here because the ASSERT macros return without a value and do not compile
        // in a function that returns a string.
        EXPECT_EQ(child.Start(argv, options), 0u);
        std::string out;
        // The output is read before the wait: a child whose pipe is full blocks until somebody
        // reads, and would not reach its end.
        EXPECT_EQ(child.ReadToEnd(&out, nullptr, 20000), 0u);
        EXPECT_EQ(child.Wait(20000), platform::WAIT_OBJECT_0);
        EXPECT_EQ(child.ExitCode(), 0u);
        return out;
    }

    // googletest builds a new fixture object for each test, so each one has its own Scratch.
    decodetest::Scratch scratch_;
};

TEST_F(CustomFile, ConvertsBothWays)
{
    const std::string table = "200 65\n";
    // C8 is 200 and becomes 65, which is 41; the given 41 has no pair on the left and stays. The
    // space before the line end comes from the helper, which prints one after each byte.
    EXPECT_EQ(Run({"to", "C8", "41"}, &table), "41 41 \n");
    EXPECT_EQ(Run({"from", "41", "C8"}, &table), "C8 C8 \n");
}

TEST_F(CustomFile, MissingFileLeavesTheText)
{
    // The 00 at the end shows that a zero byte passes through this conversion and does not cut the
    // text short.
    EXPECT_EQ(Run({"to", "C8", "41", "00"}, nullptr), "C8 41 00 \n");
    EXPECT_EQ(Run({"from", "C8", "41"}, nullptr), "C8 41 \n");
}

TEST_F(CustomFile, LoadedOnceWhenThreadsStartTogether)
{
    const std::string table = "200 65\n";
    // A thread that converted before the table was filled would leave C8 in its place among the
    // eight results.
    EXPECT_EQ(Run({"threads", "C8"}, &table), "41 41 41 41 41 41 41 41 \n");
}

} // namespace
