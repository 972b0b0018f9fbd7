// The positioned text of PDF pages: lines of the option-4 page text read
// back into text items, and the items of a PDF drawn with cairo.
#include "support/parse/textobj.h"

#include "platform/base/text.h"
#include "platform/tests/scratch.h"
#include "support/parse/tests/parse_testutil.h"

#include <gtest/gtest.h>

using pdf_fixture::MakePdf;
using pdf_fixture::TextRun;
using platform::G;

namespace {

// One row of the splitting table. min_count is the number of fields the result is padded to, with
// 0 for no padding.
struct SplitCase {
    const char* name;
    std::string line;
    int min_count;
    std::vector<std::string> fields;
};

class SplitCsv : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCsv, Fields)
{
    const SplitCase& c = GetParam();
    // Starts with an old entry, so the comparison also fails if the function appends instead of
    // replacing.
    std::vector<std::string> fields = {"left over"};
    SplitCsvLine(c.line, ",", fields, c.min_count);
    EXPECT_EQ(fields, c.fields) << c.name;
}

// Quotes protect separators but stay in the field, except in the first one: "b" as second field
// keeps its quotes while the first is unwrapped. Runs of separators and a trailing one produce no
// empty fields, so the empty strings expected here come from padding.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitCsv,
    ::testing::Values(
        SplitCase{"plain", "a,b,c", 0, {"a", "b", "c"}},
        SplitCase{"consecutive separators count as one", "a,,b,", 0, {"a", "b"}},
        SplitCase{"padded", "a", 3, {"a", "", ""}},
        SplitCase{"comma inside double quotes", "x,\"1,5\",y", 0, {"x", "\"1,5\"", "y"}},
        SplitCase{"comma inside single quotes", "x,'1,5',y", 0, {"x", "'1,5'", "y"}},
        SplitCase{"apostrophe inside double quotes", "\"O'Brien, Ltd\",z", 0, {"O'Brien, Ltd", "z"}},
        SplitCase{"first field loses its quotes, doubled quote is one", "\"say \"\"hi\"\"\",\"b\"", 0,
                  {"say \"hi\"", "\"b\""}},
        SplitCase{"line ends cut too", "a\r\nb", 0, {"a", "b"}},
        SplitCase{"quote never closed keeps the rest", "a,\"b,c", 0, {"a", "\"b,c"}},
        SplitCase{"empty line", "", 2, {"", ""}}),
    CaseName());

struct ItemCase {
    const char* name;
    std::string line;
    std::string font;
    int style;
    int color;
    std::string text;
};

class TextItem : public ::testing::TestWithParam<ItemCase> {};

TEST_P(TextItem, Fields)
{
    const ItemCase& c = GetParam();
    const cTEXTOBJ item = TextObjFromLine(c.line);
    EXPECT_EQ(item.Font, c.font) << c.name;
    EXPECT_EQ(item.Style, c.style) << c.name;
    EXPECT_EQ(item.Color, c.color) << c.name;
    EXPECT_EQ(item.Text, c.text) << c.name;
}

// Eight numbers, fields 3 to 10 of a line, with a comma at both ends. Font, colour and size go
// before it and the text after it, which makes the text field 11.
const std::string kCorners = ",10,20.5,110,20.5,110,8,10,8,";

// Each row varies one part of an otherwise fixed line. An empty font field falls back to Arial,
// while a name with two plus signs fits neither accepted form and leaves the font empty. A colour
// that does not parse reads 0.
INSTANTIATE_TEST_SUITE_P(
    Table, TextItem,
    ::testing::Values(
        ItemCase{"subset prefix and bold", "\"ABCDEF+Arial,Bold\",#0,9" + kCorners + "\"x\"", "Arial", 1, 0, "x"},
        ItemCase{"bold italic in any case", "\"Arial,bolditalic\",#0,9" + kCorners + "\"x\"", "Arial", 3, 0, "x"},
        ItemCase{"no style", "\"Arial\",#0,9" + kCorners + "\"x\"", "Arial", 0, 0, "x"},
        ItemCase{"strike-out", "\"Arial,Strikeout\",#0,9" + kCorners + "\"x\"", "Arial", 8, 0, "x"},
        ItemCase{"empty font field", "\"\",#0,9" + kCorners + "\"x\"", "Arial", 0, 0, "x"},
        ItemCase{"two plus signs", "\"A+B+C\",#0,9" + kCorners + "\"x\"", "", 0, 0, "x"},
        ItemCase{"colour number", "\"Arial\",#123,9" + kCorners + "\"x\"", "Arial", 0, 123, "x"},
        ItemCase{"colour without digits", "\"Arial\",#x,9" + kCorners + "\"x\"", "Arial", 0, 0, "x"},
        ItemCase{"text with a comma", "\"Arial\",#0,9" + kCorners + "\"Total, EUR\"", "Arial", 0, 0, "Total, EUR"},
        ItemCase{"text with a doubled quote", "\"Arial\",#0,9" + kCorners + "\"5\"\" pipe\"", "Arial", 0, 0,
                 "5\" pipe"},
        ItemCase{"unquoted text as it is", "\"Arial\",#0,9" + kCorners + "plain", "Arial", 0, 0, "plain"}),
    CaseName());

// Left is 10.25 here and the later corner's x is 10, so the check tells field 3 from field 9.
// Bottom is larger than top because y grows downwards.
TEST(TextItems, BoxFromTheCornerFields)
{
    const cTEXTOBJ item = TextObjFromLine("\"F\",#0,9.5,10.25,20.5,110,20.5,110,8,10,8,\"x\"");
    EXPECT_DOUBLE_EQ(item.Size, 9.5);
    EXPECT_DOUBLE_EQ(item.Left, 10.25);
    EXPECT_DOUBLE_EQ(item.Bottom, 20.5);
    EXPECT_DOUBLE_EQ(item.Right, 110);
    EXPECT_DOUBLE_EQ(item.Top, 8);
}

TEST(TextItems, ABrokenLineGivesAnEmptyItem)
{
    // 400 nines are beyond the range of a double. They land in field 8, the top of the box, which
    // must read 0 and not infinity.
    const std::string huge(400, '9');
    // "garbage" gives one field and the commas give none, so the numbers come from padding. The
    // third line puts a malformed number in each of the fields that are read.
    for (const std::string& line : {std::string("garbage"), std::string(",,,,,"),
                                   "\"F\",#0,nan,inf,e9,-,+,.," + huge}) {
        const cTEXTOBJ item = TextObjFromLine(line);
        EXPECT_EQ(item.Left, 0) << line;
        EXPECT_EQ(item.Right, 0) << line;
        EXPECT_EQ(item.Top, 0) << line;
        EXPECT_EQ(item.Bottom, 0) << line;
        EXPECT_EQ(item.Size, 0) << line;
    }
}

// Two form feeds in a row leave an empty page between them, which is kept so that an index still
// matches its page. A carriage return with a line feed ends one line and adds no empty item.
TEST(TextItems, PagesAtFormFeeds)
{
    cTEXTPAGES pages;
    AppendTextObjPages("\"F\",#0,9" + kCorners + "\"one\"\n\f\f\"F\",#0,9" + kCorners + "\"two\"\r\n\"F\",#0,9" +
                           kCorners + "\"three\"\n",
                       pages);
    ASSERT_EQ(pages.size(), 3u);
    ASSERT_EQ(pages[0].size(), 1u);
    EXPECT_EQ(pages[0][0].Text, "one");
    EXPECT_TRUE(pages[1].empty());
    ASSERT_EQ(pages[2].size(), 2u);
    EXPECT_EQ(pages[2][1].Text, "three");
}

// At least one page remains even when all of them are empty, so a list that had a page does not
// become empty.
TEST(TextItems, LeadingEmptyPagesGo)
{
    cTEXTOBJ item;
    cTEXTPAGES three = {{}, {}, {item}};
    DropLeadingEmptyPages(three);
    EXPECT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0].size(), 1u);

    cTEXTPAGES empty = {{}};
    DropLeadingEmptyPages(empty);
    EXPECT_EQ(empty.size(), 1u);

    cTEXTPAGES all_empty = {{}, {}};
    DropLeadingEmptyPages(all_empty);
    EXPECT_EQ(all_empty.size(), 1u);
}

TEST(TextItems, ItemsOfAPdf)
{
    ScratchFolder scratch;
    const std::string pdf = scratch / "items.pdf";
    // The first run contains a comma, which must not split its text into two fields. The page
    // without runs checks that blank pages keep their place.
    MakePdf(pdf, {{TextRun{100, 200, "Σύνολο, EUR", 12}, TextRun{400, 200, "12,50", 12}},
                        {},
                        {TextRun{72, 700, "ΤΕΛΟΣ", 20}}});
    cTEXTPAGES pages;
    ASSERT_TRUE(FillTextObjArray(platform::WideFromUtf8(pdf), 4, pages));
    ASSERT_EQ(pages.size(), 3u);
    ASSERT_EQ(pages[0].size(), 2u);
    const cTEXTOBJ& total = pages[0][0];
    EXPECT_EQ(total.Text, G("Σύνολο, EUR"));
    // The plain font name is expected, without the subset prefix that embedded PDF fonts carry
    // before a plus sign.
    EXPECT_EQ(total.Font, "LiberationSans");
    EXPECT_DOUBLE_EQ(total.Size, 12);
    // A tolerance is needed since the box need not begin exactly at the drawing position.
    EXPECT_NEAR(total.Left, 100, 0.5);
    // y grows downwards: the baseline at 200 lies between top and bottom.
    EXPECT_LT(total.Top, 200);
    EXPECT_GT(total.Bottom, 199);
    EXPECT_LT(total.Top, total.Bottom);
    EXPECT_EQ(pages[0][1].Text, "12,50");
    EXPECT_NEAR(pages[0][1].Left, 400, 0.5);
    EXPECT_TRUE(pages[1].empty());
    ASSERT_EQ(pages[2].size(), 1u);
    EXPECT_DOUBLE_EQ(pages[2][0].Size, 20);
}

// Items are appended after a successful extraction, so both failures leave the list as it was,
// here empty.
TEST(TextItems, NoItemsWithoutAPdf)
{
    ScratchFolder scratch;
    cTEXTPAGES pages;
    EXPECT_FALSE(FillTextObjArray(platform::WideFromUtf8(scratch / "missing.pdf"), 4, pages));
    WriteFileText(scratch / "bad.pdf", "%PDF-1.4 broken");
    EXPECT_FALSE(FillTextObjArray(platform::WideFromUtf8(scratch / "bad.pdf"), 4, pages));
    EXPECT_TRUE(pages.empty());
}

} // namespace
