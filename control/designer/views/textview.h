// The raw text view's state without its window: the sample page on a
// character grid, the boxes of the form's text fields over it, the
// selection, and what the mouse and the keys do to the fields. Every change
// goes into the editor's page at once (through the layout operations), so
// the editor's list and the drawn view show it too.
#pragma once

#include "control/designer/form/xmleditor.h"
#include "support/forms/docpages.h"
#include "support/forms/drawarea.h"

#include <cstdint>
#include <string>
#include <vector>

// The page size the view draws its edges at: at least 80 columns and 66
// lines, more when the page's text needs them.
int TextPageColumns(const TDocPage* lines);
int TextPageRows(const TDocPage* lines);

enum class cCELLALIGN { Left = 0, Right = 1, Top = 2, Bottom = 3, Width = 4 };

// What a mouse press asks of the windows around the view.
struct cTEXTPRESS {
    std::int32_t RowId = -1;     // the editor selects this object's row
    std::int32_t GdiSelect = -1; // the drawn view selects this object
    std::int32_t Created = -1;   // a field was created (list refresh, redraw)
};

class cTEXTVIEW {
public:
    explicit cTEXTVIEW(cXMLFORMEDITOR& editor) : editor_(editor) {}

    // Cell size in pixels (the letter "a" of the view font).
    int CellWidth = 8;
    int CellHeight = 16;
    int Tolerance = 0;         // 0, 1, 2, 3 or 5 pixels
    bool GdiLock = false;      // moves change Line and Col only
    int PageIndex = 0;
    int PageCount = 0;
    const TDocPage* Lines = nullptr; // the page shown; none on blank paper

    std::vector<cDRAW> Boxes;  // Source and Text objects with a cell, Sequence order
    std::vector<int> Selected; // indexes into Boxes, in the order selected

    bool Dragging = false;
    bool AreaBand = false;
    bool SplitBand = false;
    bool SplitLineShown = false;
    cDRAWRECT Band;            // the area or split band (press point to mouse)
    cDRAWRECT SplitLine;       // 1 pixel wide at a column's left edge
    int PressX = 0, PressY = 0;

    // Boxes from the editor's page; the selection is cleared.
    void RebuildBoxes();
    // Clears dragging, both bands and the selection, then selects the first
    // box of the object. False when it has none.
    bool LocateObjectById(std::int32_t id);
    void ClearGestures();

    // The mouse on the picture (pixels).
    cTEXTPRESS Press(int x, int y, bool left, bool ctrl, bool shift);
    // True when a field changed (the editor's list is then stale).
    bool MoveTo(int x, int y, bool left, bool right, bool alt, bool shift);
    // True when the editor's list must be refreshed.
    bool Release();

    // "Align": the other selected fields lined up with the first selected.
    bool AlignToFirstCell(cCELLALIGN how);
    // "Split": every selected field split at the split line's column.
    int SplitSelected();
    // Delete: the selected objects removed from the page; their count.
    int DeleteSelected();
    // D and Shift+D: copies one line down or up; "follow above values"
    // copies at the next or previous line with the grid's geometry, else
    // each copy moves by the largest Out_Height of the selected fields. The
    // selection becomes the copies; their Ids.
    std::vector<std::int32_t> DuplicateSelected(bool up, bool follow_above);
    // B: the n-th selected field gets BarSequence first + n and BarAfter
    // the supplement without surrounding blanks.
    void SetBarSequence(int first, const std::string& supplement);
    // The largest BarSequence of all objects (0 when none has one).
    int MaxBarSequence() const;
    // The Ids of the selected objects, in selection order.
    std::vector<std::int32_t> SelectedIds() const;
    // The first selected box under the point, from 1, or 0.
    int SelectionPlaceAt(int x, int y) const;

private:
    cDRAW BoxOf(const cOBJECT& o) const;
    void PlaceBoxes();
    void SetCell(std::int32_t id, int line, int width, int column);

    cXMLFORMEDITOR& editor_;
};
