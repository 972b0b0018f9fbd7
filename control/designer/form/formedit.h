// The editing operations of the XML form editor on its page: the list of
// objects a form is made of, edited as plain data so that the editor's
// window, the drawn view and the raw text view change it the same way.
#pragma once

#include "support/forms/xmlpage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using cIDLIST = std::vector<std::int32_t>;

// The object dialog's lines: the kind name, then "name=value" per property
// in byte order of the names.
std::vector<std::string> ObjectDataLines(const cOBJECT& object);
// Takes the dialog's lines back: the first line gives the kind, every other
// line with a "=" a property (the name before the first "="); properties
// the lines do not name stay as they were. Nothing without lines.
void ApplyObjectData(cOBJECT& object, const std::vector<std::string>& lines);

// "Add entry": a Text object without properties after the others; its Id.
std::int32_t AddTextObject(cXMLPAGEDATA& page);
// "Remove": deletes the objects with these Ids.
void RemoveObjects(cXMLPAGEDATA& page, const cIDLIST& ids);
// "Copy another row(s)": for each object (list order) and k = 1 .. repeat,
// a copy after the others; a Source copy with advance_source gets Line + k,
// any other copy Out_Y + k x distance.
void CopyObjects(cXMLPAGEDATA& page, const cIDLIST& ids, int repeat, int distance, bool advance_source);
// "Copy another XML file": for each ticked box (Source, Text, Bitmap,
// Rectangle, Line, VertLine, HorzLine) the page's objects of that kind are
// replaced by copies of the other form's. False, page unchanged, with the
// message in error when the path is empty or names no file.
bool CopyKindsFromForm(cXMLPAGEDATA& page, const std::string& path, const std::array<bool, 7>& boxes,
                       std::string& error);

// "Move top", "Move up", "Move down", "Move bottom" on the selected objects:
// they change the drawing and file order (Sequence), not the list order.
enum class cMOVE { Top, Up, Down, Bottom };
// False, page unchanged, with "No records selected!" or "<Id> not found".
bool MoveObjects(cXMLPAGEDATA& page, const cIDLIST& selected, cMOVE move, std::string& error);

// The list order by a column: "Object" (kind, then Sequence), "Id",
// "Sequence", or a property (numbers as numbers when both are digits only,
// else text without regard to case, then Sequence). Ids and Sequences stay.
bool CompareObjectsAsc(const cOBJECT& a, const cOBJECT& b, const std::string& column);
void SortObjects(cXMLPAGEDATA& page, const std::string& column, bool ascending);

// "New geometry": every object is moved right by dx and down by dy (tenths
// of a millimetre) after its position was scaled by factor; sizes are
// scaled too (a HorzLine only its width, a VertLine only its height).
void MoveAndResize(cXMLPAGEDATA& page, double factor, int dx, int dy);

// One property of the object with the Id. "FontColor" becomes the colour
// field of the object's Font (of form_font when it has none).
void SetObjectValue(cXMLPAGEDATA& page, std::int32_t id, const std::string& name, const std::string& value,
                    const std::string& form_font);

// "Find next": the first list row after (down) or before (up) the row
// first_selected, or from row 0 when it is -1, whose object has a property
// value holding text without regard to case; -1 when none has.
int FindObjectRow(const cXMLPAGEDATA& page, const std::string& text, int first_selected, bool down);

// The geometry of a text position on the page's character grid: 0-based
// line and column and a length in characters, in tenths of a millimetre.
struct cCELLGEOMETRY {
    int X = 0, Y = 0, Width = 0, Height = 0;
};
cCELLGEOMETRY TextCellGeometry(const PageTransform& transform, int line, int column, int length);
