// Drawing instructions for pages of an existing PDF and the operation that
// draws a list of them.
#pragma once

#include "platform/pdf/pdf.h"

#include <string>
#include <vector>

// One drawing instruction placed on one page.
class cPDFTEXT {
public:
    int Type = 0;    // 0 text, 1 box or line, 2 QR code, 3 image, 4 barcode
    int Kind = 0;    // Type 1: 0 filled box, 1 outlined box, 2 line; Type 4: symbology
    int Page = 0;    // from 1; 0 skipped; negative: the last page
    int Options = 0; // Type 4: barcode options
    double X = 0, Y = 0; // points from the top left corner, y downwards
    double Width = 0, Height = 0;
    double Angle = 0; // degrees
    int FontSize = 0;
    int Color = 0; // filled box: 0x00BBGGRR, -1 white
    std::u16string Font; // empty: standard font 4; "0".."99": that standard font; else a TrueType name
    std::u16string Text; // text, QR content, image file or barcode data
};

// The drawing order: by page (page -1 first), then type, then Y, then X.
bool operator<(const cPDFTEXT& a, const cPDFTEXT& b);

// Loads file into lib and draws the records on its pages (sorting them in
// place); first enlarges pages too short for the drawings when asked, and
// finally strikes every page through when asked. The caller saves with
// lib.SaveToFile. False when the file does not load, a page cannot be
// enlarged or the origin cannot be set.
bool DrawOnPdfPages(platform::PdfLibrary* lib, const std::u16string& file, std::vector<cPDFTEXT>& list,
                    bool enlarge_pages, bool strike_pages, int& page_count);
