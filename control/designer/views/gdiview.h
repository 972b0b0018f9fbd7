// The drawn view's state without its window: the boxes of the last drawing,
// the selection and the boxes under the last press, the locks, and what the
// mouse does to the selected objects' geometry (moves and resizes in
// pixels, stored in tenths of a millimetre at once).
#pragma once

#include "control/designer/form/xmleditor.h"
#include "control/designer/views/gdipage.h"

#include <cstdint>
#include <vector>

enum : unsigned {
    LOCK_HORZ = 1,   // horizontal move
    LOCK_VERT = 2,   // vertical move
    LOCK_WIDTH = 4,
    LOCK_HEIGHT = 8,
    LOCK_ALL = 15,
};

// What a press asks of the windows around the view.
struct cGDIPRESS {
    std::int32_t RowId = -1;   // the editor selects this object's row
    std::int32_t Locate = -1;  // the raw text view locates this object
    std::int32_t Created = -1; // an object was made (list refresh, redraw)
};

class cGDIVIEW {
public:
    explicit cGDIVIEW(cXMLFORMEDITOR& editor) : editor_(editor) {}

    int Zoom = 100;
    cBOXKIND BoxKind = cBOXKIND::Text;
    unsigned Locks = 0;
    std::vector<cDRAW> Boxes;
    std::vector<int> Selected; // indexes into Boxes, in the order selected
    std::vector<int> HitBoxes; // indexes into Boxes under the last press
    bool Dragging = false;
    bool Band = false;
    cDRAWRECT BandRect;
    int PressX = 0, PressY = 0, LastX = 0, LastY = 0;

    cGDIPRESS Press(int x, int y, bool ctrl, bool shift);
    // True when the picture must be drawn again.
    bool MoveTo(int x, int y, bool alt, bool shift);
    // True when the editor's list must be refreshed.
    bool Release();
    // A hit button: the k-th box under the press in or out of the selection.
    void ToggleHit(int k);
    // Delete: the selected objects removed; their count.
    int DeleteSelected();
    // After a drawing that collected the boxes anew: the selection follows
    // its objects (an object drawn no more drops out).
    void KeepSelection(const std::vector<std::int32_t>& ids);
    std::vector<std::int32_t> SelectedIds() const;
    // Pixels as tenths of a millimetre at the zoom, halves up.
    int Tenths(int pixels) const;

private:
    // Stores the parts of the box that moved or changed size; the others
    // keep their values (a pixel round trip would shift them).
    void Store(const cDRAW& box, bool x, bool y, bool width, bool height);
    bool IsSelected(int index) const;

    cXMLFORMEDITOR& editor_;
};
