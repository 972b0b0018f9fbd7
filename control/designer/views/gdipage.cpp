/*
 * Paints one form page in layers and, on request, records where the objects landed. The order
 * matters: white paper and page edges first, then PCL pieces, the form's objects, the barcode
 * texts built from data those objects gathered, and at last the outlines. The boxes vector is
 * shared with the caller: collecting refills it, while a plain drawing reads it, so selection
 * indexes stay valid between two collections. RenderGdiPage wraps this with a raster surface of
 * its own.
 */
#include "control/designer/views/gdipage.h"

#include "control/designer/views/pclpreview.h"
#include "processor/compose/barcodedata.h"
#include "processor/compose/formobjects.h"
#include "processor/compose/pagefont.h"
#include "support/forms/fieldlist.h"
#include "support/forms/printdc.h"
#include "support/text/strutil.h"
#include "support/settings/records.h"

#include <algorithm>

namespace {

constexpr platform::TColor kSilver = 0xC0C0C0;
constexpr platform::TColor kHighlight = 0x0000FF; // red
constexpr platform::TColor kHitHighlight = 0xFF00FF; // fuchsia

// The hollow brush leaves what lies inside the box visible, and the former pen and brush are put
// back for later drawing. By GDI convention a rectangle excludes its right and bottom edge, so the
// added 1 puts the line of a box with right = 20 on x = 20.
void Outline(platform::TDeviceContext& dc, const cDRAWRECT& r, platform::TColor color)
{
    const platform::TPen old_pen = dc.SelectPen(platform::TPen{platform::PS_SOLID, 1, color});
    const platform::TBrush old_brush = dc.SelectBrush(platform::TBrush{platform::BS_HOLLOW, platform::clWhite});
    dc.Rectangle(r.left, r.top, r.right + 1, r.bottom + 1);
    dc.SelectPen(old_pen);
    dc.SelectBrush(old_brush);
}

} // namespace

bool BoxKindHolds(cBOXKIND boxes, std::uint8_t kind)
{
    switch (boxes) {
    case cBOXKIND::Text: return kind == OBJ_SOURCE || kind == OBJ_TEXT;
    case cBOXKIND::Rectangle: return kind == OBJ_RECTANGLE;
    case cBOXKIND::Line: return kind == OBJ_LINE || kind == OBJ_HORZLINE || kind == OBJ_VERTLINE;
    case cBOXKIND::Image: return kind == OBJ_BITMAP;
    }
    return false;
}

// Integer division drops the fraction: at zoom 125 a portrait page is 827 * 125 / 100 = 1033
// pixels wide and 1461 high.
int PageWidthPx(int zoom, bool landscape)
{
    return landscape ? 1169 * zoom / 100 : 827 * zoom / 100;
}

int PageHeightPx(int zoom, bool landscape)
{
    return PageWidthPx(zoom, !landscape);
}

void DrawGdiPage(platform::TDeviceContext& dc, const cGDIPAGE& page, std::vector<cDRAW>& boxes, bool collect)
{
    const int width = PageWidthPx(page.Zoom, page.Landscape);
    const int height = PageHeightPx(page.Zoom, page.Landscape);
    const platform::TPageSetup& setup = dc.PageSetup();

    // Whitens the whole surface, which may be larger than the page; the silver lines then show
    // where the page ends.
    dc.FillRect(platform::TRect{0, 0, setup.PaperWidth, setup.PaperHeight},
                platform::TBrush{platform::BS_SOLID, platform::clWhite});
    const platform::TPen old_pen = dc.SelectPen(platform::TPen{platform::PS_SOLID, 1, kSilver});
    dc.MoveTo(width, 0);
    dc.LineTo(width, setup.PaperHeight);
    dc.MoveTo(0, height);
    dc.LineTo(setup.PaperWidth, height);
    dc.SelectPen(old_pen);

    dc.SetBkMode(page.OpaqueText ? platform::OPAQUE : platform::TRANSPARENT);
    platform::LOGFONT font;
    if (MakePageFont(page.FormFont, page.Zoom, font))
        dc.SelectFont(font);

    cPRINTDC printdc(&dc);
    printdc.ResX = printdc.ResY = page.Zoom;
    printdc.SetTextAlign(platform::TA_LEFT);
    // Without collect the old boxes must survive, as the outlines below and the indexes in
    // page.Selected refer to them.
    if (collect)
        boxes.clear();
    cFORMPAGE what;
    what.Form = page.Form;
    what.FormFile = page.FormFile;
    what.Lines = page.Lines;
    // Keeps a box when its object is of the chosen kind. Its place in the vector is the index by
    // which the selection later knows it.
    what.Drawn = [&](const cOBJECT& object, const cDRAW& box) {
        if (collect && BoxKindHolds(page.BoxKind, object.Kind))
            boxes.push_back(box);
    };
    // Drawn before the form, so that the form's objects lie on top of the sample.
    if (page.Pcl)
        DrawPclPieces(printdc, PclPagePieces(*page.Pcl, page.PclPage, page.FormFont));
    TBarcodePieces barcode_data;
    if (page.Form)
        DrawFormObjects(printdc, what, barcode_data);
    // barcode_data is filled while the form's objects are drawn, so this has to follow them. With
    // no form or no data gathered, no barcode text appears.
    if (page.Barcodes && !barcode_data.empty()) {
        const std::string data = BarcodeDataText(barcode_data);
        for (const std::string* placement : {&page.Barcode39, &page.Barcode239}) {
            const cBAR39INFO info(*placement);
            if (!info.Enabled)
                continue;
            // A temporary text object carries the placement. It goes straight to printdc and not
            // through the Drawn callback, so it gets no box and cannot be selected.
            cLOCALOBJ text(OBJ_TEXT);
            text.SetValue("Out_X", std::to_string(info.X));
            text.SetValue("Out_Y", std::to_string(info.Y));
            text.SetValue("Out_Width", "10");
            text.SetValue("Out_Height", "10");
            text.SetValue("HorzDeviation", FixedText(info.Deviation));
            text.SetValue("Font", info.Font);
            text.SetValue("NoRect", "1");
            printdc.DrawTextBox(text, info.Prepend + data + info.Append);
        }
    }

    const std::vector<cDRAW>& collected = boxes;
    if (page.ShowBoxes)
        for (const cDRAW& box : collected)
            Outline(dc, box.Rect, platform::clBlue);
    // Comes after the blue outlines so that the highlight covers them. Indexes outside the current
    // boxes are passed over, since a selection can be older than the last collection.
    for (int index : page.Selected)
        if (index >= 0 && index < static_cast<int>(collected.size())) {
            const bool hit = std::find(page.Hits.begin(), page.Hits.end(), index) != page.Hits.end();
            Outline(dc, collected[static_cast<std::size_t>(index)].Rect, hit ? kHitHighlight : kHighlight);
        }
}

// The surface exceeds the page by 30 percent, which leaves room for objects beyond its edges. At
// zoom 100 in portrait it measures 1075 x 1519 pixels, both rounded down.
std::unique_ptr<platform::TRasterDC> RenderGdiPage(const cGDIPAGE& page, std::vector<cDRAW>& boxes, bool collect)
{
    platform::TPageSetup setup;
    setup.ResX = setup.ResY = page.Zoom;
    setup.PaperWidth = PageWidthPx(page.Zoom, page.Landscape) * 13 / 10;
    setup.PaperHeight = PageHeightPx(page.Zoom, page.Landscape) * 13 / 10;
    auto dc = std::make_unique<platform::TRasterDC>(setup);
    DrawGdiPage(*dc, page, boxes, collect);
    return dc;
}
