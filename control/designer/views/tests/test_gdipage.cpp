/*
 * Checks the drawn form page in two ways: by the boxes and pixels it yields for a chosen box kind
 * and zoom, and by comparing its text with what the processor composes. One sample form and two
 * text lines feed both. The comparison writes each drawing to its own PDF, reads the words back
 * and matches them by order, text and position.
 */
#include "control/designer/views/gdipage.h"

#include "platform/base/text.h"
#include "platform/tests/scratch.h"
#include "processor/compose/barcodedata.h"
#include "processor/compose/formobjects.h"
#include "processor/compose/pagefont.h"
#include "support/forms/tests/pdfwords.h"
#include "support/forms/printdc.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::G;

namespace {

// A form over a sample page: two fields cut from the text, a fixed text
// with the page number, a rectangle and a line.
cXMLPAGEDATA SampleForm()
{
    // Objects get Ids 1 to 5 in the order they are added, and the tests below expect those
    // numbers, so a new object belongs at the end. The Out_ values are tenths of a millimetre.
    cXMLPAGEDATA form;
    form.AddObject(OBJ_SOURCE)->Properties = {{"Line", "1"}, {"Col", "1"}, {"Width", "9"}, {"Out_X", "200"},
                                              {"Out_Y", "300"}, {"Out_Width", "600"}, {"Out_Height", "60"}};
    form.AddObject(OBJ_SOURCE)->Properties = {{"Line", "2"}, {"Col", "10"}, {"Width", "6"}, {"Out_X", "900"},
                                              {"Out_Y", "500"}, {"Out_Width", "400"}, {"Out_Height", "60"},
                                              {"Font", "161;0;Arial;12;1;0;0;0;"}};
    form.AddObject(OBJ_TEXT)->Properties = {{"Text", "Page <pageno>"}, {"Out_X", "1500"}, {"Out_Y", "100"},
                                            {"Out_Width", "400"}, {"Out_Height", "60"}};
    form.AddObject(OBJ_RECTANGLE)->Properties = {{"Out_X", "150"}, {"Out_Y", "250"}, {"Out_Width", "1800"},
                                                 {"Out_Height", "400"}};
    form.AddObject(OBJ_HORZLINE)->Properties = {{"Out_X", "150"}, {"Out_Y", "700"}, {"Out_Width", "1800"}};
    return form;
}

const char* kLine1 = "\xD4\xC9\xCC\xCF\xCB\xCF\xC3\xC9\xCF ABC"; // "ΤΙΜΟΛΟΓΙΟ ABC" in 1253
const char* kLine2 = "Customer: Omega SA";

} // namespace

// Source fields and fixed texts both count as Text boxes. A kind with no object in the form must
// give an empty list, not an error.
TEST(GdiPage, CollectsTheBoxesOfTheChosenKind)
{
    const cXMLPAGEDATA form = SampleForm();
    const TDocPage lines = {kLine1, kLine2};
    cGDIPAGE page;
    // The page keeps only pointers, so the form and the lines must outlive it.
    page.Form = &form;
    page.Lines = &lines;
    const struct {
        cBOXKIND kind;
        std::vector<int> ids;
    } cases[] = {
        {cBOXKIND::Text, {1, 2, 3}},
        {cBOXKIND::Rectangle, {4}},
        {cBOXKIND::Line, {5}},
        {cBOXKIND::Image, {}},
    };
    for (const auto& c : cases) {
        page.BoxKind = c.kind;
        std::vector<cDRAW> boxes;
        auto dc = RenderGdiPage(page, boxes, true);
        std::vector<int> ids;
        for (const auto& b : boxes)
            ids.push_back(b.ObjectId);
        EXPECT_EQ(ids, c.ids) << static_cast<int>(c.kind);
    }
    page.BoxKind = cBOXKIND::Rectangle;
    page.Zoom = 200;
    std::vector<cDRAW> boxes;
    auto dc = RenderGdiPage(page, boxes, true);
    ASSERT_EQ(boxes.size(), 1u);
    // 150 tenths of a millimetre at 200 pixels per inch.
    EXPECT_NEAR(boxes[0].Rect.left, 150 * 200 / 254, 1);
    // 250 * 200 / 254 is 196.85, which integer division cuts to 196; the tolerance of 1 also
    // accepts a result rounded to 197.
    EXPECT_NEAR(boxes[0].Rect.top, 250 * 200 / 254, 1);
    // The paper follows the zoom: 827 pixels at 100 per inch become 1654 at 200, and 13/10 of that
    // is 2150.
    EXPECT_EQ(dc->PageSetup().PaperWidth, 827 * 2 * 13 / 10);
    // The rectangle's edge is drawn where its box says.
    EXPECT_NE(dc->GetPixel(boxes[0].Rect.left, (boxes[0].Rect.top + boxes[0].Rect.bottom) / 2), platform::clWhite);
}

TEST(GdiPage, PageSizeAndOrientation)
{
    // A4 is 2100 by 2970 tenths of a millimetre: 2100 * 100 / 254 = 826.8, so 827, and 2970 gives
    // 1169.
    EXPECT_EQ(PageWidthPx(100, false), 827);
    EXPECT_EQ(PageHeightPx(100, false), 1169);
    // Landscape swaps the sides. The values are the 100-pixel sizes times 1.25 with the fraction
    // dropped: 1461.25 to 1461 and 1033.75 to 1033. Rounding straight from millimetres would give
    // 1462 for the width.
    EXPECT_EQ(PageWidthPx(125, true), 1461);
    EXPECT_EQ(PageHeightPx(125, true), 1033);
}

// The drawn view and the processor's composition of the same page at a
// printer's resolution put the same texts at the same places.
TEST(GdiPage, ShowsWhatTheProcessorPrints)
{
    ScratchFolder scratch;
    const cXMLPAGEDATA form = SampleForm();
    const TDocPage lines = {kLine1, kLine2};
    // Both drawings get this same font, so a difference in position can only come from how each
    // one draws.
    const std::string font = "161;0;Arial;10;0;0;0;0;";

    // The view, at 100 pixels per inch.
    {
        cGDIPAGE page;
        page.Form = &form;
        page.Lines = &lines;
        page.FormFont = font;
        platform::TPageSetup setup;
        setup.ResX = setup.ResY = 100;
        // The same 13/10 paper as the rendered view has, here 1075 by 1519 pixels.
        setup.PaperWidth = 827 * 13 / 10;
        setup.PaperHeight = 1169 * 13 / 10;
        auto dc = platform::CreatePdfDC(scratch / "view.pdf", setup);
        ASSERT_GT(dc->StartDoc("view"), 0);
        ASSERT_GT(dc->StartPage(), 0);
        std::vector<cDRAW> boxes;
        DrawGdiPage(*dc, page, boxes, true);
        dc->EndPage();
        dc->EndDoc();
    }
    // The processor's composition of the page at 300 dots per inch.
    {
        auto dc = platform::CreatePdfDC(scratch / "print.pdf", platform::TPageSetup::FromTenthsMm(2100, 2970, 300, 300));
        ASSERT_GT(dc->StartDoc("print"), 0);
        ASSERT_GT(dc->StartPage(), 0);
        cPRINTDC printdc(dc.get());
        // The resolution given here, the one in the page setup and the one passed to MakePageFont
        // must agree, or text size and positions would be scaled differently.
        printdc.ResX = printdc.ResY = 300;
        platform::LOGFONT page_font;
        ASSERT_TRUE(MakePageFont(font, 300, page_font));
        // DrawGdiPage takes the font from its page data; on this path the caller selects the font
        // and the background mode before drawing.
        dc->SelectFont(page_font);
        dc->SetBkMode(platform::TRANSPARENT);
        cFORMPAGE what;
        what.Form = &form;
        what.Lines = &lines;
        TBarcodePieces barcode;
        DrawFormObjects(printdc, what, barcode);
        dc->EndPage();
        dc->EndDoc();
    }
    const std::vector<PdfWord> view = PdfWords(scratch / "view.pdf");
    const std::vector<PdfWord> print = PdfWords(scratch / "print.pdf");
    // Stops the test on a mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(view.size(), print.size());
    ASSERT_EQ(view.size(), 4u); // ΤΙΜΟΛΟΓΙΟ, Omega, Page, 1
    for (std::size_t i = 0; i < view.size(); ++i) {
        EXPECT_EQ(view[i].Text, print[i].Text);
        // One pixel of the view is 0.72 points.
        EXPECT_NEAR(view[i].Left, print[i].Left, 1.5) << view[i].Text;
        EXPECT_NEAR(view[i].Top, print[i].Top, 1.5) << view[i].Text;
    }
    std::vector<std::string> texts;
    for (const auto& w : view)
        texts.push_back(w.Text);
    // The words come back as Unicode text, so the comparison uses the Greek literal and not the
    // 1253 bytes of kLine1.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "ΤΙΜΟΛΟΓΙΟ"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Omega"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "1"), texts.end()); // "Page <pageno>"
}
