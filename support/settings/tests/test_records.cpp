/*
 * Pins down the text forms in which settings records are stored, along with the text helpers they
 * are used with. Most tests parse a semicolon-separated string into a record, check its fields and
 * write it back, so reader and writer have to agree on order, defaults and number format. Barcode
 * records carry a font as their tail, which ties them to the font functions tested earlier. The
 * remaining tests cover column alignment in place, request addresses, file sizes and output under
 * a Greek locale.
 */
#include "platform/fs/file.h"
#include "platform/base/text.h"
#include "support/settings/parambase.h"
#include "support/settings/records.h"
#include "support/tests/greek_numbers.h"
#include "support/text/textutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using platform::G;

TEST(TextUtil, TrimmedLengthAndStrToDouble)
{
    // Trailing blanks and control whitespace are cut, leading blanks count: " a b" keeps all 4
    // characters. Null gives 0, like a line of blanks.
    EXPECT_EQ(TrimmedLength("ab  \r\n\t\v\f"), 2);
    EXPECT_EQ(TrimmedLength("   "), 0);
    EXPECT_EQ(TrimmedLength(nullptr), 0);
    EXPECT_EQ(TrimmedLength(" a b"), 4);

    struct Case { const char* in; double out; };
    // Comma and point both serve as the decimal mark. Parsing stops at the first character that
    // does not fit, and text without a leading number gives 0.
    const Case cases[] = {
        {"90,5", 90.5}, {"90.5", 90.5}, {"", 0}, {"  -1.25xyz", -1.25}, {"abc", 0}, {"3", 3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StrToDouble(c.in), c.out) << c.in;
}

TEST(TextUtil, AlignLastTwoWords)
{
    struct Case { const char* in; int c1, c2; const char* out; };
    // Columns count from 1. In the first case "12,50" moves from index 15 to index 9, which is
    // column 10, and "EUR" lands at index 19, column 20. The freed places turn into blanks, so the
    // line stays 28 characters long.
    const Case cases[] = {
        // Both words right of their columns: moved left, the gaps blanked.
        {"TOTAL          12,50     EUR", 10, 20, "TOTAL    12,50     EUR      "},
        // Already at or left of their columns: unchanged.
        {"TOTAL 12,50 EUR", 10, 20, "TOTAL 12,50 EUR"},
        // Shorter than column 2 once the trailing blanks are cut: unchanged.
        {"A B C      ", 2, 9, "A B C      "},
        // A last word of one character is not moved, the word before it is.
        {"SUM            77     X", 8, 14, "SUM    77             X"},
        // Leading text longer than its room: double blanks squeezed.
        {"NET  AMOUNT  DUE        100       EUR", 12, 30, "NET AMOUNT 100               EUR     "},
        // No column: nothing happens.
        {"A      B      C", 0, 5, "A      B      C"},
    };
    for (const auto& c : cases) {
        std::string line = c.in;
        AlignLastTwoWords(line.data(), c.c1, c.c2);
        EXPECT_EQ(std::string(line.c_str()), c.out) << "'" << c.in << "'";
        // The function edits the caller's buffer and is given no capacity, so the text must never
        // grow.
        EXPECT_LE(std::strlen(line.c_str()), std::strlen(c.in));
    }
    AlignLastTwoWords(nullptr, 1, 2);
}

// Columns come from the settings unchecked; one below 1 once moved the words
// in front of the line, over whatever lay there.
TEST(TextUtil, AlignLastTwoWordsColumnBelowOneWritesNothingOutsideTheLine)
{
    // One column below 1 is enough to leave the line alone, even when the other is usable, as in
    // {10, -3}. The value -2147483647 sits next to the lower limit of a 32-bit int, where
    // subtracting a word length would overflow.
    const struct { int c1, c2; } cases[] = {{-5, 20}, {10, -3}, {-1, -1}, {0, -7}, {-2147483647, 5}};
    for (const auto& c : cases) {
        // The line sits inside a larger buffer, as lines of a page do.
        std::string buffer = std::string(32, '#') + "TOTAL          12,50     EUR" + std::string(1, '\0') + "###";
        // Comparing the whole buffer, with the marks before the line and behind its terminator,
        // reveals a stray write on either side.
        const std::string before = buffer;
        AlignLastTwoWords(buffer.data() + 32, c.c1, c.c2);
        EXPECT_EQ(buffer, before) << c.c1 << "," << c.c2;
    }
}

TEST(Records, FontTextRoundTrip)
{
    platform::TFont f;
    f.Charset = platform::GREEK_CHARSET;
    f.Color = platform::clBlack;
    f.Name = "Arial";
    f.Size = 10;
    f.Style = platform::fsBold;
    // The order is charset, colour, name, size, then bold, italic, underline and strikeout as 0 or
    // 1. The writer ends with a semicolon, which the reader accepts.
    EXPECT_EQ(FontToStr(f), "161;0;Arial;10;1;0;0;0;");

    platform::TFont g;
    ASSERT_TRUE(StrToFont(g, "161;0;Arial;10;1;0;0;0;"));
    EXPECT_EQ(g, f);

    // A system colour is stored as its negative number.
    g.Color = platform::clWindowText;
    EXPECT_EQ(FontToStr(g), "161;-2147483640;Arial;10;1;0;0;0;");
    platform::TFont h;
    ASSERT_TRUE(StrToFont(h, FontToStr(g)));
    EXPECT_EQ(h.Color, platform::clWindowText);
}

TEST(Records, FontTextsThatAreRefused)
{
    platform::TFont keep;
    keep.Style = platform::fsItalic;
    const platform::TFont before = keep;
    // Refused in turn: charset 0, empty name, size 0, three items instead of four, and no text.
    // The target must stay as it was, so a caller can keep its present font when the stored one is
    // unusable.
    for (const char* text : {"0;0;Arial;10", "161;0;;10", "161;0;Arial;0", "161;0;Arial", ""}) {
        EXPECT_FALSE(StrToFont(keep, text)) << text;
        EXPECT_EQ(keep, before) << text;
    }
    // Exactly four items keep the style.
    ASSERT_TRUE(StrToFont(keep, "161;255;Courier New;12"));
    EXPECT_EQ(keep.Style, static_cast<unsigned>(platform::fsItalic));
    EXPECT_EQ(keep.Name, "Courier New");
    ASSERT_TRUE(StrToFont(keep, "161;255;Courier New;12;0;0;1;1"));
    EXPECT_EQ(keep.Style, static_cast<unsigned>(platform::fsUnderline | platform::fsStrikeOut));
}

TEST(Records, TokensToFontSkipsEmptyItems)
{
    // Without its empty items the list reads 0, Times, 12, 1, 0, 1: colour, name and size, then
    // three style flags. The missing fourth flag counts as off. The charset arrives separately,
    // and "161x" is read up to the first non-digit.
    cFONTTOKENS rest("0;;Times;12;;1;0;1");
    platform::TFont f;
    TokensToFont(f, "161x", rest);
    EXPECT_EQ(f.Charset, 161);
    EXPECT_EQ(f.Color, 0);
    EXPECT_EQ(f.Name, "Times");
    EXPECT_EQ(f.Size, 12);
    EXPECT_EQ(f.Style, static_cast<unsigned>(platform::fsBold | platform::fsUnderline));

    platform::TFont g;
    g.Style = platform::fsItalic;
    cFONTTOKENS short_rest("0;Arial");
    TokensToFont(g, "161", short_rest);
    EXPECT_EQ(g.Name, "Arial"); // not all three: nothing set
    EXPECT_EQ(g.Style, static_cast<unsigned>(platform::fsItalic));
}

TEST(Records, RawTextForms)
{
    struct Case { const char* in; int kind; int left, top, dist, src; const char* next; const char* out; };
    // Kind is 0 for "No", 1 for "YES", 2 for "RAW" and 3 for "PCL", and the keyword is
    // case-sensitive. After PCL the source and next id come before the margins. An empty part
    // keeps its place here, unlike in TokensToFont: "YES;x;;7" gives margins 0 and 0 and a
    // distance of 7.
    const Case cases[] = {
        {"YES;50;100;42", 1, 50, 100, 42, 0, "", "YES;50;100;42"},
        {"yes;50;100;42", 0, 0, 0, 0, 0, "", "No"},
        {"PCL;0;A1;20;30", 3, 20, 30, 0, 0, "A1", "PCL;0;A1;20;30"},
        {"RAW", 2, 0, 0, 0, 0, "", "RAW"},
        {"", 0, 0, 0, 0, 0, "", "No"},
        {"YES;x;;7", 1, 0, 0, 7, 0, "", "YES;0;0;7"},
    };
    for (const auto& c : cases) {
        cRAWTEXTINFO r(c.in);
        EXPECT_EQ(r.Kind, c.kind) << c.in;
        EXPECT_EQ(r.LeftMargin, c.left) << c.in;
        EXPECT_EQ(r.TopMargin, c.top) << c.in;
        EXPECT_EQ(r.LineDistance, c.dist) << c.in;
        EXPECT_EQ(r.PclSource, c.src) << c.in;
        EXPECT_EQ(r.PclNextId, c.next) << c.in;
        EXPECT_EQ(RawTextInfoToStr(r), c.out) << c.in;
    }
}

TEST(Records, Barcode39Forms)
{
    cBAR39INFO a("1;100;200;90,5;<;>;161;0;Arial;10;0;0;0;0;");
    EXPECT_TRUE(a.Enabled);
    EXPECT_EQ(a.X, 100);
    EXPECT_EQ(a.Y, 200);
    EXPECT_DOUBLE_EQ(a.Deviation, 90.5);
    EXPECT_EQ(a.Prepend, "<");
    EXPECT_EQ(a.Append, ">");
    // The font is the eight parts after the append text, joined again without the final semicolon.
    EXPECT_EQ(a.Font, "161;0;Arial;10;0;0;0;0");
    EXPECT_EQ(Bar39InfoToStr(a), "1;100;200;90.500000;<;>;161;0;Arial;10;0;0;0;0");
    // One pass normalises the text, here 90,5 to 90.500000; a second pass must change nothing
    // more.
    EXPECT_EQ(Bar39InfoToStr(cBAR39INFO(Bar39InfoToStr(a))), Bar39InfoToStr(a));

    cBAR39INFO empty_font("1;100;200;0.000000;;;");
    // Eight missing parts joined by seven semicolons. The string is not empty, so testing it for
    // emptiness would not reveal a missing font; StrToFont does, by refusing it.
    EXPECT_EQ(empty_font.Font, ";;;;;;;");
    platform::TFont f;
    EXPECT_FALSE(StrToFont(f, empty_font.Font));

    // A prepend text holding ";" shifts every later part: no escape exists.
    cBAR39INFO shifted("1;1;2;0;a;b;c;161;0;Arial;10;0;0;0;0");
    EXPECT_EQ(shifted.Prepend, "a");
    EXPECT_EQ(shifted.Append, "b");
    // The font still takes eight parts, now starting at "c", so the last flag of the real font
    // falls off the end.
    EXPECT_EQ(shifted.Font, "c;161;0;Arial;10;0;0;0");
}

TEST(Records, Barcode128Forms)
{
    EXPECT_EQ(cBAR128INFO().MinWidth, 30);
    cBAR128INFO b("1;10;20;;161;0;Arial;8;0;0;0;0;");
    EXPECT_TRUE(b.Enabled);
    // The 30 belongs to the default constructor only. An empty width in stored text becomes 0 and
    // is written back as 0.
    EXPECT_EQ(b.MinWidth, 0); // parsing replaces every field
    EXPECT_EQ(b.Font, "161;0;Arial;8;0;0;0;0");
    EXPECT_EQ(Bar128InfoToStr(b), "1;10;20;0;161;0;Arial;8;0;0;0;0");
    cBAR128INFO c(Bar128InfoToStr(b));
    EXPECT_EQ(Bar128InfoToStr(c), Bar128InfoToStr(b));
}

TEST(Records, BarDataSeparators)
{
    struct Case { const char* setting; const char* sep; };
    // An empty setting means one blank, so having no separator needs the word "nothing". Blanks
    // around a setting are cut, and a backslash followed by t or n, two characters in the setting,
    // becomes the control character.
    const Case cases[] = {
        {"", " "}, {"  nothing  ", ""}, {"\\t", "\t"}, {"\\n", "\n"}, {"-", "-"}, {" ; ", ";"},
    };
    for (const auto& c : cases) {
        cBARDATA d("123", c.setting);
        EXPECT_EQ(d.Text, "123");
        EXPECT_EQ(d.Separator, c.sep) << c.setting;
    }
}

TEST(Records, RequestAddresses)
{
    struct Case { const char* in; const char* id; const char* host; int port; };
    // Text before "@" is the id, text after it the host, with an optional port behind ":". A port
    // that reads as 0 falls back to 20004, while "12ab" yields 12. Without "@" both id and host
    // stay empty.
    const Case cases[] = {
        {"shop1@10.0.0.5", "shop1", "10.0.0.5", 20004},
        {"shop1@host:2100", "shop1", "host", 2100},
        {"shop1@host:0", "shop1", "host", 20004},
        {"shop1@host:abc", "shop1", "host", 20004},
        {"shop1@host:12ab", "shop1", "host", 12},
        {"no-at-sign", "", "", 20004},
        {"@h", "", "h", 20004},
    };
    for (const auto& c : cases) {
        cREQUESTID r(c.in);
        EXPECT_EQ(r.Id, c.id) << c.in;
        EXPECT_EQ(r.Host, c.host) << c.in;
        EXPECT_EQ(r.Port, c.port) << c.in;
    }
}

TEST(Records, FileSizeOfHonoursSharing)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("orvik_rec_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string name = (dir / "f.txt").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its size is read.
    std::ofstream(name) << "12345";
    EXPECT_EQ(FileSizeOf("  " + name + "  "), 5u);
    EXPECT_EQ(FileSizeOf(""), 0u);
    EXPECT_EQ(FileSizeOf((dir / "missing").string()), 0u);
    {
        // Another holder that shares nothing makes the size unreadable.
        platform::FileHandle h;
        // Open returns 0 on success. The third argument is the share mode, and 0 admits no other
        // opener.
        ASSERT_EQ(h.Open(name, platform::GENERIC_READ | platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING), 0u);
        EXPECT_EQ(FileSizeOf(name), 0u);
    }
    // The handle went out of scope with the block above, so the size can be read again. A result
    // of 0 alone does not tell a locked file from a missing or empty one.
    EXPECT_EQ(FileSizeOf(name), 5u);
    std::filesystem::remove_all(dir);
}

TEST(Records, ScanRecordDefaults)
{
    cSCANRECORD r;
    EXPECT_FALSE(r.isregex);
    EXPECT_FALSE(r.Matched);
    EXPECT_EQ(r.pgtyp, 0);
    EXPECT_EQ(r.width, 0);
    EXPECT_TRUE(r.fieldname.empty());
}

// Under a Greek locale "%lf" writes "0,000000": the barcode placement and
// the parameter files were stored with a comma, which readers that expect
// a point take for another number.
TEST(Records, StoredNumbersAreWrittenWithAPointUnderAGreekLocale)
{
    // Has to exist before the writers run, since they are to format their numbers under the Greek
    // setting.
    GreekNumbers greek;
    cBAR39INFO placement("1;10;20;0;<;>;161;0;Arial;10;0;0;0;0");
    EXPECT_EQ(Bar39InfoToStr(placement), "1;10;20;0.000000;<;>;161;0;Arial;10;0;0;0;0");
    placement.Deviation = -12.25;
    EXPECT_EQ(Bar39InfoToStr(placement), "1;10;20;-12.250000;<;>;161;0;Arial;10;0;0;0;0");

    cPARAMBASE2 p(u"", "model");
    XmlSetDouble(p.Current(), "Ratio", 1.5);
    EXPECT_STREQ(p.Current().child("Ratio").child_value(), "1.500000");
}
