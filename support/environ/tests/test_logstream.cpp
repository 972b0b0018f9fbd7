// Log streams and the small text helpers.
#include "support/environ/logstream.h"

#include "platform/tests/scratch.h"
#include "platform/base/text.h"
#include "support/text/strsplit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

// A label throws away what the stream held and starts again with "label: ". An empty or null label
// still clears the stream but writes no prefix, so "alone" stands by itself.
TEST(LogStream, ALabelReplacesTheTextAndBeginsTheLine)
{
    std::ostringstream os;
    os << "old text";
    os << CLR("cCLASS::Method") << "said " << "this";
    EXPECT_EQ(os.str(), "cCLASS::Method: said this");

    os << CLR("") << "alone";
    EXPECT_EQ(os.str(), "alone");
    os << CLR(nullptr) << "again";
    EXPECT_EQ(os.str(), "again");
}

TEST(LogStream, InsertionsOfTextsAndNumbers)
{
    std::ostringstream os;
    const char* none = nullptr;
    const char16_t* no_wide = nullptr;
    // Null pointers and an empty string must add nothing. good() matters here because a stream
    // that went bad would swallow the insertions that follow.
    os << CLR("X") << none << std::string() << no_wide;
    EXPECT_EQ(os.str(), "X: ");
    EXPECT_TRUE(os.good());

    // No label comes first, so this goes on after "X: ". Wide text leaves as code page 1253 bytes,
    // and 4294967295 shows that the number is written unsigned.
    os << u"\u03b1\u03b2" << std::u16string(u"\u20ac") << std::string("s") << std::uint32_t{4294967295u} << " "
       << std::int32_t{-5};
    EXPECT_EQ(os.str(), "X: " + platform::G("αβ€") + "s4294967295 -5");
}

TEST(LogStream, NumbersAndWideText)
{
    // Written as a difference because 2147483648 does not fit an int, so its negation would not be
    // an int literal.
    EXPECT_EQ(IntToStdString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToStdString(0), "0");

    // Positions count from 1 and lower ones are taken as 1: -5 with count 3 gives "abc". A count
    // past the end is cut, so 3 with 10 gives "cdef", and a start past the end gives nothing.
    const std::u16string six = u"abcdef";
    struct Case {
        int pos, count;
        std::u16string out;
    } cases[] = {
        {0, 2, u"ab"}, {1, 2, u"ab"}, {3, 10, u"cdef"}, {6, 1, u"f"}, {7, 1, u""}, {-5, 3, u"abc"}, {2, 0, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WideSubString(six, c.pos, c.count), c.out) << c.pos << "," << c.count;

    EXPECT_EQ(WideTrim(u" \t\r\n\f\va b\t "), u"a b");
    EXPECT_EQ(WideTrim(u" \t \t"), u"");
    EXPECT_EQ(WideTrim(u""), u"");
}

TEST(LogStream, CopyWideFile)
{
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    const fs::path dir = scratch.Path();
    std::ofstream(dir / "a.txt") << "content";
    std::u16string src = platform::WideFromUtf8((dir / "a.txt").string());
    std::u16string dst = platform::WideFromUtf8((dir / "\xce\xb2.txt").string());
    // True means that an existing target is not overwritten: the first copy creates the file, the
    // second is refused, and the third, with false, replaces it.
    EXPECT_TRUE(CopyWideFile(src, dst, true));
    EXPECT_FALSE(CopyWideFile(src, dst, true));
    EXPECT_TRUE(CopyWideFile(src, dst, false));
    EXPECT_TRUE(fs::exists(dir / "\xce\xb2.txt"));
}

TEST(LogStream, SplitterIsEmpty)
{
    EXPECT_TRUE(cANSISTRSPLIT().IsEmpty());
    EXPECT_TRUE(cANSISTRSPLIT("", ";").IsEmpty());
    // A lone separator is already content, although nothing stands on either side of it.
    EXPECT_FALSE(cANSISTRSPLIT(";", ";").IsEmpty());
}

// The value becomes the first match alone, so "56" is dropped. When nothing usable matches, the
// value stays as it was.
TEST(LogStream, RegexFilterOfAFormObject)
{
    struct Case {
        const char* filter;
        const char* value;
        const char* out;
    } cases[] = {
        {"[0-9]+", "Invoice 1234 of 56", "1234"},
        {"x*", "abc", "abc"},        // matches only an empty text
        {"(", "abc", "abc"},         // does not compile
        {"[0-9]+", "no digits", "no digits"},
        {"", "kept", "kept"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> properties{{"Regex_Filter", c.filter}, {"Text", "t"}};
        std::string value = c.value;
        ApplyRegexFilter(&value, properties);
        EXPECT_EQ(value, c.out) << c.filter;
    }
    // The pattern stands under another property name, so it must not be applied.
    std::map<std::string, std::string> none{{"Text", "[0-9]+"}};
    std::string value = "a 1";
    ApplyRegexFilter(&value, none);
    EXPECT_EQ(value, "a 1");
    ApplyRegexFilter(static_cast<std::string*>(nullptr), none);
}

TEST(LogStream, DoublesAreWrittenWithSixDecimals)
{
    std::ostringstream os;
    os << CLR("TMainForm::processDbTFile") << "RL " << DoubleToLogText(45321.5) << " x " << DoubleToLogText(-0.25);
    EXPECT_EQ(os.str(), "TMainForm::processDbTFile: RL 45321.500000 x -0.250000");
}
