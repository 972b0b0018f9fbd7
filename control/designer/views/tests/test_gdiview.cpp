// The drawn view's handling of boxes without its window: presses, moves
// and resizes under the locks, the band, hit toggles, deletes.
#include "control/designer/views/gdiview.h"

#include "control/designer/form/layoutops.h"

#include <gtest/gtest.h>

namespace {

// The view is constructed from the editor, so the editor must stay declared first. Each test case
// makes a fresh fixture, which restarts the Ids at 1.
struct cFIXTURE {
    cXMLFORMEDITOR editor;
    cGDIVIEW view{editor};

    // An object and its box at 100 pixels per inch.
    std::int32_t Add(std::uint8_t kind, cDRAWRECT rect)
    {
        // The object and its box are added together, so the box at index n belongs to the object
        // with Id n + 1. The tests rely on this when they compare indexes with Ids.
        cOBJECT* o = editor.Page.AddObject(kind);
        cDRAW box(o->Id);
        box.Rect = rect;
        view.Boxes.push_back(box);
        const std::int32_t id = o->Id;
        // Stores the pixels as tenths of a millimetre with the fraction dropped: a width of 40 is
        // 101.6 and is kept as "101".
        StoreBoxOfObject(editor.Page, id, platform::TRect{rect.left, rect.top, rect.right, rect.bottom}, 100);
        return id;
    }
    std::string Get(std::int32_t id, const char* name) { return editor.Page.FindById(id)->GetValue(name); }
};

} // namespace

TEST(GdiView, CtrlClickOnPaperCreatesOrClears)
{
    const struct {
        cBOXKIND boxes;
        std::uint8_t kind;
    } cases[] = {{cBOXKIND::Text, OBJ_TEXT},
                 {cBOXKIND::Rectangle, OBJ_RECTANGLE},
                 {cBOXKIND::Line, OBJ_LINE},
                 {cBOXKIND::Image, OBJ_BITMAP}};
    for (const auto& c : cases) {
        cFIXTURE f;
        f.view.BoxKind = c.boxes;
        const cGDIPRESS made = f.view.Press(100, 200, true, false);
        ASSERT_EQ(made.Created, 1);
        EXPECT_EQ(f.editor.Page.FindById(1)->Kind, c.kind);
        // 15 x 20 pixels around the point: left 93, top 190.
        EXPECT_EQ(f.Get(1, "Out_X"), "236");
        EXPECT_EQ(f.Get(1, "Out_Y"), "482");
        // Selected holds indexes into Boxes, from 0, while Created and Locate hold object Ids,
        // from 1.
        EXPECT_EQ(f.view.Selected, std::vector<int>{0});
        EXPECT_EQ(made.Locate, 1);
        EXPECT_TRUE(f.view.Dragging);
        // The same click with a selection only clears it.
        const cGDIPRESS again = f.view.Press(400, 400, true, false);
        EXPECT_EQ(again.Created, -1);
        EXPECT_TRUE(f.view.Selected.empty());
        EXPECT_EQ(f.editor.Page.Count(), 1);
    }
}

TEST(GdiView, ClicksSelectTheHits)
{
    cFIXTURE f;
    f.Add(OBJ_TEXT, {10, 10, 50, 30});
    f.Add(OBJ_RECTANGLE, {0, 0, 100, 100});
    f.Add(OBJ_TEXT, {200, 200, 220, 220});
    EXPECT_EQ(f.view.Press(500, 500, false, false).RowId, -1); // nothing, nothing selected
    EXPECT_TRUE(f.view.Selected.empty());
    // The point lies in both the text and the rectangle around it, so both are selected; RowId
    // names the text, the first of the two.
    const cGDIPRESS press = f.view.Press(20, 20, false, false);
    EXPECT_EQ(press.RowId, 1);
    EXPECT_EQ(press.Locate, 1);
    EXPECT_EQ(f.view.Selected, std::vector<int>({0, 1}));
    EXPECT_EQ(f.view.HitBoxes, std::vector<int>({0, 1}));
    // Empty paper keeps the selection and arms the drag.
    f.view.Press(500, 500, false, false);
    EXPECT_EQ(f.view.Selected, std::vector<int>({0, 1}));
    EXPECT_TRUE(f.view.Dragging);
    // A hit outside the selection replaces it.
    f.view.Press(210, 210, false, false);
    EXPECT_EQ(f.view.Selected, std::vector<int>({2}));
    // Ctrl adds unselected hits, and removes hits that are all selected.
    f.view.Press(20, 20, true, false);
    // Added hits go behind the existing selection, so the order shows what was selected first.
    EXPECT_EQ(f.view.Selected, std::vector<int>({2, 0, 1}));
    f.view.Press(20, 20, true, false);
    EXPECT_EQ(f.view.Selected, std::vector<int>({2}));
    // A hit button toggles its box.
    f.view.ToggleHit(1);
    EXPECT_EQ(f.view.Selected, std::vector<int>({2, 1}));
    f.view.ToggleHit(1);
    // No box has this number, so the call must leave the selection as it is.
    f.view.ToggleHit(7);
    EXPECT_EQ(f.view.Selected, std::vector<int>({2}));
}

TEST(GdiView, DragsFollowTheLocks)
{
    // The position locks each hold one axis: LOCK_VERT keeps Y and LOCK_HORZ keeps X. The size
    // locks do not hinder a move.
    const struct {
        unsigned locks;
        std::string x, y;
    } cases[] = {
        {0, "127", "254"},
        {LOCK_VERT, "127", "0"},
        {LOCK_HORZ, "0", "254"},
        {LOCK_ALL, "0", "0"},
        {LOCK_WIDTH | LOCK_HEIGHT, "127", "254"},
    };
    for (const auto& c : cases) {
        cFIXTURE f;
        const std::int32_t id = f.Add(OBJ_TEXT, {0, 0, 40, 20});
        f.view.Locks = c.locks;
        f.view.Press(10, 10, false, false);
        f.view.MoveTo(40, 60, false, false);
        // The two moves add up to 50 by 100 pixels, which is 127 by 254 tenths. Converting each
        // step by itself and dropping the fraction would give 76 + 50 = 126 for X, so the drag has
        // to accumulate in pixels.
        f.view.MoveTo(60, 110, false, false);
        if (c.locks == LOCK_ALL) {
            EXPECT_EQ(f.Get(id, "Out_X"), "0") << c.locks;
            // Release reports whether the drag changed anything; with everything locked it must
            // say no.
            EXPECT_FALSE(f.view.Release());
            continue;
        }
        EXPECT_EQ(f.Get(id, "Out_X"), c.x) << c.locks;
        EXPECT_EQ(f.Get(id, "Out_Y"), c.y) << c.locks;
        EXPECT_EQ(f.Get(id, "Out_Width"), "101") << c.locks;
        EXPECT_TRUE(f.editor.ListStale);
        EXPECT_TRUE(f.view.Release());
    }
}

TEST(GdiView, AltDragResizesLinesOneWay)
{
    // The pointer moves 20 pixels both ways, so 40 by 20 becomes 60 by 40 pixels, or 152 by 101
    // tenths. A horizontal line keeps no height and a vertical one no width, although their boxes
    // start with both. A locked side keeps its stored 101 or 50, and position locks do not stop a
    // resize.
    const struct {
        std::uint8_t kind;
        unsigned locks;
        std::string width, height;
    } cases[] = {
        {OBJ_RECTANGLE, 0, "152", "101"},
        {OBJ_HORZLINE, 0, "152", "0"},
        {OBJ_VERTLINE, 0, "0", "101"},
        {OBJ_RECTANGLE, LOCK_WIDTH, "101", "101"},
        {OBJ_RECTANGLE, LOCK_HEIGHT | LOCK_HORZ | LOCK_VERT, "152", "50"},
    };
    for (const auto& c : cases) {
        cFIXTURE f;
        const std::int32_t id = f.Add(c.kind, {0, 0, 40, 20});
        f.view.Locks = c.locks;
        f.view.Press(10, 10, false, false);
        f.view.MoveTo(30, 30, true, false);
        EXPECT_EQ(f.Get(id, "Out_Width"), c.width) << int(c.kind) << " " << c.locks;
        EXPECT_EQ(f.Get(id, "Out_Height"), c.height) << int(c.kind) << " " << c.locks;
    }
}

TEST(GdiView, BandSelectsAndInvertedBoxesAreStraightened)
{
    cFIXTURE f;
    f.Add(OBJ_TEXT, {10, 10, 50, 30});
    const std::int32_t inverted = f.Add(OBJ_TEXT, {200, 200, 150, 150});
    f.view.Press(0, 0, false, true);
    EXPECT_TRUE(f.view.Band);
    // The band from (0, 0) to (60, 60) encloses the first box; the inverted one covers 150 to 200
    // and stays out.
    EXPECT_TRUE(f.view.MoveTo(60, 60, false, true));
    EXPECT_EQ(f.view.Selected, std::vector<int>({0}));
    f.view.Release();
    EXPECT_FALSE(f.view.Band);
    // The next press straightens a selected box turned inside out.
    f.view.Selected = {0, 1};
    // Set again so that this step does not depend on what the band did to the box.
    f.view.Boxes[1].Rect = {200, 200, 150, 150};
    // A press on empty paper keeps the selection, so box 1 is still selected when it is
    // straightened. Left 150 and width 50 give 381 and 127 tenths, and the object is updated along
    // with the box.
    f.view.Press(500, 500, false, false);
    EXPECT_EQ(f.view.Boxes[1].Rect.left, 150);
    EXPECT_EQ(f.Get(inverted, "Out_X"), "381");
    EXPECT_EQ(f.Get(inverted, "Out_Width"), "127");
}

TEST(GdiView, DeletesTheSelectedAndKeepsSelectionByObject)
{
    cFIXTURE f;
    f.Add(OBJ_TEXT, {0, 0, 10, 10});
    f.Add(OBJ_TEXT, {20, 0, 30, 10});
    f.Add(OBJ_TEXT, {40, 0, 50, 10});
    f.view.Selected = {2, 0};
    // Takes object Ids, not box indexes: Id 3 is the box at index 2, and Id 9, which no object
    // has, is dropped.
    f.view.KeepSelection({3, 9});
    EXPECT_EQ(f.view.Selected, std::vector<int>({2}));
    // The indexes are deliberately out of order; deleting must still remove Ids 3 and 1 and leave
    // Id 2. The selection is emptied because its indexes no longer fit the remaining boxes.
    f.view.Selected = {2, 0};
    EXPECT_EQ(f.view.DeleteSelected(), 2);
    EXPECT_EQ(f.editor.Page.Count(), 1);
    EXPECT_EQ(f.editor.Page.GetAt(0)->Id, 2);
    EXPECT_TRUE(f.view.Selected.empty());
    // At the starting zoom of 100, 50 * 254 / 100 is exactly 127.
    EXPECT_EQ(f.view.Tenths(50), 127);
    f.view.Zoom = 200;
    EXPECT_EQ(f.view.Tenths(3), 4); // 3.81 rounds up
}
