// The page the drawn view ("GDI result") shows: the form's objects filled
// from the sample page, drawn by the processor's own form drawing at Zoom
// pixels per inch, so the view shows exactly what prints.
#pragma once

#include "platform/gfx/dc.h"
#include "support/decode/pcl.h"
#include "support/forms/docpages.h"
#include "support/forms/drawarea.h"
#include "support/forms/xmlpage.h"

#include <memory>
#include <string>
#include <vector>

// Which objects' boxes the view collects for selection.
enum class cBOXKIND { Text, Rectangle, Line, Image };
bool BoxKindHolds(cBOXKIND boxes, std::uint8_t kind);

struct cGDIPAGE {
    const cXMLPAGEDATA* Form = nullptr;
    std::string FormFile;  // pictures without a folder are taken from its folder
    std::string FormFont;  // the print action's font text
    const TDocPage* Lines = nullptr; // the sample page; none on blank paper
    // A PCL sample's tokens, whose page PclPage is drawn under the form.
    const std::vector<cPCLCOMMAND>* Pcl = nullptr;
    int PclPage = 0;
    bool OpaqueText = false;
    bool Landscape = false;
    int Zoom = 100;        // pixels per inch
    cBOXKIND BoxKind = cBOXKIND::Text;
    bool ShowBoxes = false;
    std::vector<int> Selected; // indexes into the boxes, highlighted
    std::vector<int> Hits;     // of those, the ones under the last press
    // The data barcode's Code 39 placements shown as their text (what the
    // barcode will hold), when Barcodes is set.
    bool Barcodes = false;
    std::string Barcode39, Barcode239;
};

// A4 at the zoom (827 x 1169 pixels at 100), swapped for landscape.
int PageWidthPx(int zoom, bool landscape);
int PageHeightPx(int zoom, bool landscape);

// Draws the page on an open page of dc (whose resolution is the zoom):
// white, the page edges, the objects in Sequence order, then the boxes
// outlined (when shown) and the selected ones highlighted. With collect the
// boxes are rebuilt with those of the chosen kind first.
void DrawGdiPage(platform::TDeviceContext& dc, const cGDIPAGE& page, std::vector<cDRAW>& boxes, bool collect);

// The view's picture: 1.3 times the page size, drawn as above.
std::unique_ptr<platform::TRasterDC> RenderGdiPage(const cGDIPAGE& page, std::vector<cDRAW>& boxes, bool collect);
