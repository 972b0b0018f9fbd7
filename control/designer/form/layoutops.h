// The layout operations by which the drawn view and the raw text view make
// and change form objects: from rectangles drawn in pixels and from text
// positions on the page's character grid.
#pragma once

#include "control/designer/form/formedit.h"
#include "platform/gfx/dc.h"
#include "support/forms/docpages.h"

// 5 for a HorzLine, 6 for a VertLine, 7 for any other object or none.
std::uint8_t LineKindOf(const cXMLPAGEDATA& page, std::int32_t id);

// The object's geometry from a rectangle drawn at z pixels per inch (lines
// from the 10-pixel band their drawing reports around them).
void StoreBoxOfObject(cXMLPAGEDATA& page, std::int32_t id, const platform::TRect& box, double z);
// A new object of the kind placed at the rectangle; a Text gets "More
// text", every kind Width "1". Its Id.
std::int32_t AddObjectAtBox(cXMLPAGEDATA& page, const platform::TRect& box, double z, std::uint8_t kind);

// A Source field's text position (0-based line and column, width in
// characters; -1 leaves that part alone); unless keep_geometry the page
// geometry follows the grid.
void SetObjectCell(cXMLPAGEDATA& page, const PageTransform& grid, std::int32_t id, int line, bool keep_geometry,
                   int width, int column);
// A new Source field at a text position, with the template's properties
// when one is given. Its Id.
std::int32_t AddSourceAtCell(cXMLPAGEDATA& page, const PageTransform& grid, int line, int column,
                             const cOBJECT* template_object, int width);
// A copy one text line lower (Line + 1, Out_Y + height) or higher (only
// for a Line above 0). The copy's Id, or -1.
std::int32_t DuplicateObjectDown(cXMLPAGEDATA& page, std::int32_t id, int height);
std::int32_t DuplicateObjectUp(cXMLPAGEDATA& page, std::int32_t id, int height);
// Splits a Source field in two at a 1-based column inside it; the new
// field's Id, or -1 when the column is not inside the field.
std::int32_t SplitObjectAtColumn(cXMLPAGEDATA& page, std::int32_t id, int column);
// Replaces every Source field by one per word (at blanks and carriage
// returns) of the page's lines.
void AutoParseFields(cXMLPAGEDATA& page, const PageTransform& grid, const TDocPage& lines);

// "Reposition": the grid changed from before to after; every object keeps
// its place in characters and lines (Out_X and Out_Width follow the cpi and
// left margin, Out_Y and Out_Height the lpi and top margin). Properties an
// object does not have stay absent.
void RepositionObjects(cXMLPAGEDATA& page, const PageTransform& before, const PageTransform& after);
