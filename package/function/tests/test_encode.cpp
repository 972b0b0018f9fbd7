// Form-URL encoding and the two percent decoders, which keep different
// contracts: the in-place one reads like sscanf's "%x", the text form takes
// only "%" with two hexadecimal digits.
#include "package/function/teskfunction.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct EncodeCase {
    std::string in;
    std::string out;
};

TEST(TeskEncode, FormUrlEncodingTable)
{
    const std::vector<EncodeCase> cases = {
        {"a b", "a+b"},
        {"50%", "50%25"},
        {"x&y=z", "x%26y%3Dz"},
        {"(a-b)_c", "(a-b)_c"},
        {"*$!@._',()-", "*$!@._',()-"},
        {"AZaz09", "AZaz09"},
        {"+", "%2B"},
        {"~/?#", "%7E%2F%3F%23"},
        {std::string("a\0b", 3), "a%00b"},
        {"\r\n\t", "%0D%0A%09"},
        // Greek letters (1253) and the upper half: escaped, upper-case hex.
        {platform::G("Αβ"), "%C1%E2"},
        {"\xB2\xBD\xFF", "%B2%BD%FF"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTeskFunction::zHTMLEncode(c.in), c.out) << c.in;
}

TEST(TeskEncode, EncodedTextDecodesBack)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(TTeskFunction::zHTMLDecode(TTeskFunction::zHTMLEncode(all)), all);
}

// One input through both decoders: the in-place form (a C string, so a
// decoded zero byte ends it) and the text form.
struct DecodeCase {
    std::string in;
    std::string in_place;
    std::string text_form;
};

std::string DecodeInPlace(const std::string& text)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    TTeskFunction::replace_hex(buffer.data());
    return std::string(buffer.data());
}

TEST(TeskEncode, TwoPercentDecodersSideBySide)
{
    const std::vector<DecodeCase> cases = {
        {"%41BC", "ABC", "ABC"},
        {"%4G", "\x04", "%4G"},     // "%x" stops at G, which is consumed
        {"abc%4", "abc%4", "abc%4"},
        {"100%", "100%", "100%"},
        {"%zz1", "%zz1", "%zz1"},
        {"%", "%", "%"},
        {"a%2", "a%2", "a%2"},
        {"%41", "A", "A"},
        {"ab%4", "ab%4", "ab%4"},     // a "%" in one of the last two places stays
        {"%41x", "Ax", "Ax"},
        {"% 4x", "\x04x", "% 4x"},    // "%x" skips a leading blank
        {"%+4x", "\x04x", "%+4x"},    // and takes a sign
        {"%-1x", "%-1x", "%-1x"},     // a negative number is no byte
        {"%%41x", "%Ax", "%Ax"},
        {"a%2541b", "a%41b", "a%41b"}, // decoded once, not again
        {"%e9%E9.", "\xE9\xE9.", "\xE9\xE9."},
        {"x%00yz", "x", std::string("x\0yz", 4)},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeInPlace(c.in), c.in_place) << "in place: " << c.in;
        EXPECT_EQ(TTeskFunction::replace_hex(c.in), c.text_form) << "text form: " << c.in;
    }
}

TEST(TeskEncode, HtmlDecodeTable)
{
    const std::vector<EncodeCase> cases = {
        {"a+b%41", "a bA"},
        {"100%", "100%"},
        {"%zz1", "%zz1"},
        {"%2B+", "+ "},
        {"++", "  "},
        {"%C1%e2", platform::G("Αβ")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTeskFunction::zHTMLDecode(c.in), c.out) << c.in;
}

TEST(TeskEncode, PlusToSpaceInPlaceAndNullIsHarmless)
{
    char text[] = "a+b++c";
    TTeskFunction::plus2space(text);
    EXPECT_STREQ(text, "a b  c");
    TTeskFunction::plus2space(nullptr);
    TTeskFunction::replace_hex(nullptr);
}

} // namespace
