/*
 * Turns mouse positions into selection changes and object geometry, without touching a window.
 * Press decides what is selected and whether a drag or a selection band begins, MoveTo applies
 * each step to the pixel boxes and stores it in the editor's page at once, and Release ends the
 * gesture. Selected and HitBoxes hold indexes into Boxes, so they are meaningful until Boxes is
 * collected anew; across that, SelectedIds and KeepSelection carry the selection by object id.
 */
#include "control/designer/views/gdiview.h"

#include "control/designer/form/layoutops.h"

#include <algorithm>
#include <cmath>

namespace {

// The kind a newly created object gets. A box kind that covers several object kinds yields one of
// them: text for Text, the general line for Line.
std::uint8_t KindOfBoxes(cBOXKIND boxes)
{
    switch (boxes) {
    case cBOXKIND::Rectangle: return OBJ_RECTANGLE;
    case cBOXKIND::Line: return OBJ_LINE;
    case cBOXKIND::Image: return OBJ_BITMAP;
    case cBOXKIND::Text: break;
    }
    return OBJ_TEXT;
}

platform::TRect AsRect(const cDRAWRECT& r)
{
    return platform::TRect{r.left, r.top, r.right, r.bottom};
}

} // namespace

bool cGDIVIEW::IsSelected(int index) const
{
    return std::find(Selected.begin(), Selected.end(), index) != Selected.end();
}

// Keeps the order of selection. Indexes outside Boxes are skipped, so the result can be shorter
// than Selected.
std::vector<std::int32_t> cGDIVIEW::SelectedIds() const
{
    std::vector<std::int32_t> ids;
    for (int i : Selected)
        if (i >= 0 && i < static_cast<int>(Boxes.size()))
            ids.push_back(Boxes[static_cast<std::size_t>(i)].ObjectId);
    return ids;
}

// An inch has 254 tenths of a millimetre. At zoom 100, 10 pixels are 25.4 and give 25, while 25
// pixels are 63.5 and give 64; floor makes negative halves go up too, so -25 gives -63.
int cGDIVIEW::Tenths(int pixels) const
{
    return static_cast<int>(std::floor(pixels * 254.0 / Zoom + 0.5));
}

// The whole box is stored first, then the parts that did not change are put back from a copy taken
// before. Without that they would drift: an Out_X of 100 at zoom 100 sits at pixel 39, which
// converts back to 99.
void cGDIVIEW::Store(const cDRAW& box, bool x, bool y, bool width, bool height)
{
    cOBJECT* o = editor_.Page.FindById(box.ObjectId);
    if (!o)
        return;
    const auto before = o->Properties;
    StoreBoxOfObject(editor_.Page, box.ObjectId, AsRect(box.Rect), Zoom);
    const std::pair<const char*, bool> parts[] = {
        {"Out_X", x}, {"Out_Y", y}, {"Out_Width", width}, {"Out_Height", height}};
    for (const auto& [name, changed] : parts) {
        if (changed)
            continue;
        const auto old = before.find(name);
        // A property that was absent before is removed again, so storing one part does not
        // introduce values for the others.
        if (old == before.end())
            o->Properties.erase(name);
        else
            o->Properties[name] = old->second;
    }
    editor_.ListStale = true;
}

// Works in a fixed order: straighten the selected boxes, find what lies under the point, then
// change the selection by modifier, with ctrl taking precedence over shift. The result tells the
// caller which other windows to bring in line.
cGDIPRESS cGDIVIEW::Press(int x, int y, bool ctrl, bool shift)
{
    cGDIPRESS result;
    HitBoxes.clear();
    for (int i : Selected) {
        if (i < 0 || i >= static_cast<int>(Boxes.size()))
            continue;
        // A resize may have pulled the right edge past the left or the bottom past the top. Such a
        // box, say left 50 and right 30, becomes 30 to 50 and is stored, before the hit test looks
        // at it.
        cDRAWRECT& r = Boxes[static_cast<std::size_t>(i)].Rect;
        bool swapped = false;
        if (r.right < r.left) {
            std::swap(r.left, r.right);
            swapped = true;
        }
        if (r.bottom < r.top) {
            std::swap(r.top, r.bottom);
            swapped = true;
        }
        if (swapped)
            Store(Boxes[static_cast<std::size_t>(i)], true, true, true, true);
    }
    FindBoxesAtPoint(HitBoxes, Boxes, x, y, 0);
    // The press point stays fixed as the anchor of a band; the last point moves on with each drag
    // step.
    PressX = LastX = x;
    PressY = LastY = y;
    Dragging = false;
    Band = false;
    if (!HitBoxes.empty())
        result.RowId = Boxes[static_cast<std::size_t>(HitBoxes.front())].ObjectId;

    if (ctrl) {
        if (HitBoxes.empty()) {
            // Ctrl on bare paper first drops an existing selection. An object is created there
            // only when nothing was selected.
            if (!Selected.empty()) {
                Selected.clear();
            } else {
                // A box of 15 x 20 pixels around the pointer: a press at 100, 100 gives 93 to 108
                // across and 90 to 110 down.
                const platform::TRect box{x - 7, y - 10, x - 7 + 15, y - 10 + 20};
                result.Created = AddObjectAtBox(editor_.Page, box, Zoom, KindOfBoxes(BoxKind));
                // The new box is appended by hand so that it can be selected and dragged before
                // the next collecting draw supplies its real one.
                cDRAW made(result.Created);
                made.Rect = {box.left, box.top, box.right, box.bottom};
                Boxes.push_back(made);
                Selected.push_back(static_cast<int>(Boxes.size()) - 1);
                result.Locate = result.Created;
                Dragging = true;
            }
        } else if (std::any_of(HitBoxes.begin(), HitBoxes.end(), [&](int h) { return !IsSelected(h); })) {
            // If at least one box under the point is unselected, the missing ones are added;
            // removal happens only when all of them were selected already.
            for (int h : HitBoxes)
                if (!IsSelected(h))
                    Selected.push_back(h);
        } else {
            for (int h : HitBoxes)
                Selected.erase(std::remove(Selected.begin(), Selected.end(), h), Selected.end());
        }
    } else if (shift) {
        Selected.clear();
        Band = true;
        BandRect = {x, y, x, y};
    } else if (Selected.empty()) {
        if (!HitBoxes.empty()) {
            Selected = HitBoxes;
            Dragging = true;
            result.Locate = result.RowId;
        }
    } else if (std::all_of(HitBoxes.begin(), HitBoxes.end(), [&](int h) { return IsSelected(h); })) {
        Dragging = true;
    } else {
        Selected = HitBoxes;
        Dragging = true;
        result.Locate = result.RowId;
    }
    return result;
}

// Steps are measured from the last handled position, so each call adds just the new movement. Alt
// resizes, shift stretches the band, and no modifier moves; other combinations change nothing and
// return false.
bool cGDIVIEW::MoveTo(int x, int y, bool alt, bool shift)
{
    const int dx = x - LastX, dy = y - LastY;
    if (alt && Dragging) {
        for (int i : Selected) {
            if (i < 0 || i >= static_cast<int>(Boxes.size()))
                continue;
            cDRAW& box = Boxes[static_cast<std::size_t>(i)];
            // A vertical line has no width to change and a horizontal one no height, whatever the
            // locks say.
            const std::uint8_t line = LineKindOf(editor_.Page, box.ObjectId);
            const bool width = !(Locks & LOCK_WIDTH) && line != OBJ_VERTLINE;
            const bool height = !(Locks & LOCK_HEIGHT) && line != OBJ_HORZLINE;
            if (width)
                box.Rect.right += dx;
            if (height)
                box.Rect.bottom += dy;
            // Left and top stay put during a resize, so their stored values are kept.
            Store(box, false, false, width, height);
        }
        LastX = x;
        LastY = y;
        return true;
    }
    if (shift && Band) {
        // The selection is rebuilt from the whole band at each step, so boxes drop out again when
        // the band shrinks.
        BandRect = {PressX, PressY, x, y};
        Selected.clear();
        FindBoxesInRect(Selected, Boxes, BandRect);
        return true;
    }
    // With both move locks set there is nothing to move and no redraw is asked for. One lock is
    // not enough to stop it: Locks = 5 (LOCK_HORZ and LOCK_WIDTH) masks to 1, not 3, and the boxes
    // still move vertically.
    if (!shift && !alt && Dragging && (Locks & (LOCK_HORZ | LOCK_VERT)) != (LOCK_HORZ | LOCK_VERT)) {
        for (int i : Selected) {
            if (i < 0 || i >= static_cast<int>(Boxes.size()))
                continue;
            cDRAWRECT& r = Boxes[static_cast<std::size_t>(i)].Rect;
            if (!(Locks & LOCK_HORZ)) {
                r.left += dx;
                r.right += dx;
            }
            if (!(Locks & LOCK_VERT)) {
                r.top += dy;
                r.bottom += dy;
            }
            Store(Boxes[static_cast<std::size_t>(i)], !(Locks & LOCK_HORZ), !(Locks & LOCK_VERT), false, false);
        }
        LastX = x;
        LastY = y;
        return true;
    }
    return false;
}

// Moves only mark the editor's list as stale; asking for the refresh here spares the list a
// rebuild at each mouse step.
bool cGDIVIEW::Release()
{
    bool refresh = false;
    if (Dragging) {
        Dragging = false;
        refresh = editor_.ListStale;
    }
    Band = false;
    return refresh;
}

// HitBoxes itself is left alone, so the same number can switch its box on and off repeatedly.
void cGDIVIEW::ToggleHit(int k)
{
    if (k < 0 || k >= static_cast<int>(HitBoxes.size()))
        return;
    const int index = HitBoxes[static_cast<std::size_t>(k)];
    if (IsSelected(index))
        Selected.erase(std::remove(Selected.begin(), Selected.end(), index), Selected.end());
    else
        Selected.push_back(index);
}

// The ids are collected before the index lists are emptied. Boxes still contains the deleted
// objects afterwards, so the caller has to collect anew before the next press.
int cGDIVIEW::DeleteSelected()
{
    const std::vector<std::int32_t> ids = SelectedIds();
    for (std::int32_t id : ids)
        editor_.Page.DeleteById(id);
    Selected.clear();
    HitBoxes.clear();
    Dragging = false;
    Band = false;
    return static_cast<int>(ids.size());
}

// Looks up each id in the new Boxes and keeps the given order. If an object has several boxes the
// first one represents it.
void cGDIVIEW::KeepSelection(const std::vector<std::int32_t>& ids)
{
    Selected.clear();
    for (std::int32_t id : ids)
        for (std::size_t i = 0; i < Boxes.size(); ++i)
            if (Boxes[i].ObjectId == id) {
                Selected.push_back(static_cast<int>(i));
                break;
            }
    HitBoxes.clear();
}
