#include "support/forms/printdc.h"

#include "platform/base/text.h"
#include "support/forms/docpages.h"
#include "support/environ/environ.h"
#include "support/settings/ifkeymap.h"

#include "platform/tests/scratch.h"
#include "support/forms/tests/pdfwords.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kRes = 600;

bool Near(COLORREF c, COLORREF want, int tolerance = 24)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

bool Dark(COLORREF c)
{
    return (c & 0xFF) < 160 && ((c >> 8) & 0xFF) < 160 && ((c >> 16) & 0xFF) < 160;
}

// Sheet pixel of a form position: the offsets cancel out on paper.
int S(int tenths)
{
    return tenths * kRes / 254;
}

std::string DataDir()
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    return dir ? dir : "support/tests/data";
}

// A5 landscape-ish sheet at 600 dpi whose printable area starts 100 pixels
// from the left and 60 from the top, as a printer reports it.
TPageSetup Sheet()
{
    return TPageSetup::FromTenthsMm(1480, 1050, kRes, kRes, 100, 60);
}

// A plain page of res dots per inch, width by height dots, no margins.
TPageSetup Plain(int res, int width, int height)
{
    TPageSetup setup;
    setup.ResX = setup.ResY = res;
    setup.PaperWidth = width;
    setup.PaperHeight = height;
    return setup;
}

// Puts an object at x, y in form units, width by height.
void Place(cLOCALOBJ& o, int x, int y, int width, int height)
{
    o.SetValue("Out_X", std::to_string(x));
    o.SetValue("Out_Y", std::to_string(y));
    o.SetValue("Out_Width", std::to_string(width));
    o.SetValue("Out_Height", std::to_string(height));
}

// Sets the context's resolution and offsets from the device, as the print
// thread does.
void FromDevice(cPRINTDC& page)
{
    page.ResX = page.hDC->GetDeviceCaps(LOGPIXELSX);
    page.ResY = page.hDC->GetDeviceCaps(LOGPIXELSY);
    page.OffsetX = page.hDC->GetDeviceCaps(PHYSICALOFFSETX);
    page.OffsetY = page.hDC->GetDeviceCaps(PHYSICALOFFSETY);
}

// Every object of the form in Sequence order, Source texts cut from the
// document's lines; the drawn areas in drawing order.
std::vector<cDRAW> DrawForm(cPRINTDC& page, const cXMLPAGEDATA& form, const std::string& form_file,
                            const TDocPage& lines)
{
    std::vector<cDRAW> areas;
    for (int n = 0; n < form.Count(); ++n) {
        const cOBJECT* o = form.GetBySequence(n);
        cDRAW area(o->Id);
        switch (o->Kind) {
        case OBJ_SOURCE: {
            const ObjectCell cell = GetObjectCell(*o);
            const std::string line = lines.at(static_cast<std::size_t>(cell.Line) - 1);
            page.DrawTextBox(*o, line.substr(static_cast<std::size_t>(cell.Col) - 1, static_cast<std::size_t>(cell.Width)),
                             &area);
            break;
        }
        case OBJ_TEXT:
            page.DrawTextBox(*o, o->GetValue("Text"), &area);
            break;
        case OBJ_BITMAP:
            page.DrawBitmap(form_file, *o, &area);
            break;
        case OBJ_RECTANGLE:
            page.DrawRectangle(*o, &area);
            break;
        case OBJ_LINE:
            page.DrawLine(*o, &area);
            break;
        case OBJ_HORZLINE:
            page.DrawHorzLine(*o, &area);
            break;
        case OBJ_VERTLINE:
            page.DrawVertLine(*o, &area);
            break;
        }
        areas.push_back(area);
    }
    return areas;
}

// The page as the print thread prepares it: transparent text, a page font
// of Arial 9 points in the Greek character set.
void PreparePage(TDeviceContext& dc)
{
    dc.SetBkMode(TRANSPARENT);
    LOGFONT page_font;
    page_font.lfHeight = -std::lround(9.0 * kRes / 72);
    page_font.lfCharSet = GREEK_CHARSET;
    SetFaceName(page_font, "Arial");
    dc.SelectFont(page_font);
}

const PdfWord* FindWord(const std::vector<PdfWord>& words, const std::string& text)
{
    for (const auto& w : words)
        if (w.Text == text)
            return &w;
    return nullptr;
}

// Sheet pixels to PDF points.
double Pt(double pixels)
{
    return pixels * 72.0 / kRes;
}

// Every pixel of a raster page, row by row.
std::vector<COLORREF> Pixels(const TRasterDC& dc, const TPageSetup& setup)
{
    std::vector<COLORREF> pixels;
    for (int y = 0; y < setup.PaperHeight; ++y)
        for (int x = 0; x < setup.PaperWidth; ++x)
            pixels.push_back(dc.GetPixel(x, y));
    return pixels;
}

// The pixels of a fresh page at the setup's resolution with one text box
// drawn on it in transparent text.
std::vector<COLORREF> TextBoxPixels(const TPageSetup& setup, const cOBJECT& o, const std::string& text)
{
    TRasterDC dc(setup);
    dc.SetBkMode(TRANSPARENT);
    cPRINTDC page(&dc);
    page.ResX = setup.ResX;
    page.ResY = setup.ResY;
    page.DrawTextBox(o, text);
    return Pixels(dc, setup);
}

class FormDraw : public EnvironTest {};

} // namespace

// The fixture form holds every kind of object. It is drawn at 600 dpi on a
// sheet whose printable area is offset, once into a PNG and once into a
// PDF; both stay in the test output folder ("formdraw") to be looked at.
TEST_F(FormDraw, FixtureFormLandsWhereItsPositionsSay)
{
    const std::string form_file = DataDir() + "/forms/fixture.xml";
    cXMLPAGEDATA form;
    ASSERT_TRUE(form.LoadXml(form_file));
    ASSERT_EQ(form.Count(), 14);

    cIFKEYMAP def(1);
    platform::TMemoryStream document;
    const std::string text = "ACME Trading Co.        \r\n12345.67\r\n";
    document.Write(text.data(), static_cast<std::int64_t>(text.size()));
    TDocPages pages;
    SplitDocumentPages(def, document, pages);
    ASSERT_EQ(pages.size(), 1u);

    const std::string out = TestOutFolder() + "/formdraw";
    std::filesystem::create_directories(out);
    const std::string png = out + "/fixture_form_600dpi.png";
    const std::string pdf = out + "/fixture_form_600dpi.pdf";

    TRasterDC raster(Sheet());
    cPRINTDC on_raster(&raster);
    FromDevice(on_raster);
    PreparePage(raster);
    const std::vector<cDRAW> areas = DrawForm(on_raster, form, form_file, pages[0]);
    ASSERT_TRUE(raster.WritePng(png));

    auto file_dc = CreatePdfDC(pdf, Sheet());
    ASSERT_GT(file_dc->StartDoc("Fixture form"), 0);
    ASSERT_GT(file_dc->StartPage(), 0);
    cPRINTDC on_pdf(file_dc.get());
    FromDevice(on_pdf);
    PreparePage(*file_dc);
    DrawForm(on_pdf, form, form_file, pages[0]);
    ASSERT_GT(file_dc->EndPage(), 0);
    ASSERT_GT(file_dc->EndDoc(), 0);
    EXPECT_EQ(DayLog().find("File does not exist"), std::string::npos);

    const TBitmap& sheet = raster.Page();
    EXPECT_EQ(sheet.Width(), S(1480));
    auto at = [&](int x, int y) { return sheet.GetPixel(x, y); };

    // Frame: 3-pixel pen on the border pixels of (100, 100)-(1380, 950).
    for (int x : {S(100) - 1, S(100), S(100) + 1})
        EXPECT_EQ(at(x, 1500), 0u) << x;
    EXPECT_EQ(at(S(100) + 3, 1500), kWhite);
    EXPECT_EQ(at(S(100) + S(1280) - 1, 1500), 0u);
    EXPECT_EQ(at(2000, S(100)), 0u);
    // The areas are device pixels: the sheet position less the offsets.
    EXPECT_EQ(areas[0].Rect.left, S(100) - 100);
    EXPECT_EQ(areas[0].Rect.top, S(100) - 60);
    EXPECT_EQ(areas[0].Rect.right, S(100) - 100 + S(1280));

    // Rounded rectangle filled with 16776960 (cyan), red outline; its
    // corner stays white.
    EXPECT_TRUE(Near(at(2500, 600), 0xFFFF00));
    EXPECT_TRUE(Near(at(S(900), 600), 0x0000FF));
    EXPECT_EQ(at(S(900) + 2, S(150) + 2), kWhite);

    // HorzLine at y 400 (2 pixels, ending at its y), blue; its area reaches
    // 10 pixels above and below.
    EXPECT_EQ(at(1000, S(400)), 0xFF0000u);
    EXPECT_EQ(at(1000, S(400) - 1), 0xFF0000u);
    EXPECT_EQ(at(1000, S(400) - 3), kWhite);
    EXPECT_EQ(at(1000, S(400) + 2), kWhite);
    EXPECT_EQ(areas[2].Rect.top, S(400) - 60 - 10);
    EXPECT_EQ(areas[2].Rect.bottom, S(400) - 60 + 10);

    // VertLine at x 800 from y 400 to 950, 1 pixel, black; 20 pixels wide
    // as an area.
    EXPECT_EQ(at(S(800), 1500), 0u);
    EXPECT_EQ(at(S(800) + 1, 1500), kWhite);
    EXPECT_EQ(at(S(800) - 1, 1500), kWhite);
    EXPECT_EQ(areas[3].Rect.right - areas[3].Rect.left, 20);

    // The diagonal runs from (150, 850) up to (650, 550), green.
    EXPECT_TRUE(Near(at((S(150) + S(650)) / 2, (S(850) + S(550)) / 2), 0x008000, 60));
    EXPECT_EQ(areas[4].Rect.bottom, S(550) - 60);

    // The Source box with its grey background; its text is red.
    EXPECT_EQ(at(S(150) + 3, S(450) + S(60) - 4), 0xC0C0C0u);
    EXPECT_EQ(at(S(150) + S(600) + 3, S(450) + 10), kWhite);
    bool red_text = false;
    for (int x = S(150); x < S(150) + 300 && !red_text; ++x)
        for (int y = S(450); y < S(450) + 80 && !red_text; ++y)
            red_text = Near(at(x, y), 0x0000FF, 40);
    EXPECT_TRUE(red_text);

    // Pictures: stretched (red left, blue right) and turned a quarter to the
    // left, fitted into its square box: 236 x 472 centred, red at the bottom.
    EXPECT_TRUE(Near(at(S(900) + 20, S(550)), 0x0000FF));
    EXPECT_TRUE(Near(at(S(1300) - 20, S(550)), 0xFF0000));
    const int box_left = S(900), box_top = S(700), side = S(200);
    EXPECT_TRUE(Near(at(box_left + side / 2, box_top + side * 3 / 4), 0x0000FF));
    EXPECT_TRUE(Near(at(box_left + side / 2, box_top + side / 4), 0xFF0000));
    EXPECT_EQ(at(box_left + side / 4 - 10, box_top + side / 2), kWhite);

    // Rotated text: it runs upwards from its start point, right of it.
    TRect rotated{S(1300), S(900) - 500, S(1300) + 90, S(900)};
    int ink_rows = 0;
    for (int y = rotated.top; y < rotated.bottom; ++y)
        for (int x = rotated.left; x < rotated.right; ++x)
            if (Dark(at(x, y))) {
                ++ink_rows;
                break;
            }
    EXPECT_GT(ink_rows, 250);
    for (int y = S(900) + 2; y < S(900) + 60; ++y)
        for (int x = rotated.left; x < rotated.right; ++x)
            ASSERT_FALSE(Dark(at(x, y))) << x << "," << y;
    EXPECT_EQ(areas[8].Rect.right - areas[8].Rect.left, 10);

    // Right-aligned text ends at its box's right edge.
    int right_ink = 0;
    for (int x = S(100); x < S(800) + 30; ++x)
        for (int y = S(250); y < S(250) + 80; ++y)
            if (Dark(at(x, y)))
                right_ink = x;
    EXPECT_LE(right_ink, S(800));
    EXPECT_GE(right_ink, S(800) - 15);

    // Text positions in the PDF (points from the sheet's top-left corner).
    const std::vector<PdfWord> words = PdfWords(pdf);
    const PdfWord* title = FindWord(words, "ΤΙΜΟΛΟΓΙΟ");
    ASSERT_TRUE(title);
    EXPECT_NEAR((title->Left + title->Right) / 2, Pt(S(100) + S(700) / 2.0), 1.0);
    EXPECT_NEAR(title->Top, Pt(S(150)), 1.5);

    const PdfWord* acme = FindWord(words, "ACME");
    ASSERT_TRUE(acme);
    EXPECT_NEAR(acme->Left, Pt(S(150)), 1.0);
    EXPECT_NEAR(acme->Top, Pt(S(450)), 1.5);

    // 10 characters per inch: eight characters 60 pixels apart.
    const PdfWord* amount = FindWord(words, "12345.67");
    ASSERT_TRUE(amount);
    EXPECT_NEAR(amount->Left, Pt(S(150)), 1.0);
    EXPECT_NEAR(amount->Right - amount->Left, Pt(8 * 60), 1.5);

    const PdfWord* one = FindWord(words, "one");
    const PdfWord* two = FindWord(words, "two");
    ASSERT_TRUE(one && two);
    EXPECT_NEAR(one->Top, Pt(S(650)), 1.5);
    EXPECT_NEAR(two->Top - one->Top, Pt(84), 0.5); // one cell of Arial 9 points

    const PdfWord* padded = FindWord(words, "padded");
    ASSERT_TRUE(padded);
    EXPECT_NEAR(padded->Left, Pt(S(450)), 1.0);

    const PdfWord* turned = FindWord(words, "ROTATED");
    ASSERT_TRUE(turned);
    EXPECT_NEAR(turned->Left, Pt(S(1300)), 1.5);
    EXPECT_NEAR(turned->Bottom, Pt(S(900)), 1.5);
    EXPECT_GT(turned->Bottom - turned->Top, Pt(250));

    const PdfWord* right = FindWord(words, "Right");
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->Right, Pt(S(800)), 1.0);
}

TEST_F(FormDraw, UnitsConvertWithResolutionAndOffsets)
{
    const TPageSetup setup = Plain(600, 2000, 2000);
    TRasterDC dc(setup);
    cPRINTDC page(&dc);
    page.ResX = page.ResY = 600;
    EXPECT_EQ(page.PosX(254), 600);
    EXPECT_EQ(page.PosX(100), 236);

    page.OffsetX = 100;
    page.OffsetY = 50;
    cLOCALOBJ line(OBJ_LINE);
    Place(line, 254, 254, 254, 254);
    cDRAW area(1);
    page.DrawLine(line, &area);
    EXPECT_EQ(area.Rect.left, 500);
    EXPECT_EQ(area.Rect.top, 550);
    EXPECT_EQ(area.Rect.right, 1100);
    EXPECT_EQ(area.Rect.bottom, 1150);
    cLOCALOBJ rect(OBJ_RECTANGLE);
    rect.Properties = line.Properties;
    page.DrawRectangle(rect, &area);
    EXPECT_EQ(area.Rect.left, 500);
    EXPECT_EQ(area.Rect.top, 550);
    EXPECT_EQ(area.Rect.right, 1100); // width converted without the offset

    // Different resolutions: a HorzLine and a rectangle at the same Out_Y
    // meet at the same y.
    page.OffsetX = page.OffsetY = 0;
    page.ResY = 300;
    cLOCALOBJ horz(OBJ_HORZLINE);
    horz.Properties = line.Properties;
    page.DrawHorzLine(horz, &area);
    EXPECT_EQ(area.Rect.top + 10, 300);
    page.DrawRectangle(rect, &area);
    EXPECT_EQ(area.Rect.top, 300);
    // A rectangle without height is skipped and leaves the area alone.
    rect.SetValue("Out_Height", "0");
    area.Rect = {1, 2, 3, 4};
    page.DrawRectangle(rect, &area);
    EXPECT_EQ(area.Rect.left, 1);

    EXPECT_EQ(page.ClipBox.right, 2000);
}

TEST_F(FormDraw, LineWidthBelowOneDrawsOnePixel)
{
    const TPageSetup setup = Plain(254, 400, 400); // one form unit per pixel
    for (const char* width : {"0", "-3", ""}) {
        TRasterDC dc(setup);
        cPRINTDC page(&dc);
        page.ResX = page.ResY = 254;
        cLOCALOBJ line(OBJ_HORZLINE);
        line.SetValue("Out_X", "10");
        line.SetValue("Out_Y", "100");
        line.SetValue("Out_Width", "200");
        line.SetValue("Line_width", width);
        page.DrawHorzLine(line);
        EXPECT_EQ(dc.GetPixel(100, 100), 0u) << width;
        EXPECT_EQ(dc.GetPixel(100, 99), kWhite) << width;
        EXPECT_EQ(dc.GetPixel(100, 101), kWhite) << width;
    }
}

TEST_F(FormDraw, TextBoxAlignmentPitchAndRotation)
{
    const TPageSetup setup = Plain(300, 3000, 1200);
    TRasterDC dc(setup);
    dc.SetBkMode(TRANSPARENT);
    cPRINTDC page(&dc);
    page.ResX = page.ResY = 300;
    auto ink = [&](int top, int bottom) {
        TRect box{setup.PaperWidth, top, -1, top};
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < setup.PaperWidth; ++x)
                if (Dark(dc.GetPixel(x, y))) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
        return box;
    };
    auto text = [](int y, const std::string& align) {
        cLOCALOBJ o;
        Place(o, 1000, y, 1000, 80);
        o.SetValue("Font", "161;0;Arial;12;0;0;0;0;");
        o.SetValue("Out_Align", align);
        o.SetValue("NoRect", "1");
        return o;
    };
    const int left = 1000 * 300 / 254, right = 2000 * 300 / 254;

    // "center" in lower case is not Center: left aligned.
    page.DrawTextBox(text(0, "center"), "HHHH");
    EXPECT_LE(ink(0, 100).left - left, 6);
    // Center with NoRect: half the free width right of the box's left edge.
    dc.StartPage();
    page.DrawTextBox(text(0, "Center"), "HHHH");
    const TRect centred = ink(0, 100);
    EXPECT_NEAR((centred.left + centred.right) / 2.0, (left + right) / 2.0, 3);

    // 10 characters per inch at 300 dpi: 30 pixels apart, each 30 wide.
    dc.StartPage();
    cLOCALOBJ pitch = text(0, "");
    pitch.SetValue("NoRect", "");
    pitch.SetValue("Font", "161;0;Courier New;12;0;0;0;0;");
    pitch.SetValue("Out_Cpi", "10");
    page.DrawTextBox(pitch, "I I");
    std::vector<int> stems;
    for (int x = left; x < left + 200; ++x)
        if (Dark(dc.GetPixel(x, 20)) && !Dark(dc.GetPixel(x - 1, 20)))
            stems.push_back(x);
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[1] - stems[0], 60);

    // Twelve and a half degrees, with a decimal comma: the text climbs, and
    // the area is 10 x 10 at the start point.
    dc.StartPage();
    cLOCALOBJ turned = text(600, "");
    turned.SetValue("HorzDeviation", "12,5");
    cDRAW area(1);
    const std::string long_text = "HHHHHHHHHHHHHHHHHHHHHHHHHHHH";
    page.DrawTextBox(turned, long_text, &area);
    EXPECT_EQ(area.Rect.right - area.Rect.left, 10);
    EXPECT_EQ(area.Rect.bottom - area.Rect.top, 10);
    // The H's stand on the baseline: their lowest ink climbs by tan(12.5)
    // along the line.
    const TRect climb = ink(0, setup.PaperHeight);
    auto lowest = [&](int from, int to) {
        int bottom = -1;
        for (int y = 0; y < setup.PaperHeight; ++y)
            for (int x = from; x < to; ++x)
                if (Dark(dc.GetPixel(x, y)))
                    bottom = y;
        return bottom;
    };
    const int near_end = lowest(climb.left, climb.left + 40), far_end = lowest(climb.right - 40, climb.right);
    EXPECT_NEAR(static_cast<double>(near_end - far_end) / (climb.right - climb.left - 40),
                std::tan(12.5 * M_PI / 180), 0.03);
}

TEST_F(FormDraw, TooLongFaceNameIsRefusedAfterTheBackground)
{
    const TPageSetup setup = Plain(254, 400, 400);
    TRasterDC dc(setup);
    cPRINTDC page(&dc);
    page.ResX = page.ResY = 254;
    cLOCALOBJ o;
    Place(o, 10, 10, 300, 100);
    o.SetValue("BackColor", "255");
    o.SetValue("Font", "161;0;" + std::string(32, 'F') + ";12;0;0;0;0;");
    page.DrawTextBox(o, "Text");
    EXPECT_NE(DayLog().find("Too long font name, exceeds 32 chars."), std::string::npos);
    EXPECT_EQ(dc.GetPixel(20, 20), 0x0000FFu);
    for (int y = 10; y < 110; ++y)
        for (int x = 10; x < 310; ++x)
            ASSERT_EQ(dc.GetPixel(x, y), 0x0000FFu) << x << "," << y;

    o.SetValue("Font", "161;0;" + std::string(31, 'F') + ";12;0;0;0;0;");
    page.DrawTextBox(o, "Text");
    bool drawn = false;
    for (int x = 10; x < 310 && !drawn; ++x)
        drawn = dc.GetPixel(x, 30) != 0x0000FFu;
    EXPECT_TRUE(drawn);
}

TEST_F(FormDraw, PictureNamesAndMissingFiles)
{
    ScratchFolder pictures(scratch_.Path());
    std::filesystem::copy_file(DataDir() + "/forms/halves.png", pictures / "logo.png");
    const TPageSetup setup = Plain(254, 400, 400);
    TRasterDC dc(setup);
    cPRINTDC page(&dc);
    page.ResX = page.ResY = 254;
    cLOCALOBJ o(OBJ_BITMAP);
    Place(o, 10, 10, 100, 50);

    // Without a folder: the form file's folder.
    o.SetValue("Filename", "logo.png");
    page.DrawBitmap(pictures / "form.xml", o);
    EXPECT_TRUE(Near(dc.GetPixel(20, 30), 0x0000FF));
    // With a folder: as it is, whatever the form's folder.
    dc.StartPage();
    o.SetValue("Filename", pictures / "logo.png");
    page.DrawBitmap("/elsewhere/form.xml", o);
    EXPECT_TRUE(Near(dc.GetPixel(20, 30), 0x0000FF));

    dc.StartPage();
    o.SetValue("Filename", "none.png");
    page.DrawBitmap(pictures / "form.xml", o);
    EXPECT_NE(DayLog().find("File does not exist: " + pictures / "none.png"), std::string::npos);
    EXPECT_EQ(dc.GetPixel(20, 30), kWhite);
}

TEST_F(FormDraw, DocumentLinesByMarginsAndLineHeight)
{
    const TPageSetup setup = Plain(254, 600, 600);
    TRasterDC dc(setup);
    dc.SetBkMode(TRANSPARENT);
    cPRINTDC page(&dc);
    page.ResX = page.ResY = 254;
    page.LeftMargin = 50;
    page.TopMargin = 40;
    page.LineHeight = 100;
    LOGFONT f;
    f.lfHeight = -40;
    SetFaceName(f, "Arial");
    dc.SelectFont(f);
    page.DrawRawLine(2, "H");
    int top = -1, left = -1;
    for (int y = 0; y < 600 && top < 0; ++y)
        for (int x = 0; x < 600; ++x)
            if (Dark(dc.GetPixel(x, y))) {
                top = y;
                left = x;
                break;
            }
    // The cell's top is at 2 x 100 + 40; the H's top sits below it by the
    // ascent less the cap height.
    EXPECT_NEAR(top, 240 + 36 - 28, 2);
    EXPECT_NEAR(left, 50 + 3, 2);
}

TEST_F(FormDraw, PitchBeyondAnyCharacterWidthDrawsAsWithoutPitch)
{
    // A pitch whose character would be narrower than a pixel or wider than
    // any page, or that is no positive number, spaces nothing: the text
    // flows in its box as if the form set no pitch.
    const TPageSetup setup = Plain(300, 700, 100);
    auto draw = [&](const char* cpi) {
        cLOCALOBJ o;
        Place(o, 20, 0, 500, 60);
        o.SetValue("Font", "161;0;Courier New;12;0;0;0;0;");
        o.SetValue("Out_Cpi", cpi);
        return TextBoxPixels(setup, o, "I I I");
    };
    const std::vector<COLORREF> unpitched = draw("");
    for (const char* cpi : {"0,0000001", "1e-300", "0", "-10", "nan", "inf", "-inf", "1e300", "1000"})
        EXPECT_TRUE(draw(cpi) == unpitched) << cpi;
    EXPECT_FALSE(draw("10") == unpitched) << "a usual pitch still spaces the characters";
}

TEST_F(FormDraw, ObjectsFarBeyondThePageStayOffIt)
{
    // Positions and sizes no sheet has, as a damaged form file may carry
    // them: each object's area lies off the page on the side its numbers
    // say, in order, and nothing of it lands on the page.
    const TPageSetup setup = Plain(600, 300, 300);
    struct Case {
        const char* x;
        const char* y;
        const char* width;
        const char* height;
        int side; // 1: beyond the right or bottom edge; -1: before the left or top one
    };
    const Case cases[] = {
        {"1000000000", "100", "1000000000", "100", 1},
        {"2147483647", "2147483647", "2147483647", "2147483647", 1},
        {"-1000000000", "100", "100", "100", -1},
        {"-2147483648", "-2147483648", "100", "100", -1},
        {"100", "2147483647", "100", "2147483647", 1},
    };
    for (const std::uint8_t kind : {OBJ_RECTANGLE, OBJ_LINE, OBJ_HORZLINE, OBJ_TEXT}) {
        for (const Case& c : cases) {
            TRasterDC dc(setup);
            cPRINTDC page(&dc);
            page.ResX = page.ResY = 600;
            page.OffsetX = page.OffsetY = 30;
            cXMLPAGEDATA form;
            cOBJECT& o = *form.AddObject(kind);
            o.Properties = {{"Out_X", c.x},
                            {"Out_Y", c.y},
                            {"Out_Width", c.width},
                            {"Out_Height", c.height},
                            {"Font", "161;0;Courier New;12;0;0;0;0;"},
                            {"Out_Cpi", "10"},
                            {"BackColor", "0"},
                            {"Text", std::string(200, 'W')}};
            const std::string what = ObjectKindName(kind) + " at " + c.x + "," + c.y;
            const cDRAW area = DrawForm(page, form, "", {}).at(0);
            const TRect r{area.Rect.left, area.Rect.top, area.Rect.right, area.Rect.bottom};
            EXPECT_LE(r.left, r.right) << what;
            if (c.side > 0)
                EXPECT_TRUE(r.left >= setup.PaperWidth || r.top >= setup.PaperHeight) << what << ": " << r.left << "," << r.top;
            else
                EXPECT_TRUE(r.right <= 0 || r.bottom <= 0) << what << ": " << r.right << "," << r.bottom;
            const std::vector<COLORREF> pixels = Pixels(dc, setup);
            EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kWhite), static_cast<long>(pixels.size())) << what;
        }
    }
}

TEST_F(FormDraw, TurnedTextGoesByItsAnglesPlaceOnTheCircle)
{
    // A turn of a full circle and more draws as its remainder; an angle
    // that is no number turns nothing.
    const TPageSetup setup = Plain(254, 300, 300);
    auto draw = [&](const char* angle) {
        cLOCALOBJ o;
        Place(o, 150, 150, 100, 40);
        o.SetValue("Font", "161;0;Arial;12;0;0;0;0;");
        o.SetValue("NoRect", "1");
        o.SetValue("HorzDeviation", angle);
        return TextBoxPixels(setup, o, "HHH");
    };
    const std::vector<COLORREF> ten = draw("10"), upright = draw("0");
    EXPECT_FALSE(ten == upright);
    EXPECT_TRUE(draw("370") == ten);
    EXPECT_TRUE(draw("-710") == ten);
    for (const char* angle : {"nan", "inf", "-inf"})
        EXPECT_TRUE(draw(angle) == upright) << angle;
    draw("1e300");
}
