// The two splitters: runs of delimiters as one (AnsiSplit) or as empty
// pieces (AnsiSplit2), and the maximum number of pieces.
#include "package/function/teskfunction.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using Pieces = std::deque<std::string>;

struct SplitCase {
    std::string text;
    std::string delimiters;
    int max;
    Pieces split;
    Pieces split2;
};

TEST(TeskSplit, BothSplittersTable)
{
    const std::vector<SplitCase> cases = {
        {"  a b  c ", " ", 0, {"a", "b", "c"}, {"", "", "a", "b", "", "c"}},
        {"  a b  c ", " ", 2, {"a", "b  c "}, {"", "", "a b  c "}},
        {"a,,b", ",", 0, {"a", "b"}, {"a", "", "b"}},
        {"a,,b", ",", 2, {"a", "b"}, {"a", "", "b"}},
        {",a", ",", 0, {"a"}, {"", "a"}},
        {"a,", ",", 0, {"a"}, {"a"}},
        {"a,,", ",", 0, {"a"}, {"a", ""}},
        {"=v", "=", 2, {"v"}, {"", "v"}},
        {"555==A=B", "=", 2, {"555", "A=B"}, {"555", "", "A=B"}},
        {"k=v=w", "=", 2, {"k", "v=w"}, {"k", "v=w"}},
        {"a;b,c", ";,", 0, {"a", "b", "c"}, {"a", "b", "c"}},
        {"a b", " ", 1, {"a b"}, {"a b"}},
        {"abc", ",", 0, {"abc"}, {"abc"}},
        {"", ",", 0, {}, {}},
        {",,,", ",", 0, {}, {"", "", ""}},
        {"a\tb\r\nc", " \t\r\n", 0, {"a", "b", "c"}, {"a", "b", "", "c"}},
    };
    for (const auto& c : cases) {
        Pieces out{"left over"};
        TTeskFunction::AnsiSplit(c.text, c.delimiters, out, c.max);
        EXPECT_EQ(out, c.split) << "AnsiSplit '" << c.text << "' max " << c.max;
        out = {"left over"};
        TTeskFunction::AnsiSplit2(c.text, c.delimiters, out, c.max);
        EXPECT_EQ(out, c.split2) << "AnsiSplit2 '" << c.text << "' max " << c.max;
    }
}

TEST(TeskSplit, ZeroByteIsTextUnlessItIsADelimiter)
{
    Pieces out;
    const std::string text("a\0b c", 5);
    TTeskFunction::AnsiSplit(text, " ", out, 0);
    EXPECT_EQ(out, (Pieces{std::string("a\0b", 3), "c"}));
    TTeskFunction::AnsiSplit(text, std::string("\0", 1), out, 0);
    EXPECT_EQ(out, (Pieces{"a", "b c"}));
}

} // namespace
