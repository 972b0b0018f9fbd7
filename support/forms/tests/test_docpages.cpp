/*
 * Checks how a document's text is cut into pages and how the layout settings then move its lines.
 * Most tests build a cIFKEYMAP, pass it with a text to Split and compare the pages that come back,
 * some also counting the lines added to the day log. Footer moving gets a second, slower
 * implementation to compare against on random pages. Further tests cover the pointers into the
 * stream, very long pages, extreme line numbers and the parsing of the footer setting.
 */
#include "support/forms/docpages.h"

#include "support/environ/environ.h"
#include "support/settings/ifkeymap.h"

#include "platform/tests/scratch.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace {

using Pages = std::vector<std::vector<std::string>>;

// "L<from>" .. "L<to>" as lines.
std::vector<std::string> Numbered(int from, int to)
{
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i)
        lines.push_back("L" + std::to_string(i));
    return lines;
}

std::vector<std::string> Blanks(int n)
{
    return std::vector<std::string>(static_cast<std::size_t>(n), "");
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Puts newlines between the lines only; none follows the last one.
std::string Text(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

// Runs the splitting on a private stream and returns copies of the lines.
Pages Split(const cIFKEYMAP& def, const std::string& text)
{
    platform::TMemoryStream stream;
    stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
    TDocPages pages;
    SplitDocumentPages(def, stream, pages);
    Pages out;
    for (const auto& page : pages) {
        // The lines point into the local stream, so their text must be copied before the function
        // returns.
        out.emplace_back();
        for (const char* line : page)
            out.back().emplace_back(line);
    }
    return out;
}

class DocPages : public EnvironTest {};

} // namespace

TEST_F(DocPages, LayoutSettingsBeforeAndAfter)
{
    const std::string headers = Text({" HEADER 1", " HEADER 2", " HEADER 3", " HEADER 4", " HEADER 5"});
    struct Case {
        const char* what;
        // Left empty where the default settings are what is tested.
        std::function<void(cIFKEYMAP&)> set;
        std::string before;
        Pages after;
        int logged = 0; // "Failed to locate firstEmpty" lines
    };
    const Case cases[] = {
        {"empty stream", {}, "", {}},
        {"form feed ends a page", {}, "A\fB", {{"A"}, {"B"}}},
        {"form feed at the end", {}, "A\f", {{"A"}}},
        {"lines per page", [](cIFKEYMAP& d) { d.LinesPerPage = 2; }, "1\n2\n3\n4\n5", {{"1", "2"}, {"3", "4"}, {"5"}}},
        {"page separator and form feed", [](cIFKEYMAP& d) { d.PageSeparator = '~'; }, "A~B\fC", {{"A"}, {"B"}, {"C"}}},
        {"no page separator", [](cIFKEYMAP& d) { d.PageSeparator = 0; }, "A~B", {{"A~B"}}},
        {"control bytes become blanks", {}, "A,B\r\nC\tD", {{"A,B ", "C D"}}},
        {"blank pages at both ends", {}, "\f \f\nA\n\n \n\fB\n\n\f  \n\f", {{"", "A"}, {"B"}}},
        {"first page line moves text down", [](cIFKEYMAP& d) { d.FirstPageLine = 5; }, "\nA\nB\fC",
         {{"", "", "", "", "A", "B"}, {"C"}}},
        {"first page line moves text up", [](cIFKEYMAP& d) { d.FirstPageLine = 1; }, "\n\nA\fB\n\nC",
         {{"A"}, {"B", "", "C"}}},
        {"first line position aligns following pages", [](cIFKEYMAP& d) { d.FirstLinePos = 1; },
         Text(Join({{"TITLE"}, Blanks(5), {"ITEMS OF PAGE 1", "end"}})) + "\f\n\n  ITEMS again",
         {Join({{"TITLE"}, Blanks(5), {"ITEMS OF PAGE 1", "end"}}), Join({Blanks(6), {"  ITEMS again"}})}},
        {"first line position 2 also moves a page up", [](cIFKEYMAP& d) { d.FirstLinePos = 2; },
         Text(Join({{"TITLE"}, Blanks(5), {"ITEMS OF PAGE 1"}})) + "\f" + Text(Join({Blanks(8), {"ITEMS again"}})),
         {Join({{"TITLE"}, Blanks(5), {"ITEMS OF PAGE 1"}}), Join({Blanks(6), {"ITEMS again"}})}},
        {"first item position takes blank lines from below", [](cIFKEYMAP& d) { d.FirstItemPos = 10; },
         headers + "\n" + Text(Join({Numbered(1, 6), Blanks(4), {" TOTAL"}})),
         {Join({{" HEADER 1", " HEADER 2", " HEADER 3", " HEADER 4", " HEADER 5"}, Blanks(4), Numbered(1, 6),
                {" TOTAL"}})}},
        {"first item position without blank lines below", [](cIFKEYMAP& d) { d.FirstItemPos = 10; },
         headers + "\n" + Text(Join({Numbered(1, 2), Blanks(2), {" TOTAL"}})),
         {Join({{" HEADER 1", " HEADER 2", " HEADER 3", " HEADER 4", " HEADER 5"}, Blanks(2), Numbered(1, 2),
                {" TOTAL"}})},
         1},
        {"footer left of column b goes to line c", [](cIFKEYMAP& d) { d.FirstFooterPos = "20,5,15"; },
         Text({"ITEM A", "ITEM B", "", "", "TOTAL 10"}),
         {Join({{"ITEM A", "ITEM B"}, Blanks(12), {"TOTAL 10"}})}},
        {"footer right of column b goes to line a", [](cIFKEYMAP& d) { d.FirstFooterPos = "20,5,15"; },
         Text({"ITEM A", "", "", "      TOTAL 10"}), {Join({{"ITEM A"}, Blanks(18), {"      TOTAL 10"}})}},
        {"footer without two blank lines", [](cIFKEYMAP& d) { d.FirstFooterPos = "20,5,15"; },
         Text({"ITEM A", "", "TOTAL 10"}), {{"ITEM A", "", "TOTAL 10"}}, 1},
        {"blank lines removed at line d", [](cIFKEYMAP& d) { d.FirstFooterPos = "0,0,0,3"; },
         "A\nB\n\n \nC\fD\n\n", {{"A", "B", "C"}, {"D"}}},
        {"float field reset on every page with the line",
         [](cIFKEYMAP& d) {
             d.FloatFieldReset[0] = 2;
             d.FloatFieldReset[1] = 5;
             d.FloatFieldReset[2] = 12;
         },
         "H\nX              12.50            EUR\fH\nY              7.00             USD\fH",
         {{"H", "X   12.50  EUR                     "},
          {"H", "Y   7.00   USD                     "},
          {"H"}}},
        {"last line padding keeps the last lines at the end",
         [](cIFKEYMAP& d) {
             // The last page's 40 lines grow to 60: 37 lines, 20 blanks, then the last three. The
             // page before it is not padded.
             d.LastLinePos = 60;
             d.LastLinePos2 = 3;
         },
         "FIRST\f" + Text(Numbered(1, 40)), {{"FIRST"}, Join({Numbered(1, 37), Blanks(20), Numbered(38, 40)})}},
        {"last line padding before the last line", [](cIFKEYMAP& d) { d.LastLinePos = 5; }, "A\nB\nC",
         {{"A", "B", "", "", "C"}}},
    };
    for (const auto& c : cases) {
        // A fresh key map for each case, so one case's settings cannot reach the next.
        cIFKEYMAP def(1);
        // Calling an empty std::function would throw.
        if (c.set)
            c.set(def);
        // The count covers the whole log, so only the difference belongs to this case.
        const int logged_before = LogCount("Failed to locate firstEmpty");
        EXPECT_EQ(Split(def, c.before), c.after) << c.what;
        EXPECT_EQ(LogCount("Failed to locate firstEmpty") - logged_before, c.logged) << c.what;
    }
}

// The line that FloatFieldReset names lies in the document's stream behind
// the lines before it; a negative column once overwrote them on every page.
TEST_F(DocPages, FloatFieldResetColumnBelowOneLeavesTheOtherLinesWhole)
{
    // Each pair has one column below 1 and one valid column; either is enough to leave the line
    // unmoved.
    const struct { std::int32_t c1, c2; } cases[] = {{-6, 12}, {5, -9}};
    for (const auto& c : cases) {
        cIFKEYMAP def(1);
        def.FloatFieldReset[0] = 2;
        def.FloatFieldReset[1] = c.c1;
        def.FloatFieldReset[2] = c.c2;
        EXPECT_EQ(Split(def, "HEADER LINE\nX              12.50            EUR\fNEXT PAGE\nY    7.00    USD"),
                  (Pages{{"HEADER LINE", "X              12.50            EUR"}, {"NEXT PAGE", "Y    7.00    USD"}}))
            << c.c1 << "," << c.c2;
    }
}

TEST_F(DocPages, LinesPointIntoTheStream)
{
    cIFKEYMAP def(1);
    def.FirstPageLine = 3;
    platform::TMemoryStream stream;
    const std::string text = "A\r\nB";
    stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
    TDocPages pages;
    SplitDocumentPages(def, stream, pages);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), 4u);
    // Two inserted lines share one empty text outside the stream.
    EXPECT_EQ(pages[0][0], pages[0][1]);
    // Both sides are char pointers, so this compares addresses, not text.
    EXPECT_EQ(pages[0][2], stream.Memory());
    // B follows A, the carriage return and the newline, hence offset 3.
    EXPECT_EQ(pages[0][3], stream.Memory() + 3);
    // Four bytes were written; the fifth is the zero that ends the last line.
    EXPECT_EQ(stream.Size(), 5);
    // The carriage return has become a blank and the newline a zero. The explicit length is needed
    // because the text holds zero bytes.
    EXPECT_EQ(std::string(stream.Memory(), 5), std::string("A \0B\0", 5));
}

namespace {

// The footer step as its rule reads, line by line: every line of the walk
// that starts with text searches the page again for its blank pair and its
// footer. Slow, and plainly right; the layout must give what it gives.
int LiteralFooters(std::int32_t a, std::int32_t b, std::int32_t c, std::vector<std::string>& page)
{
    auto blank = [](const std::string& line) { return line.find_first_not_of(" ") == std::string::npos; };
    int logged = 0;
    // The length before any insertion: lines that footers push past it are not visited.
    const std::size_t walk = page.size();
    for (std::size_t idx = 0; idx < walk && idx < page.size(); ++idx) {
        // Only a line with text in its first column starts a search; indented lines are passed
        // over.
        if (blank(page[idx]) || page[idx][0] == ' ')
            continue;
        std::size_t pair = 0;
        bool found = false;
        // Looks for the first two blank lines in a row below this line; stopping at j + 1 keeps
        // the second one inside the page.
        for (std::size_t j = idx + 1; j + 1 < page.size(); ++j)
            if (blank(page[j]) && blank(page[j + 1])) {
                pair = j;
                found = true;
                break;
            }
        if (!found) {
            // A page is logged at most once, since the first line without a blank pair ends the
            // walk.
            ++logged;
            break;
        }
        // The footer is the first line with text behind the pair, however many more blank lines
        // follow.
        std::size_t f = pair + 2;
        while (f < page.size() && blank(page[f]))
            ++f;
        if (f >= page.size())
            break;
        // The footer's indentation, counted from 0, picks the target: with b 5, indentation 4 goes
        // to line c and 5 to line a.
        const std::int32_t target =
            static_cast<std::int32_t>(page[f].find_first_not_of(' ')) < b ? c : a;
        for (std::size_t at = f; static_cast<std::int64_t>(at) + 1 < target; ++at)
            page.insert(page.begin() + static_cast<std::ptrdiff_t>(at), "");
    }
    return logged;
}

} // namespace

// Footers were once moved by searching the page again from every line, so a
// long document without a line limit took minutes; one walk down the page
// must give the same pages as the searches line by line.
TEST_F(DocPages, FootersMovedInOneWalkAsByTheSearchFromEveryLine)
{
    std::mt19937 rng(13);
    // Half of the shapes are blank, so blank pairs turn up often; the indented one falls on either
    // side of column b.
    const char* const shapes[] = {"", "", "", " ", "TEXT", "ITEM 1", "   indented", "TOTAL 9"};
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> lines;
        const int count = static_cast<int>(rng() % 60);
        for (int i = 0; i < count; ++i)
            lines.push_back(shapes[rng() % 8]);
        // No blank lines at the end: the splitting drops those first.
        while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
            lines.pop_back();
        if (lines.empty())
            continue;
        // From -5 to 74, so the targets include negative ones, lines inside the page and lines
        // past its end.
        const std::int32_t a = static_cast<std::int32_t>(rng() % 80) - 5;
        const std::int32_t b = static_cast<std::int32_t>(rng() % 6);
        const std::int32_t c = static_cast<std::int32_t>(rng() % 80) - 5;
        cIFKEYMAP def(1);
        // Zero means no line limit, so the whole text stays one page and can be compared with the
        // single page in want.
        def.LinesPerPage = 0;
        def.FirstFooterPos = std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
        std::vector<std::string> want = lines;
        // A line a of zero or less turns the footer step off, even when c is positive, so the
        // reference is skipped as well.
        const int want_logged = a > 0 ? LiteralFooters(a, b, c, want) : 0;
        const int logged_before = LogCount("Failed to locate firstEmpty");
        EXPECT_EQ(Split(def, Text(lines)), Pages{want}) << def.FirstFooterPos << " round " << round;
        EXPECT_EQ(LogCount("Failed to locate firstEmpty") - logged_before, want_logged) << round;
    }
}

// A long document without a line limit is one page: tens of thousands of
// item lines, two blank lines and the total. Every item line leads to the
// same footer, which moves once.
TEST_F(DocPages, FootersOfALongPageWithoutLineLimit)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 60000; ++i)
        lines.push_back("ITEM " + std::to_string(i));
    lines.insert(lines.end(), {"", "", "TOTAL"});
    cIFKEYMAP def(1);
    def.LinesPerPage = 0;
    // With b 0 no indentation is left of it, so line a applies.
    def.FirstFooterPos = "60010,0,0";
    const Pages pages = Split(def, Text(lines));
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), 60010u);
    EXPECT_EQ(pages[0][59999], "ITEM 59999");
    EXPECT_EQ(pages[0][60009], "TOTAL");
    for (std::size_t i = 60000; i < 60009; ++i)
        EXPECT_EQ(pages[0][i], "") << i;
}

// A layout number far below any page (a mistyped one) points at the last
// line a page may have, 2^20, instead of making a page of billions of
// lines.
TEST_F(DocPages, LayoutLinesBelowAnyPageStopAtThePagesLastLine)
{
    // 1048576 lines.
    const long last_line = 1L << 20;
    const struct {
        const char* what;
        std::function<void(cIFKEYMAP&)> set;
        const char* text;
        const char* moved; // the line that ends up at the last line
    } cases[] = {
        {"first page line", [](cIFKEYMAP& d) { d.FirstPageLine = INT32_MAX; }, "\nA", "A"},
        {"last line padding", [](cIFKEYMAP& d) { d.LastLinePos = INT32_MAX; }, "A\nB\nC", "C"},
        {"footer at line a", [](cIFKEYMAP& d) { d.FirstFooterPos = "2147483647,0,0"; }, "ITEM\n\n\n TOTAL", " TOTAL"},
        {"footer at line c", [](cIFKEYMAP& d) { d.FirstFooterPos = "5,2147483647,2147483647"; }, "ITEM\n\n\nTOTAL",
         "TOTAL"},
    };
    for (const auto& c : cases) {
        cIFKEYMAP def(1);
        def.LinesPerPage = 0;
        c.set(def);
        const Pages pages = Split(def, c.text);
        ASSERT_EQ(pages.size(), 1u) << c.what;
        // The size shows that the page stopped at the limit; the check after it shows that the
        // moved line is the one standing there.
        EXPECT_EQ(static_cast<long>(pages[0].size()), last_line) << c.what;
        EXPECT_EQ(pages[0].back(), c.moved) << c.what;
    }
}

// Each part gives the number it starts with, or 0 when it has none or is absent, and a fifth part
// is ignored: "12abc,,3" reads as 12, 0, 3, 0.
TEST(FooterPositions, LeadingNumbersOfFourParts)
{
    const struct {
        const char* text;
        std::int32_t want[4];
    } cases[] = {{"20,5,15", {20, 5, 15, 0}}, {"x,7", {0, 7, 0, 0}}, {"1,2,3,4,5", {1, 2, 3, 4}},
                 {"", {0, 0, 0, 0}},       {"12abc,,3", {12, 0, 3, 0}}};
    for (const auto& c : cases) {
        cIFKEYMAP def(1);
        def.FirstFooterPos = c.text;
        // Not initialised, so the parser has to fill all four entries, also for an empty setting.
        std::int32_t got[4];
        ParseFooterPositions(def, got);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], c.want[i]) << c.text << " part " << i;
    }
}
