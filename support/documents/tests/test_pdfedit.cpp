// A picture drawn onto a PDF's last page and one PDF appended to another,
// both saved in place, checked by rendering and reading the result with
// poppler's tools.
#include "support/documents/pdfedit.h"

#include "platform/base/text.h"
#include "platform/tests/pdf_fixture.h"
#include "platform/tests/scratch.h"
#include "support/tests/pdf_pages.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;
using pdf_fixture::TextRun;
using platform::WideFromUtf8;

namespace {

// A one-page PDF of A4 with a black square (left, top, side) on it.
void MakeBlackSquarePdf(const std::string& path, double left, double top, double side)
{
    // The page is 595 by 842 points and cairo measures y downwards from the top, so `top` is a
    // distance from the upper edge, the same way the picture positions are checked below.
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, left, top, side, side);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing the surface writes the rest of the PDF out, so the file is complete before a test
    // opens it.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// A picture w x h whose left half is see-through and right half blue.
void MakeHalfClearPng(const std::string& path, int w, int h)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // With the SOURCE operator a colour and its alpha replace what is there. The default operator
    // would blend instead, and a fully clear paint would then change nothing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_rectangle(cr, w / 2.0, 0, w / 2.0, h);
    cairo_set_source_rgba(cr, 0, 0, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

// Gives each test a scratch folder of its own, so files of the same name in different tests do not
// meet.
class PdfEdit : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return scratch_ / name; }
    ScratchFolder scratch_;
};

} // namespace

TEST_F(PdfEdit, PictureGoesOnTheLastPageAtItsHeightKeepingItsAspect)
{
    const std::string pdf = Path("two.pdf");
    pdf_fixture::MakePdf(pdf, {{TextRun{72, 72, "first page"}}, {TextRun{72, 72, "last page"}}});
    const std::string png = Path("sign.png");
    pdf_fixture::MakePng(png, 300, 100, 0xFF0000);

    // 300 x 100 pixels drawn 72 points high: 216 points wide.
    ASSERT_TRUE(DrawImageIntoPdf(WideFromUtf8(pdf), WideFromUtf8(png), false, 100, 200, 72));

    EXPECT_EQ(PdfPageCountWithPoppler(pdf), 2);
    const RenderedPage last = RenderPdfPageWithPoppler(pdf, 2);
    // The picture covers x 100 to 316 and y 200 to 272. These two probes lie just inside its top
    // left and bottom right corners, so together they prove both position and size.
    EXPECT_TRUE(last.Near(102, 202, 0xFF0000)) << std::hex << last.Pixel(102, 202);
    EXPECT_TRUE(last.Near(313, 269, 0xFF0000)) << std::hex << last.Pixel(313, 269);
    // The four white probes lie 4 points outside the right, bottom, left and top edges, in that
    // order: 316 + 4, 272 + 4, 100 - 4 and 200 - 4.
    EXPECT_TRUE(last.Near(320, 236, 0xFFFFFF)) << "no wider than its aspect allows";
    EXPECT_TRUE(last.Near(208, 276, 0xFFFFFF)) << "no higher than asked";
    EXPECT_TRUE(last.Near(96, 236, 0xFFFFFF));
    EXPECT_TRUE(last.Near(208, 196, 0xFFFFFF));
    EXPECT_THAT(PdfPageTextWithPoppler(pdf, 2), HasSubstr("last page")) << "the page keeps what it had";

    const RenderedPage first = RenderPdfPageWithPoppler(pdf, 1);
    // This is the middle of the picture's place on page 2 (100 + 108, 200 + 36), so a picture
    // drawn on the wrong page would show here.
    EXPECT_TRUE(first.Near(208, 236, 0xFFFFFF)) << "other pages stay as they were";
}

TEST_F(PdfEdit, TransparencyIsKeptOnlyWhenAsked)
{
    const std::string png = Path("half.png");
    MakeHalfClearPng(png, 200, 100);
    for (bool transparent : {true, false}) {
        const std::string pdf = Path(transparent ? "kept.pdf" : "white.pdf");
        MakeBlackSquarePdf(pdf, 100, 100, 200);
        // 200 x 100 pixels drawn 100 points high are 200 wide, so the picture covers the upper
        // half of the square exactly: clear over x 100 to 200, blue over x 200 to 300.
        ASSERT_TRUE(DrawImageIntoPdf(WideFromUtf8(pdf), WideFromUtf8(png), transparent, 100, 100, 100));
        const RenderedPage page = RenderPdfPageWithPoppler(pdf, 1);
        EXPECT_TRUE(page.Near(250, 150, 0x0000FF)) << transparent;
        // The see-through half shows the square, or white laid over it.
        EXPECT_TRUE(page.Near(150, 150, transparent ? 0x000000u : 0xFFFFFFu)) << transparent << std::hex << " "
                                                                                << page.Pixel(150, 150);
        EXPECT_TRUE(page.Near(150, 250, 0x000000)) << "the square below the picture";
    }
}

TEST_F(PdfEdit, PictureOrPdfThatDoesNotLoadLeavesTheFileAsItWas)
{
    const std::string pdf = Path("doc.pdf");
    pdf_fixture::MakePdf(pdf, {{TextRun{72, 72, "text"}}});
    // The whole file is compared byte for byte, so even saving it again with the same content
    // could be noticed.
    const std::string before = ReadFileText(pdf);
    const std::string garbage = Path("broken.png");
    WriteFileText(garbage, "not a picture");
    EXPECT_FALSE(DrawImageIntoPdf(WideFromUtf8(pdf), WideFromUtf8(garbage), false, 0, 0, 10));
    EXPECT_FALSE(DrawImageIntoPdf(WideFromUtf8(pdf), WideFromUtf8(Path("missing.png")), false, 0, 0, 10));
    EXPECT_EQ(ReadFileText(pdf), before);

    const std::string png = Path("ok.png");
    pdf_fixture::MakePng(png, 10, 10, 0);
    const std::string not_pdf = Path("not.pdf");
    // The header alone looks like a PDF, but there are no objects behind it to load. The picture
    // is a good one here, so the failure can come only from the document.
    WriteFileText(not_pdf, "%PDF-1.4 but nothing else");
    EXPECT_FALSE(DrawImageIntoPdf(WideFromUtf8(not_pdf), WideFromUtf8(png), false, 0, 0, 10));
    EXPECT_EQ(ReadFileText(not_pdf), "%PDF-1.4 but nothing else");
}

TEST_F(PdfEdit, MergedFileHasTheMastersPagesThenTheOthers)
{
    const std::string master = Path("master.pdf");
    const std::string other = Path("other.pdf");
    pdf_fixture::MakePdf(master, {{TextRun{72, 72, "M1"}}, {TextRun{72, 72, "M2"}}});
    pdf_fixture::MakePdf(other, {{TextRun{72, 72, "O1"}}, {TextRun{72, 72, "O2"}}, {TextRun{72, 72, "O3"}}});
    const std::string other_before = ReadFileText(other);
    // The first file is the one that changes: it takes the pages of the second after its own, and
    // the second is only read.
    ASSERT_TRUE(MergePdfDocuments(WideFromUtf8(master), WideFromUtf8(other)));
    // A wrong count ends the test here, before the loop asks for pages that may not exist.
    ASSERT_EQ(PdfPageCountWithPoppler(master), 5);
    const char* expected[] = {"M1", "M2", "O1", "O2", "O3"};
    for (int page = 1; page <= 5; ++page)
        EXPECT_THAT(PdfPageTextWithPoppler(master, page), HasSubstr(expected[page - 1])) << page;
    EXPECT_EQ(ReadFileText(other), other_before);
}

TEST_F(PdfEdit, MergeWithAFileThatDoesNotLoadKeepsTheMaster)
{
    const std::string master = Path("master.pdf");
    pdf_fixture::MakePdf(master, {{TextRun{72, 72, "M1"}}});
    const std::string before = ReadFileText(master);
    const std::string broken = Path("broken.pdf");
    WriteFileText(broken, "garbage");
    EXPECT_FALSE(MergePdfDocuments(WideFromUtf8(master), WideFromUtf8(broken)));
    // Here the file to extend is the one missing, and the good document stands in second place,
    // where it must stay untouched too.
    EXPECT_FALSE(MergePdfDocuments(WideFromUtf8(Path("none.pdf")), WideFromUtf8(master)));
    EXPECT_EQ(ReadFileText(master), before);
}
