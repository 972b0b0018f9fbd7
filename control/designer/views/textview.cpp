/*
 * Lets the user edit a page's fields on a character grid with the mouse. Boxes holds a pixel
 * rectangle for each field that has a cell, and Selected holds indexes into Boxes in the order
 * they were picked, so code that removes boxes must also reset the selection. A gesture runs
 * through Press, repeated MoveTo calls and Release, which share the press point and the gesture
 * flags. Changes are written to the page first, and the rectangles are then worked out again from
 * it. Cells read from the page count from 1, with 0 for no cell, while those written count from 0.
 */
#include "control/designer/views/textview.h"

#include "control/designer/form/layoutops.h"
#include "support/text/strutil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int Number(const cOBJECT& o, const char* name)
{
    // Text that is not a number counts as 0.
    return StrToIntDef(o.GetValue(name), 0);
}

// The nearest multiple of step to pixel (never below 0), in steps.
int NearestStep(int pixel, int step)
{
    // Halves round up: with a step of 8, pixel 27 gives 3 and pixel 28 gives 4. The step must not
    // be 0.
    return std::max(0, static_cast<int>(std::lround(static_cast<double>(pixel) / step)));
}

std::string Trimmed(const std::string& text)
{
    // Only spaces are stripped, not tabs, and text made only of spaces comes back empty.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

int TextPageColumns(const TDocPage* lines)
{
    std::size_t longest = 0;
    if (lines)
        for (const char* line : *lines)
            longest = std::max(longest, line ? std::strlen(line) : 0);
    // A missing page or one with short lines still gets 80 columns, while a line of 95 bytes
    // widens it to 95.
    return std::max(80, static_cast<int>(longest));
}

int TextPageRows(const TDocPage* lines)
{
    return std::max(66, lines ? static_cast<int>(lines->size()) : 0);
}

cDRAW cTEXTVIEW::BoxOf(const cOBJECT& o) const
{
    const ObjectCell cell = GetObjectCell(o);
    return cDRAW(o.Id, cell.Line, cell.Col, cell.Width, CellWidth, CellHeight);
}

void cTEXTVIEW::RebuildBoxes()
{
    Boxes.clear();
    // The old indexes mean nothing once the boxes are gone, so both lists are emptied together.
    Selected.clear();
    const cXMLPAGEDATA& page = editor_.Page;
    for (int n = 0; n < page.Count(); ++n) {
        const cOBJECT* o = page.GetBySequence(n);
        if (!o || (o->Kind != OBJ_SOURCE && o->Kind != OBJ_TEXT))
            continue;
        const ObjectCell cell = GetObjectCell(*o);
        // A zero in any part means the object has no usable place on the grid, so it gets no box
        // and cannot be picked.
        if (cell.Line != 0 && cell.Col != 0 && cell.Width != 0)
            Boxes.push_back(BoxOf(*o));
    }
}

// Refreshes rectangles only. The order and number of boxes stay the same, so the indexes in
// Selected remain valid.
void cTEXTVIEW::PlaceBoxes()
{
    for (cDRAW& box : Boxes)
        if (const cOBJECT* o = editor_.Page.FindById(box.ObjectId))
            box.Rect = BoxOf(*o).Rect;
}

// Callers pass a zero-based line and column, and -1 for each part they do not mean to change. Note
// the argument order, with width before column. The boxes are not touched here, so PlaceBoxes has
// to follow.
void cTEXTVIEW::SetCell(std::int32_t id, int line, int width, int column)
{
    SetObjectCell(editor_.Page, editor_.Transform, id, line, GdiLock, width, column);
}

void cTEXTVIEW::ClearGestures()
{
    Dragging = false;
    AreaBand = false;
    SplitBand = false;
    SplitLineShown = false;
}

bool cTEXTVIEW::LocateObjectById(std::int32_t id)
{
    // A drag still in progress would otherwise carry on with the newly selected field.
    ClearGestures();
    Selected.clear();
    for (std::size_t i = 0; i < Boxes.size(); ++i)
        if (Boxes[i].ObjectId == id) {
            Selected.push_back(static_cast<int>(i));
            return true;
        }
    return false;
}

// Ids stay usable while boxes are added or removed, which indexes do not, and they keep the order
// of picking.
std::vector<std::int32_t> cTEXTVIEW::SelectedIds() const
{
    std::vector<std::int32_t> ids;
    for (int i : Selected)
        ids.push_back(Boxes[static_cast<std::size_t>(i)].ObjectId);
    return ids;
}

// Returns the field's place in the order of picking, counted from 1, so the third field picked
// gives 3. The result is 0 when nothing is hit or the field is not selected.
int cTEXTVIEW::SelectionPlaceAt(int x, int y) const
{
    std::vector<int> hits;
    FindBoxesAtPoint(hits, Boxes, x, y, Tolerance);
    if (hits.empty())
        return 0;
    const auto at = std::find(Selected.begin(), Selected.end(), hits.front());
    return at == Selected.end() ? 0 : static_cast<int>(at - Selected.begin()) + 1;
}

cTEXTPRESS cTEXTVIEW::Press(int x, int y, bool left, bool ctrl, bool shift)
{
    cTEXTPRESS result;
    std::vector<int> hits;
    FindBoxesAtPoint(hits, Boxes, x, y, Tolerance);
    PressX = x;
    PressY = y;
    Dragging = false;
    AreaBand = false;
    SplitLineShown = false;
    // The row is reported for any button, even when the press leaves the selection alone.
    if (!hits.empty())
        result.RowId = Boxes[static_cast<std::size_t>(hits.front())].ObjectId;

    if (left && ctrl) {
        if (!hits.empty()) {
            const int hit = hits.front();
            const auto at = std::find(Selected.begin(), Selected.end(), hit);
            // Ctrl toggles a single field. Erasing keeps the others in their order, which
            // alignment and bar numbering depend on.
            if (at != Selected.end()) {
                Selected.erase(at);
            } else {
                Selected.push_back(hit);
                result.GdiSelect = Boxes[static_cast<std::size_t>(hit)].ObjectId;
            }
        } else if (Selected.empty()) {
            // These count from 0, while a box takes cells from 1: with cells 8 wide, x = 20 gives
            // column 2 here and column 3 for the box.
            const int row = y / CellHeight, column = x / CellWidth;
            AddSourceAtCell(editor_.Page, editor_.Transform, row, column, nullptr, 1);
            const std::int32_t id = editor_.Page.MaxId();
            Boxes.emplace_back(id, row + 1, column + 1, 1, CellWidth, CellHeight);
            Selected.push_back(static_cast<int>(Boxes.size()) - 1);
            result.Created = id;
            result.GdiSelect = id;
            Dragging = true;
        }
    } else if (left && shift) {
        Selected.clear();
        AreaBand = true;
        Band = {x, y, x, y};
    } else if (left) {
        // Pressing a field that is already selected keeps the whole selection, so that all of it
        // can be dragged together.
        if (!Selected.empty() && !hits.empty() &&
            std::find(Selected.begin(), Selected.end(), hits.front()) != Selected.end()) {
            Dragging = true;
        } else {
            Selected.clear();
            if (!hits.empty()) {
                Selected.push_back(hits.front());
                result.GdiSelect = result.RowId;
                Dragging = true;
            }
        }
    } else if (shift) {
        Selected.clear();
        SplitBand = true;
        Band = {x, y, x + 1, y};
    }
    return result;
}

bool cTEXTVIEW::MoveTo(int x, int y, bool left, bool right, bool alt, bool shift)
{
    bool changed = false;
    if (left && alt && Dragging) {
        int moved = 0;
        for (int i : Selected) {
            cDRAW& box = Boxes[static_cast<std::size_t>(i)];
            // Alt-drag moves the right edge, whose pixel belongs to the field. With cells 8 wide,
            // a field from 16 to 39 pressed at 30 and dragged to 41 gives 51 / 8, rounded to 6, so
            // the edge goes to 47 and the width from 3 to 4 cells.
            const int boundary = NearestStep(x + box.Rect.right + 1 - PressX, CellWidth);
            const int new_right = boundary * CellWidth - 1;
            // Skips a field whose edge stays put or would pass its left side, so a width never
            // drops below one cell.
            if (new_right == box.Rect.right || new_right <= box.Rect.left)
                continue;
            if (!changed)
                moved = new_right - box.Rect.right;
            SetCell(box.ObjectId, -1, (new_right - box.Rect.left + 1) / CellWidth, -1);
            changed = true;
        }
        // Moved only after the loop, because each field must be measured from the same press
        // point. Whole cells are added, so the leftover pixels count towards the next move.
        PressX += moved;
    } else if (left && shift && AreaBand) {
        Band = {PressX, PressY, x, y};
        // Selecting afresh on each move lets fields drop out when the band shrinks.
        Selected.clear();
        FindBoxesInRect(Selected, Boxes, Band);
    } else if (right && shift && SplitBand) {
        // The band keeps the 2 pixels' width it starts with, so that a
        // straight drag down marks the fields it crosses.
        Band = {PressX, PressY, std::abs(x - PressX) < 2 ? PressX + 2 : x, y};
        Selected.clear();
        FindBoxesInRect(Selected, Boxes, Band);
        // Snaps down to the left edge of the cell under the pointer: with cells 8 wide, x = 21
        // gives 16.
        const int column_left = std::max(0, x) / CellWidth * CellWidth;
        SplitLine = {column_left, std::min(PressY, y), column_left, std::max(PressY, y)};
        SplitLineShown = true;
    } else if (left && !alt && !shift && Dragging) {
        int dx = 0, dy = 0;
        for (int i : Selected) {
            const cDRAW& box = Boxes[static_cast<std::size_t>(i)];
            // Keeps the distance between pointer and field: with cells 8 wide, a field at 16
            // pressed at 20 and dragged to 33 gives 29 / 8, rounded to column 4.
            const int column = NearestStep(x + box.Rect.left - PressX, CellWidth);
            const int row = NearestStep(y + box.Rect.top - PressY, CellHeight);
            const int old_column = box.Rect.left / CellWidth, old_row = box.Rect.top / CellHeight;
            if (column != old_column) {
                if (dx == 0)
                    dx = (column - old_column) * CellWidth;
                SetCell(box.ObjectId, -1, -1, column);
                changed = true;
            }
            if (row != old_row) {
                if (dy == 0)
                    dy = (row - old_row) * CellHeight;
                SetCell(box.ObjectId, row, -1, -1);
                changed = true;
            }
        }
        // The press point moves with the fields, so that the fields stay
        // where they were grabbed.
        PressX += dx;
        PressY += dy;
    }
    if (changed) {
        editor_.ListStale = true;
        // The next move measures from these rectangles, so they must match the page again.
        PlaceBoxes();
    }
    return changed;
}

// Returns whether the list needs a refresh after a drag. ListStale is only read here, not reset.
bool cTEXTVIEW::Release()
{
    bool refresh = false;
    if (Dragging) {
        Dragging = false;
        refresh = editor_.ListStale;
    }
    AreaBand = false;
    if (SplitBand) {
        SplitBand = false;
        // The line stays visible after the button is let go, because SplitSelected takes its
        // column from it.
        SplitLineShown = true;
    }
    return refresh;
}

bool cTEXTVIEW::AlignToFirstCell(cCELLALIGN how)
{
    if (Selected.size() < 2)
        return false;
    // The field picked first is the reference and does not move.
    const cOBJECT* first = editor_.Page.FindById(Boxes[static_cast<std::size_t>(Selected.front())].ObjectId);
    if (!first)
        return false;
    const ObjectCell reference = GetObjectCell(*first);
    if (reference.Line == 0 || reference.Col == 0 || reference.Width == 0)
        return false;
    for (std::size_t k = 1; k < Selected.size(); ++k) {
        const std::int32_t id = Boxes[static_cast<std::size_t>(Selected[k])].ObjectId;
        const cOBJECT* o = editor_.Page.FindById(id);
        if (!o)
            continue;
        const ObjectCell own = GetObjectCell(*o);
        switch (how) {
        case cCELLALIGN::Left:
            SetCell(id, -1, -1, reference.Col - 1);
            break;
        case cCELLALIGN::Right: {
            // A field wider than the reference cannot end where it ends
            // without starting before the first column.
            const int column = reference.Col + reference.Width - own.Width;
            if (column >= 1)
                SetCell(id, -1, -1, column - 1);
            break;
        }
        case cCELLALIGN::Top:
        case cCELLALIGN::Bottom:
            // Cells carry a line but no height, so top and bottom come to the same thing.
            SetCell(id, reference.Line - 1, -1, -1);
            break;
        case cCELLALIGN::Width:
            SetCell(id, -1, reference.Width, -1);
            break;
        }
    }
    PlaceBoxes();
    return true;
}

int cTEXTVIEW::SplitSelected()
{
    SplitLineShown = false;
    // Columns count from 1 here: a line at pixel 16 with cells 8 wide splits at column 3.
    const int column = SplitLine.left / CellWidth + 1;
    int made = 0;
    for (std::int32_t id : SelectedIds())
        if (SplitObjectAtColumn(editor_.Page, id, column) >= 0)
            ++made;
    editor_.ListStale = true;
    return made;
}

int cTEXTVIEW::DeleteSelected()
{
    std::vector<int> indexes = Selected;
    // Deleting from the highest index down keeps the remaining indexes right: removing 2 before 5
    // would shift box 5 to 4.
    std::sort(indexes.rbegin(), indexes.rend());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (int i : indexes) {
        editor_.Page.DeleteById(Boxes[static_cast<std::size_t>(i)].ObjectId);
        Boxes.erase(Boxes.begin() + i);
    }
    Selected.clear();
    return static_cast<int>(indexes.size());
}

std::vector<std::int32_t> cTEXTVIEW::DuplicateSelected(bool up, bool follow_above)
{
    const std::vector<std::int32_t> ids = SelectedIds();
    int height = 0;
    if (!follow_above)
        for (std::int32_t id : ids)
            if (const cOBJECT* o = editor_.Page.FindById(id))
                height = std::max(height, Number(*o, "Out_Height"));
    std::vector<std::int32_t> copies;
    for (std::int32_t id : ids) {
        const cOBJECT* found = editor_.Page.FindById(id);
        if (!found)
            continue;
        // Copied by value, so that adding objects to the page cannot disturb the source while it
        // is in use.
        const cOBJECT original = *found;
        const ObjectCell cell = GetObjectCell(original);
        if (up && cell.Line <= 1)
            continue;
        std::int32_t copy = -1;
        if (follow_above)
            copy = AddSourceAtCell(editor_.Page, editor_.Transform, up ? cell.Line - 2 : cell.Line, cell.Col - 1,
                                   &original, cell.Width);
        else
            copy = up ? DuplicateObjectUp(editor_.Page, id, height) : DuplicateObjectDown(editor_.Page, id, height);
        if (copy >= 0)
            copies.push_back(copy);
    }
    // The selection passes from the originals to their copies, in the same order.
    Selected.clear();
    for (std::int32_t id : copies) {
        Boxes.push_back(BoxOf(*editor_.Page.FindById(id)));
        Selected.push_back(static_cast<int>(Boxes.size()) - 1);
    }
    return copies;
}

int cTEXTVIEW::MaxBarSequence() const
{
    int largest = 0;
    // Looks at every object on the page, not just those with boxes. The result is 0 when none has
    // a positive number.
    for (const cOBJECT& o : editor_.Page.Objects())
        largest = std::max(largest, Number(o, "BarSequence"));
    return largest;
}

void cTEXTVIEW::SetBarSequence(int first, const std::string& supplement)
{
    const std::vector<std::int32_t> ids = SelectedIds();
    for (std::size_t n = 0; n < ids.size(); ++n)
        if (cOBJECT* o = editor_.Page.FindById(ids[n])) {
            // Numbers follow the order of picking: starting at 10, three fields get 10, 11 and 12.
            // An id no longer on the page still uses up its number.
            o->Properties["BarSequence"] = std::to_string(first + static_cast<int>(n));
            o->Properties["BarAfter"] = Trimmed(supplement);
        }
}
