/*
 * Checks the Code 128 bitmaps and the packing of digit strings in three ways: against sizes and
 * bars worked out by hand, against the symbol that zint encodes for the same text, and by packing
 * random digits and unpacking them again. Modules and ZintModules both turn a symbol into a string
 * of '1' and '0', so two encoders can be compared as plain text. Packed strings are themselves fed
 * to the bitmap maker, which ties the two halves together.
 */
#include "support/forms/code128.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <random>

namespace {

// The bars of a pen-width-1 bitmap as a string of modules: '1' bar, '0'
// space (one pixel is one module).
std::string Modules(const platform::TBitmap& bitmap, int row)
{
    // A colour that is neither black nor white becomes '?', which no expected string contains, so
    // a stray grey pixel fails the comparison.
    std::string modules;
    for (int x = 0; x < bitmap.Width(); ++x)
        modules += bitmap.GetPixel(x, row) == 0 ? '1' : (bitmap.GetPixel(x, row) == 0xFFFFFF ? '0' : '?');
    return modules;
}

// The same symbol as zint encodes it in code set B.
std::string ZintModules(const std::string& text)
{
    // An encoding that fails leaves the result empty, which the caller must check; the symbol is
    // freed on that path too.
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = BARCODE_CODE128B;
    std::string modules;
    // zint's warnings lie below ZINT_ERROR and still leave a usable symbol, so they are let
    // through.
    if (ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) <
        ZINT_ERROR) {
        // Each byte holds eight modules, lowest bit first: module 10 is bit 2 of byte 1.
        for (int x = 0; x < symbol->width; ++x)
            modules += (symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1 ? '1' : '0';
    }
    ZBarcode_Delete(symbol);
    return modules;
}

// A character's index is its value in base 64, so the order matters: '9' is 9, 'A' 12, 'a' 38.
const char kAlphabet[] = "0123456789?@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Undoes the packing: groups of five symbols, each a base 64 number for up to nine digits, then
// one digit telling how many digits the last group holds. "0000e2" is one group of value 42 with
// width 2, so "42".
std::string Unpack(const std::string& packed)
{
    if (packed == "0")
        return "";
    const std::size_t groups = (packed.size() - 1) / 5;
    const int last = packed.back() - '0';
    std::string digits;
    for (std::size_t g = 0; g < groups; ++g) {
        long n = 0;
        for (std::size_t k = 0; k < 5; ++k)
            n = n * 64 + static_cast<long>(std::string(kAlphabet).find(packed[g * 5 + k]));
        std::string chunk = std::to_string(n);
        const std::size_t width = g + 1 == groups ? static_cast<std::size_t>(last) : 9;
        // Puts back the leading zeros that the number lost: value 12 at width 3 gives "012". The
        // min keeps the unsigned subtraction from wrapping when the chunk is longer than its
        // width.
        digits += std::string(width - std::min(width, chunk.size()), '0') + chunk;
    }
    return digits;
}

} // namespace

// At pen 1 the widths are 11 modules for the start, 11 a character, 11 for the check, 13 for the
// stop and 5 white: 32 characters give 392. Pen 2 doubles that. The heights fit 15 percent of the
// width, rounded, but at least 50: 392 gives 59, 326 stays at 50.
TEST(Code128, WorkedSizes)
{
    const struct {
        std::size_t length;
        int pen;
        int width, height;
    } cases[] = {{1, 1, 51, 50}, {32, 1, 392, 59}, {26, 1, 326, 50}, {1, 2, 102, 50}, {40, 2, 960, 144}};
    for (const auto& c : cases) {
        const cCODE128SIZE size = Code128BitmapSize(std::string(c.length, 'x'), c.pen);
        EXPECT_EQ(size.Width, c.width) << c.length << " x " << c.pen;
        EXPECT_EQ(size.Height, c.height) << c.length << " x " << c.pen;
    }
}

TEST(Code128, LetterAIsStartBThirtyThreeCheckAndStop)
{
    auto bitmap = MakeCode128Bitmap("A", 1);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Width(), 51);
    EXPECT_EQ(bitmap->Height(), 50);
    // START B 211214, 'A' (33) 111323, check 34 131123, STOP 2331112.
    const std::string want = "11010010000" "10100011000" "10001011000" "1100011101011" "00000";
    EXPECT_EQ(Modules(*bitmap, 0), want);
    // The last row equals the first, so the bars run the full height.
    EXPECT_EQ(Modules(*bitmap, 49), want);
}

TEST(Code128, BarsMatchAnIndependentEncoder)
{
    // Every printable character, in two texts (the encoder takes at most
    // 60 symbol characters).
    std::string low, high;
    for (int c = 32; c <= 126; ++c)
        (c < 80 ? low : high) += static_cast<char>(c);
    for (const std::string& text : {std::string("7KwoJ9"), std::string("0000e2"), std::string("Hello, World!"), low, high}) {
        auto bitmap = MakeCode128Bitmap(text, 1);
        ASSERT_TRUE(bitmap) << text;
        const std::string want = ZintModules(text);
        ASSERT_FALSE(want.empty()) << text;
        // The bitmap carries five white modules behind the stop that zint's row does not have.
        EXPECT_EQ(Modules(*bitmap, 10), want + "00000") << text;
    }
}

TEST(Code128, WiderPenSpreadsTheModules)
{
    auto bitmap = MakeCode128Bitmap("A", 2);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Width(), 102);
    // A module is 3 pixels (2 x 100 / 72 rounded) and each of its lines is
    // two pixels wide, ending at its x: START B's first bar (two modules)
    // is the lines at x 0 and 3, which leave pixel 1 white.
    EXPECT_EQ(bitmap->GetPixel(0, 5), 0u);
    EXPECT_EQ(bitmap->GetPixel(1, 5), 0xFFFFFFu);
    // This pixel belongs to the line at x 3, which covers pixels 2 and 3.
    EXPECT_EQ(bitmap->GetPixel(2, 5), 0u);
    EXPECT_EQ(bitmap->GetPixel(3, 5), 0u);
    EXPECT_EQ(bitmap->GetPixel(4, 5), 0xFFFFFFu);
}

TEST(Code128, TextsOutsidePrintableAsciiGiveNoBitmap)
{
    EXPECT_FALSE(MakeCode128Bitmap("", 1));
    EXPECT_FALSE(MakeCode128Bitmap(platform::G("ΑΒΓ"), 1));
    EXPECT_FALSE(MakeCode128Bitmap("A\tB", 1));
    EXPECT_FALSE(MakeCode128Bitmap("A\x7F", 1));
    // The two ends of the accepted range, 126 and 32.
    EXPECT_TRUE(MakeCode128Bitmap("~ ", 1));
}

TEST(Code128, PackedDigits)
{
    const struct {
        const char* digits;
        const char* packed;
    } cases[] = {{"123456789", "7KwoJ9"}, {"1234567890", "7KwoJ000001"}, {"42", "0000e2"},
                 {"", "0"},               {"123456789012", "7KwoJ0000A3"}, {"1", "000011"},
                 {"999999999", "vagbz9"}};
    for (const auto& c : cases)
        EXPECT_EQ(PackDigits64(c.digits), c.packed) << c.digits;
    // Other characters stop a chunk's number; the symbols stay in the alphabet.
    EXPECT_EQ(PackDigits64("-12"), "000003");
    // The number stops at the x, leaving 12 or 'A', while the final digit still counts all five
    // characters.
    EXPECT_EQ(PackDigits64("12x45"), "0000A5");
}

TEST(Code128, PackedDigitsRoundTrip)
{
    // The fixed seed repeats the same digits on every run, so a failure can be reproduced.
    std::mt19937 random(128);
    for (int length = 0; length <= 40; ++length) {
        for (int sample = 0; sample < 5; ++sample) {
            std::string digits;
            for (int i = 0; i < length; ++i)
                digits += static_cast<char>('0' + random() % 10);
            const std::string packed = PackDigits64(digits);
            // Five symbols for each started chunk of nine digits, plus the length digit: 10 digits
            // make two chunks and 11 symbols.
            EXPECT_EQ(packed.size(), length == 0 ? 1u : static_cast<std::size_t>((length + 8) / 9 * 5 + 1));
            EXPECT_EQ(Unpack(packed), digits) << packed;
            EXPECT_TRUE(MakeCode128Bitmap(packed, 1)) << packed;
        }
    }
}
