// The objects of a print action's XML form drawn on one page of a
// composed document: the fields cut from the document's lines, fixed texts
// with the page number and page count put in, pictures, rectangles and
// lines; and the pieces of barcode data that the fields carry.
//
// Positions are the objects' own (tenths of a millimetre, converted by the
// page's drawing context); the form's character grid plays no part here.
#pragma once

#include "support/forms/docpages.h"
#include "support/forms/fieldlist.h"
#include "support/forms/printdc.h"
#include "support/forms/xmlpage.h"

#include <functional>
#include <string>

// What the form objects of one page are drawn with.
struct cFORMPAGE {
    const cXMLPAGEDATA* Form = nullptr;
    // The form file: pictures named without a folder are taken from its
    // folder.
    std::string FormFile;
    // The document's lines on this page (none past the document's pages).
    const TDocPage* Lines = nullptr;
    int PageNumber = 1; // from 1
    int PageCount = 1;
    // Clear-text printing: the document's own lines are the page, so the
    // form draws nothing, but its fields still give barcode data.
    bool RawMode = false;
    // When set, told the box (device pixels) of every object drawn: the
    // form designer's drawn view selects objects by these boxes.
    std::function<void(const cOBJECT& object, const cDRAW& box)> Drawn;
};

// Every "<pageno>" of text (in any letter case) becomes the page number,
// then every "<ofpages>" the page count.
std::string ReplacePageNumbers(const std::string& text, int page_number, int page_count);

// Visits the form's objects in Sequence order, skipping objects without
// properties, and draws each by its kind (unless in raw mode):
// - Source: the field area that Line, Col and Width select on the page's
//   lines, passed through the object's Regex_Filter (a change is logged as
//   "Converted '<old>' into: <new>"), drawn as a text box; no field area,
//   nothing drawn or collected;
// - Text: its Text with the page numbers put in;
// - Bitmap, Rectangle, Line, HorzLine, VertLine: drawn; other kinds: nothing.
// Source and Text objects that yield a text add their barcode piece to
// barcode_data (CollectBarcodeData), in raw mode too (a Text object then
// with its Text as it stands).
void DrawFormObjects(cPRINTDC& page, const cFORMPAGE& what, TBarcodePieces& barcode_data);
