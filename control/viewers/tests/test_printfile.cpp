// Print files read for the raw viewer: the cells of each source code page
// with its escape sequences marked, line splitting, the readout, the clear
// text, the search and where byte edits land.
#include "control/viewers/paintcells.h"

#include "platform/base/text.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::G;

namespace {

std::string Data(const std::string& name)
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    return std::string(dir ? dir : ".") + "/" + name;
}

cFINFO Read(const std::string& path, int codepage, bool cr_rule = false)
{
    cFINFO info;
    ReadPrintFile({path, Data("generic.esc"), codepage, cr_rule}, info);
    return info;
}

std::vector<std::string> Cells(const cFINFO& info, int style)
{
    std::vector<std::string> out;
    for (int i = 0; i < info.Size; ++i)
        out.push_back(CellOf(info, i, style).Text);
    return out;
}

std::vector<std::pair<int, int>> Lines(const cFINFO& info)
{
    std::vector<std::pair<int, int>> out;
    for (const cLINEDES& l : info.Lines)
        out.emplace_back(l.Start, l.Len);
    return out;
}

using S = std::vector<std::string>;

TEST(PrintFile, CellsOfEachCodePage)
{
    // ESC @ ΑΒΓ abc CR LF x 0x01 ESC E y, in each code page (the filter
    // marks the lone control byte too); in 875 (EBCDIC) ΑΒΓ abc CR LF x y
    // TAB z.
    const S greek = {"#", "#", G("Α"), G("Β"), G("Γ"), " ", "a", "b", "c", "r", "n", "x", "#", "#", "#", "y"};
    struct {
        const char* file;
        int codepage;
        S dot;
        std::vector<std::pair<int, int>> lines;
    } cases[] = {
        {"page737.prn", 437, greek, {{0, 11}, {11, 5}}},
        {"page869.prn", 869, greek, {{0, 11}, {11, 5}}},
        {"page1253.prn", 0, greek, {{0, 11}, {11, 5}}},
        {"page875.prn", 875, {G("Α"), G("Β"), G("Γ"), " ", "a", "b", "c", "r", "n", "x", "y", "t", "z"}, {{0, 9}, {9, 4}}},
    };
    for (const auto& c : cases) {
        const cFINFO info = Read(Data(c.file), c.codepage);
        EXPECT_EQ(Cells(info, ESC_DOT), c.dot) << c.file;
        EXPECT_EQ(Lines(info), c.lines) << c.file;
        EXPECT_EQ(info.MaxLine, c.lines[0].second) << c.file;
    }
}

TEST(PrintFile, EscapeAndControlCellsInEachStyle)
{
    const cFINFO info = Read(Data("page737.prn"), 437);
    ASSERT_NE(info.Substitute, 0);
    // The file's own bytes, not the substitute.
    EXPECT_EQ(Cells(info, ESC_HEX), (S{"1b", "40", G("Α"), G("Β"), G("Γ"), " ", "a", "b", "c", "\\r", "\\n", "x",
                                       "01", "1b", "45", "y"}));
    EXPECT_EQ(Cells(info, ESC_DEC), (S{"27", "64", G("Α"), G("Β"), G("Γ"), " ", "a", "b", "c", "\\r", "\\n", "x",
                                       "1", "27", "69", "y"}));
    const struct {
        int offset;
        cINK ink;
        bool alternate;
    } colours[] = {{0, cINK::Blue, true}, {2, cINK::Black, false}, {5, cINK::Black, false},
                   {10, cINK::Blue, true}};
    for (const auto& c : colours) {
        const cCELL cell = CellOf(info, c.offset, ESC_DOT);
        EXPECT_EQ(cell.Ink, c.ink) << c.offset;
        EXPECT_EQ(cell.Alternate, c.alternate) << c.offset;
    }
    // Bytes left unfiltered: a control byte and one without a glyph in 1253.
    cFINFO odd;
    odd.Raw = odd.Filtered = odd.Converted = "\x01\x81";
    odd.Size = 2;
    EXPECT_EQ(CellOf(odd, 0, ESC_DEC).Text, "1");
    EXPECT_EQ(CellOf(odd, 0, ESC_DEC).Ink, cINK::Red);
    EXPECT_TRUE(CellOf(odd, 0, ESC_DEC).Alternate);
    EXPECT_EQ(CellOf(odd, 1, ESC_HEX).Text, "81");
    EXPECT_EQ(CellOf(odd, 1, ESC_HEX).Ink, cINK::Blue);
    EXPECT_FALSE(CellOf(odd, 1, ESC_HEX).Alternate);
}

TEST(PrintFile, EmptyAndMissingFilesShowNothing)
{
    ScratchFolder scratch;
    WriteFileText(scratch / "empty.prn", "");
    for (const std::string& path : {scratch / "empty.prn", scratch / "missing.prn"}) {
        const cFINFO info = Read(path, 0);
        EXPECT_EQ(info.Size, 0);
        EXPECT_TRUE(info.Lines.empty());
        EXPECT_EQ(SizeHint(0, info), "0 bytes, 0 lines × 0 max");
    }
}

TEST(PrintFile, CrEndsLinesOnlyWithTheCrRule)
{
    ScratchFolder scratch;
    WriteFileText(scratch / "cr.prn", "ab\rcd\r\nef\r");
    EXPECT_EQ(Lines(Read(scratch / "cr.prn", 0)), (std::vector<std::pair<int, int>>{{0, 7}, {7, 3}}));
    EXPECT_EQ(Lines(Read(scratch / "cr.prn", 0, true)),
              (std::vector<std::pair<int, int>>{{0, 3}, {3, 4}, {7, 3}}));
    // In 875 the byte 37 ends a line and 10 does not.
    WriteFileText(scratch / "e.prn", "a\nb%c");
    EXPECT_EQ(Lines(Read(scratch / "e.prn", 875)), (std::vector<std::pair<int, int>>{{0, 4}, {4, 1}}));
}

TEST(PrintFile, ReadoutClearTextAndSearch)
{
    const cFINFO info = Read(Data("page737.prn"), 437);
    EXPECT_EQ(PointerReadout(info, 1, 4), "Li=2, Co=5, N=16, Asc=121");
    EXPECT_EQ(PointerReadout(info, 1, 5), "Li=2, Co=6");
    EXPECT_EQ(PointerReadout(info, 7, 0), "Li=8, Co=1");
    EXPECT_EQ(ExtractText(info), (S{G("  ΑΒΓ abc"), "x   y"}));

    int line = 0, col = 0, fl = -1, fc = -1;
    ASSERT_TRUE(FindNext(info, "abc", line, col, fl, fc));
    EXPECT_EQ(std::make_pair(fl, fc), std::make_pair(0, 6));
    // The last cell of the file is searched like the others.
    ASSERT_TRUE(FindNext(info, "y", line, col, fl, fc));
    EXPECT_EQ(std::make_pair(fl, fc), std::make_pair(1, 4));
    EXPECT_FALSE(FindNext(info, "y", line, col, fl, fc));
    // A match never spans two lines; a word running past the end is not found.
    line = col = 0;
    EXPECT_FALSE(FindNext(info, "\r\nx", line, col, fl, fc));
    line = col = 0;
    EXPECT_FALSE(FindNext(info, "yz", line, col, fl, fc));
    EXPECT_FALSE(FindNext(info, "", line, col, fl, fc));
}

TEST(PrintFile, EditsReachTheLastByteAndNoFurther)
{
    const cFINFO info = Read(Data("page737.prn"), 437);
    const struct {
        int line, row, len, offset;
    } cases[] = {
        {1, 1, 1, 0}, {2, 5, 1, 15}, {2, 4, 2, 14}, {2, 5, 2, -1}, {1, 0, 1, -1}, {0, 1, 1, -1}, {3, 1, 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditOffset(info, c.line, c.row, c.len), c.offset) << c.line << "," << c.row << "," << c.len;
}

} // namespace
