// The Greek code-page conversions by their buffer and text forms, every
// byte of every table: the bytes that keep their value, those that become a
// fixed byte, and those that become the same character in the other code
// page, with the system's character set converter (iconv) as the judge of
// "the same character".
#include "support/decode/greekforms.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace {

// The byte that b of code page `from` becomes in code page `to` when both
// stand for the same character; -1 when the converter knows none.
int SameCharacter(const char* from, const char* to, unsigned char b)
{
    // The converter's EBCDIC 875 is IBM's table, which differs from the
    // Windows code page 875 in two places: 0x6A is the vertical line and
    // 0x74 the no-break space there.
    if (std::string(from) == "IBM875" && (b == 0x6A || b == 0x74))
        return b == 0x6A ? 0x7C : 0xA0;
    // The way back for the no-break space, the reverse of 0x74 giving 0xA0 above. The vertical
    // line needs no such case, because the "1253 to EBCDIC 875" table gives 0x7C a fixed byte and
    // never asks here.
    if (std::string(to) == "IBM875" && b == 0xA0)
        return 0x74;
    // iconv_open takes the target code page first and the source second. A code page name it does
    // not know gives -2, apart from the -1 for a character without a counterpart; both are
    // negative and so can never pass for a byte.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return -2;
    char in[1] = {static_cast<char>(b)};
    char out[8];
    char* pin = in;
    char* pout = out;
    std::size_t nin = 1, nout = sizeof out;
    const std::size_t rc = iconv(cd, &pin, &nin, &pout, &nout);
    iconv_close(cd);
    // iconv moves pout past what it wrote, so pout - out is the number of output bytes. A
    // character that takes more or less than one byte is no match for a byte table.
    if (rc == static_cast<std::size_t>(-1) || pout - out != 1)
        return -1;
    // Without the unsigned cast a byte such as 0xC1 could come out negative where char is signed,
    // and read as an error code.
    return static_cast<unsigned char>(out[0]);
}

// What a table of the conversion says a byte becomes: "same" (same
// character), "keep" (unchanged), or a fixed byte.
struct Row {
    // Both ends of a range belong to it, so {0x87, 0x87} is the single byte 0x87.
    std::vector<std::pair<int, int>> ranges;
    int to; // kSame, kKeep or the byte
};
// Negative, so that neither marker can be mistaken for a fixed byte in Row::to. They are not the
// error codes of SameCharacter, although the numbers are the same.
constexpr int kSame = -1;
constexpr int kKeep = -2;

// One conversion under test, with the converter's names for its two code pages and the rows that
// say what must come out. The rows of a table must cover the 256 byte values exactly once; the
// test stops at an overlap or a gap.
struct Table {
    const char* name;
    void (*convert)(std::string&);
    const char* from;
    const char* to;
    std::vector<Row> rows;
};

// A byte that the converter cannot carry over has to stand in a keep or fixed row, since kSame
// would yield -1 for it and stop the test. Fixed rows also pin pairs that run both ways: EBCDIC
// 0xA0 becomes 0xB4 in 1253, and 1253 0xB4 becomes 0xA0 again.
std::vector<Table> Tables()
{
    return {
        {"DOS 869 to 1253", &Dos869ToWindows, "CP869", "WINDOWS-1253",
         {{{{0x00, 0x85}, {0x87, 0x87}, {0x93, 0x94}, {0xEF, 0xEF}, {0xF5, 0xF5}, {0xFB, 0xFB}, {0xFF, 0xFF}}, kKeep},
          {{{0x86, 0x86}, {0x88, 0x8A}, {0x8D, 0x92}, {0x95, 0xAF}, {0xB5, 0xB8}, {0xBD, 0xBE}, {0xC6, 0xC7},
            {0xCF, 0xD8}, {0xDD, 0xDE}, {0xE0, 0xEE}, {0xF1, 0xF4}, {0xF6, 0xFA}, {0xFC, 0xFD}},
           kSame},
          {{{0xB0, 0xB4}, {0xB9, 0xBC}, {0xBF, 0xC5}, {0xC8, 0xCE}, {0xD9, 0xDC}, {0xDF, 0xDF}, {0xFE, 0xFE}}, 0x2A},
          {{{0x8B, 0x8C}}, 0xB4},
          {{{0xF0, 0xF0}}, 0x2D}}},
        {"DOS 737 to 1253", &Dos737ToWindows, "CP737", "WINDOWS-1253",
         {{{{0x00, 0x7F}, {0xF1, 0xF3}, {0xF6, 0xFA}, {0xFC, 0xFD}, {0xFF, 0xFF}}, kKeep},
          {{{0x80, 0xAF}, {0xE0, 0xF0}, {0xF4, 0xF5}}, kSame},
          {{{0xB0, 0xDF}, {0xFB, 0xFB}, {0xFE, 0xFE}}, 0x2A}}},
        {"1253 to DOS 869", &WindowsToDos869, "WINDOWS-1253", "CP869",
         {{{{0x00, 0x7F}, {0x81, 0xA0}, {0xAD, 0xAD}, {0xD2, 0xD2}, {0xFB, 0xFB}, {0xFF, 0xFF}}, kKeep},
          {{{0xA1, 0xA3}, {0xA6, 0xA6}, {0xA8, 0xA9}, {0xAB, 0xAC}, {0xAF, 0xB3}, {0xB7, 0xD1}, {0xD3, 0xFA},
            {0xFC, 0xFE}},
           kSame},
          {{{0x80, 0x80}, {0xA4, 0xA5}, {0xA7, 0xA7}, {0xAA, 0xAA}, {0xAE, 0xAE}, {0xB6, 0xB6}}, 0x2A},
          {{{0xB4, 0xB4}}, 0x8B},
          {{{0xB5, 0xB5}}, 0xE6}}},
        {"1253 to DOS 737", &WindowsToDos737, "WINDOWS-1253", "CP737",
         {{{{0x00, 0xA1}, {0xA3, 0xB7}, {0xBB, 0xBB}, {0xBD, 0xBD}, {0xD2, 0xD2}, {0xFF, 0xFF}}, kKeep},
          {{{0xA2, 0xA2}, {0xB8, 0xBA}, {0xBC, 0xBC}, {0xBE, 0xBF}, {0xC1, 0xD1}, {0xD3, 0xDF}, {0xE1, 0xFE}}, kSame},
          {{{0xC0, 0xC0}}, 0xE4},
          {{{0xE0, 0xE0}}, 0xE8}}},
        {"EBCDIC 875 to 1253", &Ebcdic875ToWindows, "IBM875", "WINDOWS-1253",
         {{{{0x00, 0x03}, {0x0B, 0x13}, {0x18, 0x19}, {0x1C, 0x1D}, {0x1F, 0x1F}}, kKeep},
          {{{0x05, 0x05}, {0x07, 0x07}, {0x16, 0x16}, {0x25, 0x27}, {0x2D, 0x2F}, {0x32, 0x32}, {0x37, 0x37},
            {0x3C, 0x3D}, {0x3F, 0x9F}, {0xA1, 0xCD}, {0xD0, 0xDB}, {0xDF, 0xE0}, {0xE2, 0xEB}, {0xEE, 0xFB},
            {0xFE, 0xFE}},
           kSame},
          {{{0x04, 0x04}, {0x06, 0x06}, {0x08, 0x0A}, {0x14, 0x14}, {0x17, 0x17}, {0x1A, 0x1B}, {0x20, 0x24},
            {0x28, 0x2C}, {0x30, 0x31}, {0x33, 0x36}, {0x38, 0x3B}, {0x3E, 0x3E}},
           0xFF},
          {{{0x15, 0x15}, {0x1E, 0x1E}}, 0x0A},
          {{{0xA0, 0xA0}}, 0xB4},
          {{{0xDD, 0xDD}}, 0xB7},
          {{{0xCE, 0xCF}, {0xDC, 0xDC}, {0xDE, 0xDE}, {0xE1, 0xE1}, {0xEC, 0xED}, {0xFC, 0xFD}, {0xFF, 0xFF}}, 0x2A}}},
        {"1253 to EBCDIC 875", &WindowsToEbcdic875, "WINDOWS-1253", "IBM875",
         {{{{0x00, 0x03}, {0x0B, 0x13}, {0x18, 0x19}, {0x1C, 0x1F}, {0xFF, 0xFF}}, kKeep},
          {{{0x04, 0x0A}, {0x14, 0x17}, {0x1A, 0x1B}, {0x20, 0x7B}, {0x7D, 0x7F}, {0xA0, 0xA3}, {0xA6, 0xA9},
            {0xAB, 0xAC}, {0xB0, 0xB3}, {0xB8, 0xD1}, {0xD3, 0xFE}},
           kSame},
          {{{0x81, 0x9F}, {0xA4, 0xA4}, {0xAD, 0xAD}, {0xB6, 0xB7}, {0xD2, 0xD2}}, 0xDD},
          {{{0x7C, 0x7C}}, 0xDF},
          {{{0x80, 0x80}}, 0xC5},
          {{{0xA5, 0xA5}}, 0xE8},
          {{{0xAA, 0xAA}}, 0x40},
          {{{0xAE, 0xAE}}, 0xD9},
          {{{0xAF, 0xAF}}, 0x60},
          {{{0xB4, 0xB4}}, 0xA0},
          {{{0xB5, 0xB5}}, 0x9F}}},
    };
}

// Builds the expected result of each byte from the rows, then converts all 256 bytes in one call
// and compares. For "1253 to DOS 737", 0xC0 must become the fixed 0xE4, while 0xC1 must become
// whatever iconv gives. A failed ASSERT ends the whole test, so the tables after it go unchecked;
// a failed EXPECT lets the other bytes be reported too.
TEST(GreekForms, EveryByteOfEveryTable)
{
    for (const Table& table : Tables()) {
        // -100 marks a byte that no row has claimed yet. It is neither a byte value nor one of
        // SameCharacter's error codes, so the checks below can tell the three apart.
        std::vector<int> expected(256, -100);
        for (const Row& row : table.rows)
            for (const auto& [low, high] : row.ranges)
                for (int b = low; b <= high; ++b) {
                    ASSERT_EQ(expected[static_cast<std::size_t>(b)], -100) << table.name << ": byte in two rows " << b;
                    if (row.to == kKeep)
                        expected[static_cast<std::size_t>(b)] = b;
                    else if (row.to == kSame)
                        expected[static_cast<std::size_t>(b)] =
                            SameCharacter(table.from, table.to, static_cast<unsigned char>(b));
                    else
                        expected[static_cast<std::size_t>(b)] = row.to;
                }
        // The byte at index b starts out as b, so after the conversion all[b] is what b became.
        // This relies on the conversion replacing byte for byte, without changing the length.
        std::string all(256, '\0');
        for (int b = 0; b < 256; ++b)
            all[static_cast<std::size_t>(b)] = static_cast<char>(b);
        table.convert(all);
        for (int b = 0; b < 256; ++b) {
            ASSERT_NE(expected[static_cast<std::size_t>(b)], -100) << table.name << ": byte in no row " << b;
            ASSERT_GE(expected[static_cast<std::size_t>(b)], 0) << table.name << ": no same character for " << b;
            EXPECT_EQ(static_cast<unsigned char>(all[static_cast<std::size_t>(b)]), expected[static_cast<std::size_t>(b)])
                << table.name << std::hex << ", byte 0x" << b;
        }
    }
}

// Takes int values so that bytes above 0x7F can be listed without a cast, and appends them one at
// a time so that a zero byte does not end the string.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

// Each conversion works in place on the result of the one before, so the order of the calls
// matters: the text must be back in 1253 before it goes to the next code page.
TEST(GreekForms, CapitalsThereAndBack)
{
    std::string text = Bytes({0xC1, 0xC2, 0xC3});
    WindowsToDos737(text);
    EXPECT_EQ(text, Bytes({0x80, 0x81, 0x82}));
    Dos737ToWindows(text);
    EXPECT_EQ(text, Bytes({0xC1, 0xC2, 0xC3}));
    WindowsToDos869(text);
    EXPECT_EQ(text, Bytes({0xA4, 0xA5, 0xA6}));
    Dos869ToWindows(text);
    EXPECT_EQ(text, Bytes({0xC1, 0xC2, 0xC3}));

    // The buffer forms are the same conversions.
    char buf[3] = {'\xC1', '\xC2', '\xC3'};
    // The buffer has no terminating zero. The conversion must go by the count alone, and the
    // comparison builds its string with the length 3.
    WindowsToEbcdic875Buf(buf, 3);
    EXPECT_EQ(std::string(buf, 3), Bytes({0x41, 0x42, 0x43}));
    Ebcdic875ToWindowsBuf(buf, 3);
    EXPECT_EQ(std::string(buf, 3), Bytes({0xC1, 0xC2, 0xC3}));
    // A null buffer must be left alone even with a count of 3, and a count of 0 must change
    // nothing; buf still holds the three capitals.
    Dos737ToWindowsBuf(nullptr, 3);
    Dos737ToWindowsBuf(buf, 0);
    EXPECT_EQ(std::string(buf, 3), Bytes({0xC1, 0xC2, 0xC3}));
}

TEST(GreekForms, LatinLetters)
{
    const std::string capitals = Bytes({0xCA, 0xC1, 0xCB, 0xC7, 0xCC, 0xC5, 0xD1, 0xC1}); // ΚΑΛΗΜΕΡΑ
    std::string text = "kalhmera";
    KeyboardLatinToWindows(text);
    EXPECT_EQ(text, capitals);
    text = "Kalhmera";
    KeyboardLatinToWindows(text);
    EXPECT_EQ(text[0], 'K') << "a capital Latin letter stays";
    text = capitals;
    WindowsToKeyboardLatin(text);
    EXPECT_EQ(text, "kalhmera");
    // The keyboard form knows only capitals on the way to Latin, so each of these four letters
    // becomes an asterisk.
    text = Bytes({0xEA, 0xE1, 0xEB, 0xE7}); // small Greek letters
    WindowsToKeyboardLatin(text);
    EXPECT_EQ(text, "****");
    // The alphabet form pairs letters differently from the keyboard form: c gives 0xC3 and x gives
    // 0xD9. The space, y and z have no Greek partner here and pass unchanged both ways.
    text = "abcx yz";
    AlphabetLatinToWindows(text);
    EXPECT_EQ(text, Bytes({0xC1, 0xC2, 0xC3, 0xD9, ' ', 'y', 'z'}));
    WindowsToAlphabetLatin(text);
    EXPECT_EQ(text, "abcx yz");
}

// The count is in input bytes and the result takes two bytes for each, so the buffer must hold
// twice the count. 0xC1 becomes U+0391, stored low byte first as 91 03.
TEST(GreekForms, Utf16Buffer)
{
    char buf[6] = {'\xC1', 'A', '\xF9', 'x', 'x', 'x'};
    WindowsToUtf16Buf(buf, 3);
    EXPECT_EQ(std::string(buf, 6), Bytes({0x91, 0x03, 'A', 0x00, 0xC9, 0x03}));
    EXPECT_EQ(WindowsToUtf16(Bytes({0xC1, 'A', 0xF9})), std::string(buf, 6));
}

// With the table reversed, 0 gives 0xFF and 'A' (65) gives 190, which is 0xBE. The byte 0xFF must
// be looked up as index 255, not as -1, to give 0.
TEST(GreekForms, MapBytes)
{
    unsigned char table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(255 - i);
    char buf[3] = {0, 'A', '\xFF'};
    MapBytes(buf, 3, table);
    EXPECT_EQ(std::string(buf, 3), Bytes({0xFF, 0xBE, 0x00}));
}

} // namespace
