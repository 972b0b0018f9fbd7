// The raw text view's handling of fields by character cell, without its
// window: boxes, hits, moves, widening, bands, copies, deletes, alignment.
#include "control/designer/views/textview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixed cell sizes make the expected pixels computable by hand and independent of the fonts on the
// machine.
constexpr int CW = 8, CH = 16;

// Members are built in the order they are declared, so the editor must stand before the view that
// is handed it. The constructor gives the view its cell size, without which pixels cannot be
// turned into cells.
struct cFIXTURE {
    cXMLFORMEDITOR editor;
    cTEXTVIEW view{editor};

    cFIXTURE()
    {
        view.CellWidth = CW;
        view.CellHeight = CH;
    }
    // Adds an object with a cell and returns its id; on a fresh page the ids run from 1, which the
    // tests count on. The odd Out_ values are marks: a test that still finds 999 or 888 knows that
    // the geometry was left alone.
    std::int32_t Field(int line, int col, int width, std::uint8_t kind = OBJ_SOURCE)
    {
        cOBJECT* o = editor.Page.AddObject(kind);
        o->Properties["Line"] = std::to_string(line);
        o->Properties["Col"] = std::to_string(col);
        o->Properties["Width"] = std::to_string(width);
        o->Properties["Out_X"] = "999";
        o->Properties["Out_Y"] = "888";
        o->Properties["Out_Height"] = "42";
        return o->Id;
    }
    // The id must belong to an object on the page, as the pointer found is used at once.
    std::string Get(std::int32_t id, const char* name) { return editor.Page.FindById(id)->GetValue(name); }
    // The middle of a cell, in pixels (line and column from 1).
    static int X(int col) { return (col - 1) * CW + CW / 2; }
    // With cells of 8 by 16, X(5) is 36 and Y(3) is 40. Half a cell of room on either side keeps a
    // press clear of the borders between cells.
    static int Y(int line) { return (line - 1) * CH + CH / 2; }
};

// The page stores the pointers and not the characters, so strings whose c_str() goes in must
// outlive it.
std::vector<const char*> Lines(std::initializer_list<const char*> lines)
{
    return std::vector<const char*>(lines);
}

} // namespace

// 80 columns and 66 rows are the least a page gets, also when there is no page at all; a longer
// line or more lines enlarge it, to 132 and 70 here.
TEST(TextView, PageSizeFollowsTheLongestLine)
{
    const std::string wide(132, 'x'), narrow(40, 'x');
    const TDocPage report = Lines({narrow.c_str(), wide.c_str()});
    const TDocPage letter = Lines({narrow.c_str()});
    EXPECT_EQ(TextPageColumns(&report), 132);
    EXPECT_EQ(TextPageColumns(&letter), 80);
    EXPECT_EQ(TextPageColumns(nullptr), 80);
    EXPECT_EQ(TextPageRows(&letter), 66);
    const TDocPage long_page(70, "");
    EXPECT_EQ(TextPageRows(&long_page), 70);
}

TEST(TextView, BoxesOfFieldsWithACell)
{
    cFIXTURE f;
    f.Field(2, 3, 4);
    f.Field(0, 3, 4);              // no line: no box
    f.Field(5, 1, 2, OBJ_TEXT);    // a fixed text with a cell has one
    f.Field(5, 1, 2, OBJ_RECTANGLE);
    f.view.RebuildBoxes();
    ASSERT_EQ(f.view.Boxes.size(), 2u);
    const cDRAWRECT& r = f.view.Boxes[0].Rect;
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({16, 16, 47, 31}));
    // The object without a line leaves no gap in the boxes: box 1 belongs to object 3. An index
    // into Boxes is therefore not an object id, and the two must not be mixed.
    EXPECT_EQ(f.view.Boxes[1].ObjectId, 3);
}

TEST(TextView, ClickSelectsWithinTheTolerance)
{
    // The same press, two pixels off the box, misses with a tolerance of 0 and hits with 3. RowId
    // and GdiSelect carry object ids for the other windows, while Selected holds places in Boxes.
    for (const int tolerance : {0, 3}) {
        cFIXTURE f;
        const std::int32_t id = f.Field(1, 1, 2);
        f.view.RebuildBoxes();
        f.view.Tolerance = tolerance;
        // Two pixels right of the box's right edge (pixel 15).
        const cTEXTPRESS press = f.view.Press(17, 5, true, false, false);
        if (tolerance == 0) {
            EXPECT_TRUE(f.view.Selected.empty());
            EXPECT_EQ(press.RowId, -1);
        } else {
            EXPECT_EQ(f.view.Selected, std::vector<int>{0});
            EXPECT_EQ(press.RowId, id);
            EXPECT_EQ(press.GdiSelect, id);
            EXPECT_TRUE(f.view.Dragging);
        }
    }
}

// Follows one selection through a row of presses, so their order matters: Ctrl on empty paper
// creates a field when nothing is selected and does nothing otherwise.
TEST(TextView, ClicksSelectToggleAndCreate)
{
    cFIXTURE f;
    f.Field(1, 1, 3);
    f.Field(2, 1, 3);
    f.view.RebuildBoxes();
    f.view.Press(f.X(1), f.Y(1), true, false, false);
    f.view.Press(f.X(1), f.Y(2), true, true, false); // Ctrl adds
    EXPECT_EQ(f.view.Selected, std::vector<int>({0, 1}));
    f.view.Press(f.X(1), f.Y(1), true, true, false); // Ctrl removes
    EXPECT_EQ(f.view.Selected, std::vector<int>({1}));
    // Ctrl on empty paper with a selection does nothing.
    f.view.Press(f.X(20), f.Y(10), true, true, false);
    EXPECT_EQ(f.editor.Page.Count(), 2);
    // A plain click on empty paper clears the selection ...
    f.view.Press(f.X(20), f.Y(10), true, false, false);
    EXPECT_TRUE(f.view.Selected.empty());
    // ... and then Ctrl there makes a Source field one character wide.
    const cTEXTPRESS made = f.view.Press(f.X(20), f.Y(10), true, true, false);
    // The new object has id 3 but box index 2, and it is selected and ready to be dragged without
    // another press.
    ASSERT_EQ(made.Created, 3);
    EXPECT_EQ(f.Get(3, "Line"), "10");
    EXPECT_EQ(f.Get(3, "Col"), "20");
    EXPECT_EQ(f.Get(3, "Width"), "1");
    EXPECT_EQ(f.view.Selected, std::vector<int>({2}));
    EXPECT_EQ(f.view.Boxes[2].Rect.left, 19 * CW);
    EXPECT_TRUE(f.view.Dragging);
}

// The distance is rounded to whole cells before anything moves. CW * 14 / 10 is 11 pixels in whole
// numbers, 1.375 cells, so one column; CW * 16 / 10 is 12 pixels, exactly 1.5 cells, and the half
// goes up to two.
TEST(TextView, MovesSnapToTheNearestCell)
{
    const struct {
        int dx;        // pixels the mouse moves right
        bool lock;
        std::string col, out_x;
    } cases[] = {
        {CW * 14 / 10, false, "2", "25"},   // 1.4 cells: one column
        {CW * 16 / 10, false, "3", "50"},   // 1.6 cells: two
        {CW * 16 / 10, true, "3", "999"},   // the GDI lock keeps the geometry
        {-CW * 5, false, "1", "0"},         // never before the first column
    };
    for (const auto& c : cases) {
        cFIXTURE f;
        const std::int32_t id = f.Field(3, 1, 2);
        f.view.RebuildBoxes();
        f.view.GdiLock = c.lock;
        f.view.Press(f.X(1), f.Y(3), true, false, false);
        const bool changed = f.view.MoveTo(f.X(1) + c.dx, f.Y(3), true, false, false, false);
        // A move that ends in the same cell reports no change.
        EXPECT_EQ(changed, c.col != "1") << c.dx;
        EXPECT_EQ(f.Get(id, "Col"), c.col) << c.dx;
        EXPECT_EQ(f.Get(id, "Line"), "3") << c.dx;
        // At 10 characters per inch a column is 25.4 tenths of a millimetre wide, so column 2
        // starts at 25 and column 3 at 50, with the fraction cut off. Where the column did not
        // change, the geometry is not rewritten and keeps its 999.
        EXPECT_EQ(f.Get(id, "Out_X"), c.col == "1" ? "999" : c.out_x) << c.dx;
        EXPECT_EQ(f.editor.ListStale, changed);
        // Release repeats whether the drag changed anything, so the caller can tell a mere click
        // from a move.
        EXPECT_EQ(f.view.Release(), changed);
    }
}

TEST(TextView, DraggingKeepsTheFieldUnderTheMouse)
{
    cFIXTURE f;
    // The fields stand on different lines and columns, so the result shows that a common shift was
    // applied and not a common place.
    const std::int32_t a = f.Field(3, 1, 2), b = f.Field(4, 5, 2);
    f.view.RebuildBoxes();
    f.view.Press(f.X(1), f.Y(3), true, false, false);
    f.view.Press(f.X(5), f.Y(4), true, true, false);
    f.view.Press(f.X(1), f.Y(3), true, false, false); // on a selected one: drags both
    // The plain press on a field that is already selected must not reduce the selection to that
    // one, or the second field would stay behind.
    ASSERT_TRUE(f.view.Dragging);
    // Step by step, 12 pixels right and 2 lines down in all.
    for (int step = 1; step <= 4; ++step)
        f.view.MoveTo(f.X(1) + 3 * step, f.Y(3) + CH * step / 2, true, false, false, false);
    // Each step is 3 pixels, less than half a cell, and would round to nothing if taken by itself.
    // The parts have to add up: 12 pixels are 1.5 cells, so two columns, and 32 pixels are two
    // lines.
    EXPECT_EQ(f.Get(a, "Col"), "3");
    EXPECT_EQ(f.Get(b, "Col"), "7");
    EXPECT_EQ(f.Get(a, "Line"), "5");
    EXPECT_EQ(f.Get(b, "Line"), "6");
}

// The field covers columns 2 to 4 and is pulled by its middle. Two cells to the right make the
// width 3 + 2 = 5, and the drawn width follows as 5 x 25.4 = 127.
TEST(TextView, AltDragWidens)
{
    cFIXTURE f;
    const std::int32_t id = f.Field(1, 2, 3);
    f.view.RebuildBoxes();
    f.view.Press(f.X(3), f.Y(1), true, false, false);
    EXPECT_TRUE(f.view.MoveTo(f.X(3) + 2 * CW, f.Y(1), true, false, true, false));
    EXPECT_EQ(f.Get(id, "Width"), "5");
    EXPECT_EQ(f.Get(id, "Out_Width"), "127");
    // Never narrower than one cell.
    f.view.MoveTo(f.X(3) - 20 * CW, f.Y(1), true, false, true, false);
    // A pull that would leave less than one cell is ignored as a whole: the width stays 5 instead
    // of shrinking to 1, and the left edge does not move.
    EXPECT_EQ(f.Get(id, "Width"), "5");
    EXPECT_EQ(f.Get(id, "Col"), "2");
}

TEST(TextView, AreaBandSelectsWhatItTouches)
{
    cFIXTURE f;
    f.Field(1, 1, 3);
    f.Field(2, 10, 3);
    f.Field(8, 1, 3);
    f.view.RebuildBoxes();
    f.view.Press(0, 0, true, false, true);
    EXPECT_TRUE(f.view.AreaBand);
    f.view.MoveTo(f.X(10), f.Y(2), true, false, false, true);
    EXPECT_EQ(f.view.Selected, std::vector<int>({0, 1}));
    f.view.Release();
    EXPECT_FALSE(f.view.AreaBand);
}

// The split gesture has two stages: the band marks the fields and stays as a line after the button
// is let go, and SplitSelected then cuts them there and takes the line away.
TEST(TextView, SplitBandSplitsTheMarkedFields)
{
    cFIXTURE f;
    const std::int32_t a = f.Field(1, 1, 10), b = f.Field(2, 1, 10);
    f.Field(5, 1, 10);
    f.view.RebuildBoxes();
    f.view.Press(f.X(5), 1, false, false, true);
    ASSERT_TRUE(f.view.SplitBand);
    f.view.MoveTo(f.X(5), f.Y(2), false, true, false, true);
    EXPECT_EQ(f.view.Selected, std::vector<int>({0, 1}));
    // The cut snaps to a cell border: the press at pixel 36, the middle of column 5, puts the line
    // at 32, that column's left edge.
    EXPECT_EQ(f.view.SplitLine.left, 4 * CW);
    f.view.Release();
    EXPECT_TRUE(f.view.SplitLineShown);
    EXPECT_EQ(f.view.SplitSelected(), 2);
    EXPECT_FALSE(f.view.SplitLineShown);
    // The old object keeps the left part and a new one takes the rest. Ten columns cut before
    // column 5 give widths of 4 and 6, and two cut fields raise the count from three to five.
    EXPECT_EQ(f.Get(a, "Width"), "4");
    EXPECT_EQ(f.Get(b, "Width"), "4");
    ASSERT_EQ(f.editor.Page.Count(), 5);
    EXPECT_EQ(f.editor.Page.FindById(4)->GetValue("Col"), "5");
    EXPECT_EQ(f.editor.Page.FindById(4)->GetValue("Width"), "6");
}

// The first entry of Selected is the reference and does not move. It covers columns 10 to 14, so
// lining up a field of width 2 on the right gives 14 - 2 + 1 = 13. Top and Bottom agree because a
// field is one line high.
TEST(TextView, AlignsToTheFirstSelected)
{
    const struct {
        cCELLALIGN how;
        std::string line, col, width;
    } cases[] = {
        {cCELLALIGN::Left, "7", "10", "2"},
        {cCELLALIGN::Right, "7", "13", "2"},
        {cCELLALIGN::Top, "3", "4", "2"},
        {cCELLALIGN::Bottom, "3", "4", "2"},
        {cCELLALIGN::Width, "7", "4", "5"},
    };
    for (const auto& c : cases) {
        cFIXTURE f;
        f.Field(3, 10, 5);
        const std::int32_t other = f.Field(7, 4, 2);
        f.view.RebuildBoxes();
        f.view.Selected = {0, 1};
        EXPECT_TRUE(f.view.AlignToFirstCell(c.how));
        EXPECT_EQ(f.Get(other, "Line"), c.line) << int(c.how);
        EXPECT_EQ(f.Get(other, "Col"), c.col) << int(c.how);
        EXPECT_EQ(f.Get(other, "Width"), c.width) << int(c.how);
        // The box has to follow the property at once, or the next click would be tested against
        // the old place.
        EXPECT_EQ(f.view.Boxes[1].Rect.left, (std::stoi(c.col) - 1) * CW);
    }
    // A field wider than the reference is not pushed before column 1.
    cFIXTURE f;
    f.Field(3, 2, 2);
    const std::int32_t wide = f.Field(4, 5, 6);
    f.view.RebuildBoxes();
    f.view.Selected = {0, 1};
    f.view.AlignToFirstCell(cCELLALIGN::Right);
    // The reference ends in column 3, so a field six wide would have to start at column -2. It
    // keeps its column 5 instead of being moved part of the way.
    EXPECT_EQ(f.Get(wide, "Col"), "5");
    f.view.Selected = {0};
    // With a single field selected there is nothing to line up, and the call reports that nothing
    // was done.
    EXPECT_FALSE(f.view.AlignToFirstCell(cCELLALIGN::Left));
}

TEST(TextView, DuplicatesUpAndDown)
{
    const struct {
        int line;
        bool up, follow;
        int made;
        std::string new_line, new_out_y;
    } cases[] = {
        {1, false, true, 1, "2", "42"},   // the grid's place of line 2 (6 lpi)
        {1, true, true, 0, "", ""},       // nothing above line 1
        {1, true, false, 0, "", ""},
        {3, true, true, 1, "2", "42"},
        {3, false, false, 1, "4", "938"}, // 888 + the largest height (50)
        {3, true, false, 1, "2", "838"},
    };
    for (const auto& c : cases) {
        cFIXTURE f;
        f.Field(c.line, 5, 3);
        const std::int32_t tall = f.Field(c.line, 20, 2);
        f.editor.Page.FindById(tall)->Properties["Out_Height"] = "50";
        f.view.RebuildBoxes();
        f.view.Selected = {0, 1};
        const auto copies = f.view.DuplicateSelected(c.up, c.follow);
        ASSERT_EQ(copies.size(), static_cast<std::size_t>(c.made * 2)) << c.line << c.up << c.follow;
        if (copies.empty())
            continue;
        EXPECT_EQ(f.Get(copies[0], "Line"), c.new_line);
        EXPECT_EQ(f.Get(copies[0], "Col"), "5");
        EXPECT_EQ(f.Get(copies[0], "Width"), "3");
        EXPECT_EQ(f.Get(copies[0], "Out_Y"), c.new_out_y);
        // The selection passes to the copies, which stand behind the originals in Boxes, so
        // repeating the command goes on from the new line.
        EXPECT_EQ(f.view.Selected, std::vector<int>({2, 3}));
        EXPECT_EQ(f.view.Boxes[2].ObjectId, copies[0]);
        EXPECT_EQ(f.view.Boxes[2].Rect.top, (std::stoi(c.new_line) - 1) * CH);
    }
}

// Selected holds places that shift as objects go away, and it is given here out of order. Places
// 3, 0 and 1 are ids 4, 1 and 2, so ids 3 and 5 must be what remains, with their numbers
// unchanged.
TEST(TextView, DeletesExactlyTheSelected)
{
    cFIXTURE f;
    for (int line = 1; line <= 5; ++line)
        f.Field(line, 1, 3);
    f.view.RebuildBoxes();
    f.view.Selected = {3, 0, 1};
    EXPECT_EQ(f.view.DeleteSelected(), 3);
    ASSERT_EQ(f.editor.Page.Count(), 2);
    EXPECT_EQ(f.editor.Page.GetAt(0)->Id, 3);
    EXPECT_EQ(f.editor.Page.GetAt(1)->Id, 5);
    ASSERT_EQ(f.view.Boxes.size(), 2u);
    EXPECT_EQ(f.view.Boxes[0].ObjectId, 3);
    EXPECT_EQ(f.view.Boxes[1].ObjectId, 5);
    EXPECT_TRUE(f.view.Selected.empty());
}

// Numbers are given in the order of selecting and not by place: with {1, 0} the second field gets
// 5 and the first gets 6.
TEST(TextView, BarcodeSequenceNumbersTheSelection)
{
    cFIXTURE f;
    f.Field(1, 1, 3);
    f.Field(2, 1, 3);
    const std::int32_t other = f.Field(3, 1, 3);
    f.editor.Page.FindById(other)->Properties["BarSequence"] = "4";
    f.view.RebuildBoxes();
    // Nothing is selected yet, so the highest number is looked up over the whole page.
    EXPECT_EQ(f.view.MaxBarSequence(), 4);
    f.view.Selected = {1, 0};
    f.view.SetBarSequence(5, "  ;x ");
    EXPECT_EQ(f.Get(2, "BarSequence"), "5");
    EXPECT_EQ(f.Get(1, "BarSequence"), "6");
    // Blanks around the text are trimmed, while the semicolon is kept.
    EXPECT_EQ(f.Get(1, "BarAfter"), ";x");
}

// Locating an object from outside must end a gesture that is under way, or the next mouse move
// would stretch the old band and replace the selection.
TEST(TextView, LocatesAnObjectAndClearsGestures)
{
    cFIXTURE f;
    f.Field(1, 1, 3);
    f.Field(2, 1, 3);
    f.view.RebuildBoxes();
    f.view.Press(0, 0, true, false, true);
    EXPECT_TRUE(f.view.LocateObjectById(2));
    EXPECT_EQ(f.view.Selected, std::vector<int>({1}));
    EXPECT_FALSE(f.view.AreaBand);
    // An unknown id reports failure and also clears what was selected before.
    EXPECT_FALSE(f.view.LocateObjectById(9));
    EXPECT_TRUE(f.view.Selected.empty());
    f.view.Selected = {1, 0};
    // The answer is the place within the selection, counted from 1 in the order of selecting, so
    // box 0 is second in {1, 0}. 0 means that no selected field lies there.
    EXPECT_EQ(f.view.SelectionPlaceAt(f.X(1), f.Y(1)), 2);
    EXPECT_EQ(f.view.SelectionPlaceAt(f.X(50), f.Y(1)), 0);
}
