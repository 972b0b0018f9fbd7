// Commands on a group of form objects: values applied to all of them, their
// edges or sizes lined up, and rows of fields spread evenly over a height.
#pragma once

#include "control/designer/form/formedit.h"

#include <optional>

// The values the group dialog ("Apply values to group of fields") applies:
// each one that is set (its box ticked).
struct cGROUPVALUES {
    std::optional<std::string> Line, Col, Width, Out_X, Out_Y, Out_Width, Out_Height; // as typed
    std::optional<std::string> Out_Align;  // "Left" or "Right"
    std::optional<std::string> Font;       // font text
    std::optional<std::string> FontColor;  // decimal colour number
    std::optional<std::string> BackColor;  // decimal colour number
    std::optional<std::string> Out_Cpi;    // as typed
    std::optional<std::string> Text;       // "Extra text"
    std::optional<int> BarSequence;        // the first number
    std::optional<std::string> BarAfter;
    std::optional<bool> UseRectangle;      // "Use rectangle": Yes / No
};

// Stores the set values on the object with the Id; k is its place among the
// objects the dialog is applied to (BarSequence counts on from the typed
// number). form_font stands in for an object without Font for FontColor.
void ApplyToObject(cXMLPAGEDATA& page, const cGROUPVALUES& values, std::int32_t id, int k,
                   const std::string& form_font);

enum class cALIGNKIND { Left, Right, Top, Bottom, Width, Height };
enum class cALIGNMETHOD { FirstSelected, Min, Max, Average };
// Lines up the selected objects (selection order); fewer than two, or
// objects that are gone, change nothing. False when nothing changed.
bool AlignObjects(cXMLPAGEDATA& page, const cIDLIST& selected, cALIGNKIND kind, cALIGNMETHOD method);

// The rows of the selection for "Arrange": an object joins the first row
// whose first member's Out_Y lies within half that member's Out_Height of
// its own Out_Y, else it starts a row. Rows come upper first.
struct cARRANGEROWS {
    std::vector<cIDLIST> Rows;
    int Top = 0;    // smallest Out_Y
    int Bottom = 0; // largest Out_Y + Out_Height
    int TotalHeight() const { return Bottom - Top; }
};
cARRANGEROWS ArrangeRows(const cXMLPAGEDATA& page, const cIDLIST& selected);
// Each row k gets Out_Y = Top + k x height and Out_Height = height; false,
// nothing changed, for a height not above 0 or a single row.
bool ArrangeObjects(cXMLPAGEDATA& page, const cARRANGEROWS& rows, int each_height);
// The dialog's "Each field height" from a total (halves up) and back.
int EachFieldHeight(int total, int fields);
