/*
 * Draws on raster, PDF and PostScript contexts and checks what comes out: raster pages pixel by
 * pixel, PDF pages through poppler, PostScript as plain file text. The helpers build a small sheet
 * and a LOGFONT, and reduce a drawn region to the box of its dark pixels, so that text can be
 * checked by position instead of by exact glyph shapes. The expected text sizes are those of the
 * Liberation fonts, which fontconfig must offer for the Windows names. The text engine is shared
 * by the whole process, so the tests on its counts compare values taken before and after their own
 * drawing.
 */
#include "platform/gfx/dc.h"
#include "platform/gfx/dc_c.h"
#include "platform/gfx/textengine.h"
#include "platform/base/text.h"

#include "platform/tests/scratch.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace platform;

namespace {

// COLORREF keeps red in the low byte and blue in the high one, so red is 0x0000FF here, the
// reverse of the usual web order.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kGreen = 0x00FF00;

// A sheet of 1000 x 800 pixels at 600 dpi whose printable area starts 50
// pixels from the left and 40 from the top.
TPageSetup Sheet()
{
    // The printable area is not set but follows from the offsets, taken on both sides: 1000 - 2 *
    // 50 = 900 by 800 - 2 * 40 = 720 pixels. The limits in the tests below rest on these two
    // numbers.
    TPageSetup s;
    s.ResX = s.ResY = 600;
    s.PaperWidth = 1000;
    s.PaperHeight = 800;
    s.OffsetX = 50;
    s.OffsetY = 40;
    return s;
}

// All three channels must lie below half, so a smoothed glyph edge counts once it is darker than
// mid-grey, while pure red or pure blue does not count as ink.
bool Dark(COLORREF c)
{
    return (c & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && ((c >> 16) & 0xFF) < 128;
}

// Compares channel by channel, so a large error in one colour cannot hide behind two exact ones;
// the tolerance itself still passes.
bool Near(COLORREF c, COLORREF want, int tolerance = 16)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The box of the dark pixels inside a device region; empty (right < left)
// when there are none.
TRect Ink(const TRasterDC& dc, const TRect& region)
{
    // The box starts inside out, so the first dark pixel sets all four sides and a region without
    // ink stays empty. Unlike the region, whose right and bottom are left out, the box includes
    // its last column and row, which is why callers add 1 to get a width or a lower edge.
    TRect box{region.right, region.bottom, region.left - 1, region.top - 1};
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            if (Dark(dc.GetPixel(x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// A negative height is the em height and a positive one the cell height. The escapement is in
// tenths of a degree, so 450 is 45 degrees. A face name that does not fit marks the test as failed
// but lets it run on.
LOGFONT Font(const std::string& face, int height, int width = 0, int escapement = 0)
{
    LOGFONT f;
    f.lfHeight = height;
    f.lfWidth = width;
    f.lfEscapement = escapement;
    f.lfOrientation = escapement;
    EXPECT_TRUE(SetFaceName(f, face));
    return f;
}

// Without the environment variable the path is relative, so the tests must then run from the
// folder that holds platform/tests/data.
std::string DataFile(const std::string& name)
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    return std::string(dir ? dir : "platform/tests/data") + "/" + name;
}

// A level Greek text and a turned, squeezed Latin one on a page of their
// own.
std::unique_ptr<TRasterDC> DrawTwoTexts()
{
    // A Greek text and a turned, stretched one together use two fonts and both drawing paths, so a
    // page that comes out the same twice says something about each of them.
    auto dc = std::make_unique<TRasterDC>(Sheet());
    dc->SelectFont(Font("Arial", -60));
    dc->TextOut(10, 10, G("Καλημέρα κόσμε"));
    dc->SelectFont(Font("Courier New", -60, 30, 450));
    dc->TextOut(300, 600, "Orvik");
    return dc;
}

// Looks at every second pixel both ways, a quarter of the printable area, to keep the comparison
// quick. The first difference ends this helper but not the test that called it.
void ExpectSamePage(const TRasterDC& page, const TRasterDC& reference)
{
    for (int y = 0; y < 720; y += 2)
        for (int x = 0; x < 900; x += 2)
            ASSERT_EQ(page.GetPixel(x, y), reference.GetPixel(x, y)) << x << "," << y;
}

} // namespace

TEST(DeviceContext, GeometryComesFromTheSheet)
{
    TRasterDC dc(Sheet());
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 600);
    EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETX), 50);
    EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETY), 40);
    EXPECT_EQ(dc.GetDeviceCaps(PHYSICALWIDTH), 1000);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 900);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 720);
    // 38.1 mm, given as a whole number.
    EXPECT_EQ(dc.GetDeviceCaps(HORZSIZE), 38); // 900 / 600 * 25.4
    TRect clip;
    EXPECT_EQ(dc.GetClipBox(clip), SIMPLEREGION);
    EXPECT_EQ(clip.right, 900);
    EXPECT_EQ(clip.bottom, 720);

    // The paper size drops its fraction: 2970 tenths of a millimetre at 300 dpi are 2970 / 254 *
    // 300 = 3507.9 pixels, and 3507 is expected.
    TPageSetup a4 = TPageSetup::FromTenthsMm(2100, 2970, 300, 300);
    EXPECT_EQ(a4.PaperWidth, 2480);
    EXPECT_EQ(a4.PaperHeight, 3507);
}

TEST(DeviceContext, SystemColoursAreRealColours)
{
    EXPECT_EQ(ColorToRGB(clWindowText), kBlack);
    EXPECT_EQ(ColorToRGB(clWindow), kWhite);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0u);
    EXPECT_EQ(ColorToRGB(static_cast<TColor>(0x80000018u)), 0xE1FFFFu); // tooltip background, BGR
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
    // Without the system bit the top byte is ignored, and the low three bytes are the colour.
    EXPECT_EQ(ColorToRGB(0x02123456), 0x123456u);

    TRasterDC dc(Sheet());
    // The drawing calls must translate system colours too; the raw value 0x80000008 would
    // otherwise paint its low bytes, a very dark red, instead of black.
    dc.FillRect({0, 0, 10, 10}, TBrush{BS_SOLID, clWindowText});
    EXPECT_EQ(dc.GetPixel(5, 5), kBlack);
}

TEST(DeviceContext, LinesAndShapesCoverTheGdiPixels)
{
    TRasterDC dc(Sheet());
    // Device (0, 0) is the printable area's corner: sheet pixel (50, 40).
    dc.FillRect({0, 0, 1, 1}, TBrush{BS_SOLID, clBlack});
    // Page() counts from the sheet's corner and the context from the printable area's, so the same
    // pixel is (50, 40) in one and (0, 0) in the other.
    EXPECT_EQ(dc.Page().GetPixel(50, 40), kBlack);
    EXPECT_EQ(dc.Page().GetPixel(49, 40), kWhite);

    dc.SelectPen(TPen{PS_SOLID, 1, clBlack});
    dc.MoveTo(100, 100);
    dc.LineTo(200, 100);
    EXPECT_EQ(dc.GetPixel(100, 100), kBlack);
    EXPECT_EQ(dc.GetPixel(199, 100), kBlack);
    EXPECT_EQ(dc.GetPixel(200, 100), kWhite); // the end point is left out
    EXPECT_EQ(dc.GetPixel(150, 99), kWhite);
    EXPECT_EQ(dc.GetPixel(150, 101), kWhite);

    dc.SelectPen(TPen{PS_SOLID, 3, clRed});
    dc.MoveTo(300, 100);
    dc.LineTo(300, 200);
    // A pen three pixels wide is centred on its line: x = 300 covers columns 299 to 301 and
    // nothing beside them.
    for (int x : {299, 300, 301})
        EXPECT_EQ(dc.GetPixel(x, 150), kRed) << x;
    EXPECT_EQ(dc.GetPixel(298, 150), kWhite);
    EXPECT_EQ(dc.GetPixel(302, 150), kWhite);

    // Hollow brush: outline only, on columns left..right-1.
    dc.SelectPen(TPen{PS_SOLID, 1, clBlue});
    dc.SelectBrush(TBrush{BS_HOLLOW, clBlack});
    // The right and bottom edges are exclusive, so the outline runs through column 499 and row
    // 199, and column 500 stays white.
    dc.Rectangle(400, 100, 500, 200);
    EXPECT_EQ(dc.GetPixel(400, 150), kBlue);
    EXPECT_EQ(dc.GetPixel(499, 150), kBlue);
    EXPECT_EQ(dc.GetPixel(500, 150), kWhite);
    EXPECT_EQ(dc.GetPixel(450, 100), kBlue);
    EXPECT_EQ(dc.GetPixel(450, 199), kBlue);
    EXPECT_EQ(dc.GetPixel(450, 150), kWhite);

    // Solid brush fills inside the outline; a null pen leaves the fill.
    dc.SelectBrush(TBrush{BS_SOLID, clGreen});
    dc.SelectPen(TPen{PS_NULL, 1, clBlack});
    dc.Rectangle(600, 100, 700, 200);
    EXPECT_TRUE(Near(dc.GetPixel(600, 100), 0x008000));
    EXPECT_TRUE(Near(dc.GetPixel(650, 150), 0x008000));
    EXPECT_EQ(dc.GetPixel(700, 150), kWhite);

    // Round corners leave the corner pixel white.
    dc.SelectPen(TPen{PS_SOLID, 2, clBlack});
    dc.SelectBrush(TBrush{BS_HOLLOW, clBlack});
    // The last two arguments are the full width and height of the corner ellipse, so each corner
    // is cut with a radius of 40. Pixel (101, 301) lies outside that arc, while the middles of the
    // left and top sides are still straight.
    dc.RoundRect(100, 300, 300, 500, 80, 80);
    EXPECT_EQ(dc.GetPixel(101, 301), kWhite);
    EXPECT_TRUE(Dark(dc.GetPixel(100, 400)));
    EXPECT_TRUE(Dark(dc.GetPixel(200, 300)));
}

TEST(DeviceContext, NothingLandsOutsideThePrintableArea)
{
    TRasterDC dc(Sheet());
    // This rectangle starts at the sheet's own corner, (-50, -40) in device pixels. The part in
    // the margin must be cut off and the part from (0, 0) on must stay.
    dc.FillRect({-50, -40, 10, 10}, TBrush{BS_SOLID, clBlack});
    EXPECT_EQ(dc.Page().GetPixel(0, 0), kWhite);
    EXPECT_EQ(dc.Page().GetPixel(49, 39), kWhite);
    EXPECT_EQ(dc.GetPixel(0, 0), kBlack);
    dc.FillRect({890, 710, 1000, 800}, TBrush{BS_SOLID, clBlack});
    EXPECT_EQ(dc.GetPixel(899, 719), kBlack);
    // Sheet pixel (950, 760) is device (900, 720), the first one past the printable area on both
    // sides, though the rectangle asked for goes on to the paper's edge.
    EXPECT_EQ(dc.Page().GetPixel(950, 760), kWhite);
}

TEST(DeviceContext, WindowsFaceNamesResolveToTheLiberationFaces)
{
    TRasterDC dc(Sheet());
    // The lower-case "arial" is there because Windows face names match whatever their case.
    const struct {
        const char* face;
        const char* family;
    } cases[] = {{"Arial", "Liberation Sans"}, {"Courier New", "Liberation Mono"},
                 {"Times New Roman", "Liberation Serif"}, {"arial", "Liberation Sans"}};
    for (const auto& c : cases) {
        dc.SelectFont(Font(c.face, -100));
        EXPECT_EQ(dc.GetTextFace(), c.family) << c.face;
    }
    LOGFONT f;
    // A LOGFONT face name has 32 places with the closing zero, so 31 characters fit and 32 are
    // refused instead of being cut to another name.
    EXPECT_FALSE(SetFaceName(f, std::string(32, 'x')));
    EXPECT_TRUE(SetFaceName(f, std::string(31, 'x')));
}

TEST(DeviceContext, FontHeightsAndWidthsFollowTheWindowsMetrics)
{
    TRasterDC dc(Sheet());
    // Liberation Sans: Windows ascent 1854 and descent 434 of 2048 units.
    dc.SelectFont(Font("Arial", -100));
    TEXTMETRIC tm = dc.GetTextMetrics();
    // 100 * 1854 / 2048 = 90.5 gives 91, and 100 * 434 / 2048 = 21.2 gives 21. Each is rounded by
    // itself and the height is their sum, 112; what exceeds the em of 100 is the internal leading,
    // 12.
    EXPECT_EQ(tm.tmAscent, 91);
    EXPECT_EQ(tm.tmDescent, 21);
    EXPECT_EQ(tm.tmHeight, 112);
    EXPECT_EQ(tm.tmInternalLeading, 12);
    // A positive height is the cell height.
    dc.SelectFont(Font("Arial", 112));
    EXPECT_EQ(dc.GetTextMetrics().tmHeight, 112);
    EXPECT_EQ(dc.GetTextExtent("H").cy, 112);

    // Courier New advances 0.6 em: ten characters of 100 pixels are 600
    // wide; a width of 30 squeezes them to 300.
    dc.SelectFont(Font("Courier New", -100));
    EXPECT_EQ(dc.GetTextExtent("ABCDEFGHIJ").cx, 600);
    // lfWidth sets the average character width. The natural advance is 60, so a width of 30 is a
    // horizontal stretch of one half, and the height is not touched.
    dc.SelectFont(Font("Courier New", -100, 30));
    EXPECT_EQ(dc.GetTextExtent("ABCDEFGHIJ").cx, 300);
    EXPECT_EQ(dc.GetTextMetrics().tmAveCharWidth, 30);
    // Greek 1253 text measures as its own letters, not as "?".
    EXPECT_EQ(dc.GetTextExtent(G("ΑΒΓΔΕΖΗΘΙΚ")).cx, 300);
    // Height 0 is 12 points.
    dc.SelectFont(Font("Arial", 0));
    // 12 points at 600 dpi are 12 * 600 / 72 = 100 pixels of em height, hence the factor 100.
    EXPECT_EQ(dc.GetTextMetrics().tmHeight, std::lround(std::lround(100 * 0.905) + std::lround(100 * 0.2119)));
}

TEST(DeviceContext, FontsTallerThanAnySheetStopAtTheTallest)
{
    // A mistyped size: the font is as tall as the tallest the drawing
    // takes, 2^20 pixels, whose metrics stay whole numbers that add up.
    TRasterDC dc(Sheet());
    dc.SelectFont(Font("Arial", -(1 << 20)));
    const TEXTMETRIC tallest = dc.GetTextMetrics();
    EXPECT_EQ(tallest.tmHeight, tallest.tmAscent + tallest.tmDescent);
    EXPECT_GT(tallest.tmAscent, (1 << 20) * 9 / 10);
    // INT32_MIN is the hard case, as its positive value does not fit in 32 bits and a plain
    // negation would overflow. The second height is just one pixel past the limit.
    for (const std::int32_t height : {INT32_MIN, -(1 << 20) - 1, -2000000000}) {
        dc.SelectFont(Font("Arial", height));
        const TEXTMETRIC tm = dc.GetTextMetrics();
        EXPECT_EQ(tm.tmHeight, tallest.tmHeight) << height;
        EXPECT_EQ(tm.tmAscent, tallest.tmAscent) << height;
    }
    // A positive height goes through the other calculation, from cell to em, and must end at the
    // same limit.
    dc.SelectFont(Font("Arial", INT32_MAX));
    EXPECT_EQ(dc.GetTextMetrics().tmHeight, tallest.tmHeight);
}

TEST(DeviceContext, TextLandsByItsCellAndAlignment)
{
    TRasterDC dc(Sheet());
    dc.SelectFont(Font("Arial", -100));
    dc.SetBkMode(TRANSPARENT);
    const int ascent = dc.GetTextMetrics().tmAscent; // 91
    const int width = dc.GetTextExtent("H").cx;       // 72
    // Each case gives the baseline for the same y of 300: the top of the cell puts it one ascent
    // lower, at 391, and the bottom puts it one descent higher, at 279.
    const struct {
        unsigned align;
        int base_y; // where the baseline falls for y = 300
    } cases[] = {{TA_LEFT | TA_TOP, 300 + ascent}, {TA_LEFT | TA_BASELINE, 300}, {TA_LEFT | TA_BOTTOM, 300 - 21}};
    for (const auto& c : cases) {
        // Starts from a blank sheet; ink left by the case before would widen the measured box.
        dc.StartPage();
        dc.SetTextAlign(c.align);
        dc.TextOut(300, 300, "H");
        TRect ink = Ink(dc, {200, 100, 500, 500});
        // H sits on the baseline and rises to its cap height (0.688 em).
        EXPECT_NEAR(ink.bottom + 1, c.base_y, 1) << c.align;
        // The cap height at this size is 0.688 * 100, about 69 pixels.
        EXPECT_NEAR(c.base_y - ink.top, 69, 2) << c.align;
        EXPECT_GE(ink.left, 300);
        EXPECT_LE(ink.left, 310);
    }
    const struct {
        unsigned align;
        int cell_left;
    } horizontal[] = {{TA_RIGHT, 300 - width}, {TA_CENTER, 300 - width / 2}};
    for (const auto& c : horizontal) {
        dc.StartPage();
        dc.SetTextAlign(c.align | TA_TOP);
        dc.TextOut(300, 300, "H");
        TRect ink = Ink(dc, {100, 100, 500, 500});
        // The strokes of H sit in the middle of its advance width, so the gap on the left is half
        // of what the ink leaves over. With a cell of 72 and ink 56 wide, that is (72 - 56) / 2 =
        // 8 pixels from the cell's left edge, which is 228 for right alignment and 264 for
        // centred.
        EXPECT_NEAR(ink.left - c.cell_left, (width - (ink.right - ink.left + 1)) / 2.0, 2) << c.align;
    }
}

TEST(DeviceContext, OpaqueTextFillsItsCells)
{
    TRasterDC dc(Sheet());
    dc.SelectFont(Font("Arial", -100));
    dc.SetBkColor(clGreen);
    dc.SetBkMode(OPAQUE);
    dc.TextOut(100, 100, "H");
    EXPECT_TRUE(Near(dc.GetPixel(101, 101), 0x008000));
    // The cell is 112 pixels high, rows 100 to 211, so this is its last row. Row 212 is not looked
    // at, which leaves one pixel of room for rounding.
    EXPECT_TRUE(Near(dc.GetPixel(101, 100 + 111), 0x008000));
    EXPECT_EQ(dc.GetPixel(101, 100 + 113), kWhite);

    dc.StartPage();
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(100, 100, "H");
    EXPECT_EQ(dc.GetPixel(101, 101), kWhite);
}

TEST(DeviceContext, EscapementTurnsTextCounterClockwiseAroundItsStart)
{
    TRasterDC dc(Sheet());
    dc.SetBkMode(TRANSPARENT);
    // 900 tenths of a degree is a quarter turn to the left: what ran right now runs up, and what
    // lay below the cell's top now lies to its right.
    dc.SelectFont(Font("Arial", -100, 0, 900));
    const int width = dc.GetTextExtent("HHHH").cx;
    dc.TextOut(400, 600, "HHHH");
    TRect ink = Ink(dc, {0, 0, 900, 720});
    // The line runs upwards from (400, 600); the cells lie right of x 400.
    EXPECT_GE(ink.left, 400 + 91 - 73);
    EXPECT_LE(ink.right, 400 + 91);
    EXPECT_LE(ink.bottom, 600);
    EXPECT_GE(ink.top, 600 - width);
    // Asks for most of the width as height, so a line that was shifted but not turned cannot pass.
    EXPECT_GT(ink.bottom - ink.top, width * 0.8);
}

TEST(DeviceContext, DrawTextBreaksLinesAndClipsToTheBox)
{
    TRasterDC dc(Sheet());
    dc.SelectFont(Font("Arial", -50));
    dc.SetBkMode(TRANSPARENT);
    const int cell = dc.GetTextMetrics().tmHeight;
    TRect box{100, 100, 400, 300};
    // "\r\n" is one break and a lone "\n" is another, so the text has three lines; counting "\r"
    // as a break of its own would give four. The return value is the height of all lines.
    EXPECT_EQ(dc.DrawText("H\r\nH\nH", box, DT_LEFT | DT_TOP | DT_NOPREFIX), 3 * cell);
    // Three lines, one cell apart.
    TRect second = Ink(dc, {100, 100 + cell, 400, 100 + 2 * cell});
    TRect first = Ink(dc, {100, 100, 400, 100 + cell});
    // The same letter stands in both rows, so the distance between their tops is exactly the line
    // step.
    EXPECT_EQ(second.top - first.top, cell);

    dc.StartPage();
    // Far too small for ten W's, so the ink must stop at the clip: the box's right and bottom are
    // exclusive, which makes 149 and 129 the last column and row allowed.
    TRect narrow{100, 100, 150, 130};
    dc.DrawText("WWWWWWWWWW & more", narrow, DT_NOPREFIX);
    EXPECT_LE(Ink(dc, {0, 0, 900, 720}).right, 149);
    EXPECT_LE(Ink(dc, {0, 0, 900, 720}).bottom, 129);
    dc.StartPage();
    // The same box without clipping: now the text must run well past it, which shows that it was
    // the clip that held it above.
    dc.DrawText("WWWWWWWWWW", narrow, DT_NOPREFIX | DT_NOCLIP);
    EXPECT_GT(Ink(dc, {0, 0, 900, 720}).right, 300);

    // An empty box to begin with. DT_CALCRECT sets its size from the text: the widest line across,
    // and one cell per line down.
    TRect calc{10, 10, 10, 10};
    dc.DrawText("WW\nW", calc, DT_CALCRECT);
    EXPECT_EQ(calc.right - calc.left, dc.GetTextExtent("WW").cx);
    EXPECT_EQ(calc.bottom - calc.top, 2 * cell);

    dc.StartPage();
    TRect centred{100, 100, 500, 300};
    dc.DrawText("H", centred, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    TRect ink = Ink(dc, {0, 0, 900, 720});
    // The middle of the box is (100 + 500) / 2 = 300.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 300, 2);
}

TEST(DeviceContext, PicturesLoadInEveryFormat)
{
    for (const char* name : {"halves.jpg", "halves_cmyk.jpg", "halves.bmp", "halves.gif", "halves.tif"}) {
        TBitmap picture;
        std::string error;
        ASSERT_TRUE(picture.LoadFromFile(DataFile(std::string("pictures/") + name), error)) << name << error;
        EXPECT_EQ(picture.Width(), 32) << name;
        EXPECT_EQ(picture.Height(), 16) << name;
        // The picture is red on the left and blue on the right, with the change at column 16.
        // Columns 4 and 28 are well away from it, where JPEG compression blends little, and the
        // wider tolerance takes in what colour error remains.
        EXPECT_TRUE(Near(picture.GetPixel(4, 8), kRed, 24)) << name << std::hex << picture.GetPixel(4, 8);
        EXPECT_TRUE(Near(picture.GetPixel(28, 8), kBlue, 24)) << name << std::hex << picture.GetPixel(28, 8);
    }
    TBitmap clear;
    std::string error;
    ASSERT_TRUE(clear.LoadFromFile(DataFile("pictures/green_clear.png"), error)) << error;
    EXPECT_TRUE(clear.HasAlpha());
    EXPECT_TRUE(Near(clear.GetPixel(4, 8), 0x008000, 2));
    // A transparent pixel is read as white, the colour of the paper.
    EXPECT_EQ(clear.GetPixel(28, 8), kWhite);

    // A load that fails must leave the bitmap as it was, so this one begins with a size no test
    // picture has.
    TBitmap kept(3, 3);
    EXPECT_FALSE(kept.LoadFromFile(DataFile("pictures/missing.png"), error));
    EXPECT_NE(error.find("missing.png"), std::string::npos);
    EXPECT_EQ(kept.Width(), 3);
    // Cleared so that the message of the missing file cannot pass for one about this file, which
    // can be read but holds no picture.
    error.clear();
    EXPECT_FALSE(kept.LoadFromFile(DataFile("not_a_picture.txt"), error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(kept.Width(), 3);
}

TEST(DeviceContext, BitmapsStretchSharplyOrSmoothlyAndTurnByThreePoints)
{
    TBitmap bars(2, 1);
    bars.Canvas().FillRect({0, 0, 1, 1}, TBrush{BS_SOLID, clBlack});
    EXPECT_EQ(bars.GetPixel(0, 0), kBlack);
    EXPECT_EQ(bars.GetPixel(1, 0), kWhite);

    TRasterDC dc(Sheet());
    // Two pixels over 100 columns take 50 each, and the change between columns 149 and 150 must be
    // sharp, with no grey in between.
    dc.StretchDraw({100, 100, 200, 110}, bars);
    EXPECT_EQ(dc.GetPixel(100, 105), kBlack);
    EXPECT_EQ(dc.GetPixel(149, 105), kBlack);
    EXPECT_EQ(dc.GetPixel(150, 105), kWhite);
    EXPECT_EQ(dc.GetPixel(150, 111), kWhite);

    TBitmap halves;
    std::string error;
    ASSERT_TRUE(halves.LoadFromFile(DataFile("pictures/halves.bmp"), error));
    // Top-left corner at (100, 500), top edge running up to (100, 300),
    // left edge running right to (300, 500): a quarter turn to the left.
    const TPointF corners[3] = {{100, 500}, {100, 300}, {300, 500}};
    dc.DrawPicture(corners, halves);
    EXPECT_TRUE(Near(dc.GetPixel(200, 450), kRed));
    EXPECT_TRUE(Near(dc.GetPixel(200, 350), kBlue));
    EXPECT_EQ(dc.GetPixel(200, 510), kWhite);
    EXPECT_EQ(dc.GetPixel(310, 400), kWhite);

    dc.DrawPicture(TRect{400, 100, 720, 260}, halves);
    EXPECT_TRUE(Near(dc.GetPixel(450, 180), kRed));
    EXPECT_TRUE(Near(dc.GetPixel(680, 180), kBlue));
    // A picture squeezed to nothing draws nothing and breaks nothing.
    dc.DrawPicture(TRect{10, 10, 10, 50}, halves);
    dc.FillRect({10, 10, 12, 12}, TBrush{BS_SOLID, clBlack});
    EXPECT_EQ(dc.GetPixel(10, 10), kBlack);
}

TEST(DeviceContext, PngKeepsThePage)
{
    ScratchFolder scratch;
    TRasterDC dc(Sheet());
    dc.FillRect({0, 0, 100, 100}, TBrush{BS_SOLID, clRed});
    ASSERT_TRUE(dc.WritePng(scratch / "page.png"));
    TBitmap back;
    std::string error;
    ASSERT_TRUE(back.LoadFromFile(scratch / "page.png", error)) << error;
    // The file holds the whole sheet with its margins, not just the printable area, so device (10,
    // 10) is found at (60, 50).
    EXPECT_EQ(back.Width(), 1000);
    EXPECT_EQ(back.GetPixel(50 + 10, 40 + 10), kRed);
    EXPECT_EQ(back.GetPixel(10, 10), kWhite);
    // The folder is not created on the way; the call fails and leaves the reason in the last
    // error.
    EXPECT_FALSE(dc.WritePng(scratch / "no/such/folder/page.png"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(DeviceContext, PdfPagesCarryTheirSizesAndTextPositions)
{
    ScratchFolder scratch;
    const std::string file = scratch / "two pages.pdf";
    auto dc = CreatePdfDC(file, Sheet());
    EXPECT_EQ(dc->StartPage(), 0); // no document yet
    ASSERT_GT(dc->StartDoc("Two pages"), 0);
    ASSERT_GT(dc->StartPage(), 0);
    dc->SelectFont(Font("Arial", -100));
    dc->SetBkMode(TRANSPARENT);
    dc->TextOut(600, 300, "Orvik");
    const int width = dc->GetTextExtent("Orvik").cx;
    ASSERT_GT(dc->EndPage(), 0);
    TPageSetup landscape = Sheet();
    // Turned paper can be set only between two pages here: after EndPage and before the next
    // StartPage. The font selected for the first page is still used on the second.
    std::swap(landscape.PaperWidth, landscape.PaperHeight);
    ASSERT_TRUE(dc->ResetPage(landscape));
    ASSERT_GT(dc->StartPage(), 0);
    dc->TextOut(100, 100, G("Καλημέρα"));
    ASSERT_GT(dc->EndPage(), 0);
    ASSERT_GT(dc->EndDoc(), 0);

    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 2);
    std::unique_ptr<poppler::page> first(doc->create_page(0));
    EXPECT_NEAR(first->page_rect().width(), 1000 * 72.0 / 600, 0.01);
    EXPECT_NEAR(first->page_rect().height(), 800 * 72.0 / 600, 0.01);
    auto boxes = first->text_list();
    // poppler gives one box per word, so a single box also shows that the letters were not placed
    // so far apart that the word falls into pieces.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text().to_latin1(), "Orvik");
    // The cell's top-left corner is device (600, 300), sheet (650, 340).
    const double pt = 72.0 / 600;
    // PDF sizes are in points, 72 to the inch: the left edge is 650 * 72 / 600 = 78 points from
    // the sheet's edge, not from the printable area's.
    EXPECT_NEAR(boxes[0].bbox().left(), 650 * pt, 1.0);
    EXPECT_NEAR(boxes[0].bbox().right(), (650 + width) * pt, 1.0);
    EXPECT_NEAR(boxes[0].bbox().top(), 340 * pt, 1.5);
    EXPECT_NEAR(boxes[0].bbox().bottom(), (340 + 112) * pt, 1.5);

    std::unique_ptr<poppler::page> second(doc->create_page(1));
    EXPECT_NEAR(second->page_rect().width(), 800 * 72.0 / 600, 0.01);
    auto greek = second->text_list();
    ASSERT_EQ(greek.size(), 1u);
    // Reading the letters back as Greek shows that the PDF maps its glyphs to characters, so the
    // text can be searched and copied.
    const auto utf8 = greek[0].text().to_utf8();
    EXPECT_EQ(std::string(utf8.begin(), utf8.end()), "Καλημέρα");
    EXPECT_NE(ReadFileText(file).find("Two pages"), std::string::npos);
}

TEST(DeviceContext, PostScriptFileHasItsPages)
{
    ScratchFolder scratch;
    const std::string file = scratch / "pages.ps";
    auto dc = CreatePostScriptDC(file, Sheet());
    ASSERT_GT(dc->StartDoc("Pages"), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(dc->StartPage(), 0);
        dc->TextOut(100, 100, "Page");
        ASSERT_GT(dc->EndPage(), 0);
    }
    ASSERT_GT(dc->EndDoc(), 0);
    const std::string ps = ReadFileText(file);
    // A search from the end limited to position 0 can match only at the start, so this asks
    // whether the file begins with the PostScript header.
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0", 0), 0u);
    EXPECT_NE(ps.find("%%Pages: 2"), std::string::npos);
    EXPECT_NE(ps.find("%%Title: Pages"), std::string::npos);
}

TEST(DeviceContext, FileThatCannotBeWrittenFailsTheDocument)
{
    auto dc = CreatePdfDC("/nonexistent-folder/x.pdf", Sheet());
    // Creating the context reports nothing about the path; the failure shows at StartDoc, and
    // without a document StartPage fails as well.
    EXPECT_EQ(dc->StartDoc("x"), 0);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(dc->StartPage(), 0);

    ScratchFolder scratch;
    auto aborted = CreatePdfDC(scratch / "aborted.pdf", Sheet());
    ASSERT_GT(aborted->StartDoc("x"), 0);
    ASSERT_GT(aborted->StartPage(), 0);
    aborted->AbortDoc();
    // An aborted document must leave no half-written file behind.
    EXPECT_FALSE(std::filesystem::exists(scratch / "aborted.pdf"));
}

TEST(DeviceContext, CHandleDrawsOnThePage)
{
    TRasterDC dc(Sheet());
    orvik_dc* h = dc.Handle();
    EXPECT_EQ(orvik_dc_get_device_caps(h, LOGPIXELSX), 600);
    // A null handle is answered with 0 here.
    EXPECT_EQ(orvik_dc_get_device_caps(nullptr, LOGPIXELSX), 0);
    orvik_dc_fill_rect(h, 10, 10, 20, 20, 0x0000FF);
    EXPECT_EQ(dc.GetPixel(15, 15), kRed);

    const unsigned pixels[2] = {0x000000, 0xFFFFFF};
    orvik_dc_draw_pixels(h, pixels, 2, 1, 8, 100, 100, 140, 120);
    // Two pixels spread over x 100 to 140 take 20 columns each, so the change falls exactly at
    // 120.
    EXPECT_EQ(dc.GetPixel(119, 110), kBlack);
    EXPECT_EQ(dc.GetPixel(120, 110), kWhite);

    // Turned a quarter to the left around (300, 300): a bar drawn along x
    // runs upwards.
    orvik_dc_push_transform(h, 300, 300, 90);
    // Coordinates now count from the turned origin: the bar's length along x goes up and its
    // thickness along y goes right, so it covers x 300 to 310 and y 200 to 300.
    orvik_dc_fill_rect(h, 0, 0, 100, 10, 0);
    orvik_dc_pop_transform(h);
    orvik_dc_pop_transform(h); // one too many: ignored
    EXPECT_EQ(dc.GetPixel(305, 250), kBlack);
    EXPECT_EQ(dc.GetPixel(350, 295), kWhite);

    const double advance = orvik_dc_text_out(h, 400, 500, "HH", "Arial", 100, 0, 0);
    // The advance comes back as a fraction, 72.2 pixels for each H, so that callers can place the
    // next text without adding up rounding errors.
    EXPECT_NEAR(advance, 2 * 72.2, 1);
    TRect ink = Ink(dc, {390, 380, 600, 520});
    // The y given to this call is the baseline, since the letters end at 500 instead of starting
    // there.
    EXPECT_NEAR(ink.bottom + 1, 500, 1);
    // -1 marks a failure, which a width of 0 could not do.
    EXPECT_EQ(orvik_dc_text_out(h, 0, 0, nullptr, "Arial", 10, 0, 0), -1);
}

// A print thread that has just started draws with the fonts the process
// resolved and the lines it shaped already.
TEST(DeviceContext, ANewThreadFindsTheFontsAndLinesOfTheProcess)
{
    const LOGFONT font = Font("Arial", -77);
    TRasterDC warm(Sheet());
    warm.SelectFont(font);
    warm.TextOut(10, 10, G("Σύνολο"));
    // Taken after the first page is drawn, so the font and the line are already in the engine and
    // the second page has no reason to add to any count.
    const TTextEngineCounts before = TextEngineCounts();
    auto fresh = std::make_unique<TRasterDC>(Sheet());
    // The thread is joined at once, so it is over before the counts and the pixels are read, and
    // no lock is needed here.
    std::thread([&] {
        fresh->SelectFont(font);
        fresh->TextOut(10, 10, G("Σύνολο"));
    }).join();
    const TTextEngineCounts after = TextEngineCounts();
    EXPECT_EQ(after.FontMaps, before.FontMaps);
    EXPECT_EQ(after.FontsOnMap, before.FontsOnMap);
    EXPECT_EQ(after.Lines, before.Lines);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 600; ++x)
            ASSERT_EQ(fresh->GetPixel(x, y), warm.GetPixel(x, y)) << x << "," << y;
}

// A print file may ask for any number of font sizes (a PCL document one
// per font command): the text engine keeps a bounded number of fonts and
// lines, and makes its font map anew before what Pango and fontconfig keep
// for it grows without end; what is drawn stays the same.
TEST(DeviceContext, ThousandsOfFontSizesAndTextsKeepTheTextEngineBounded)
{
    // Drawn before the engine is filled, so the last comparison sets a page from the first fonts
    // against one whose fonts had to be made again.
    const auto reference = DrawTwoTexts();
    const unsigned long maps = TextEngineCounts().FontMaps;
    {
        TRasterDC dc(Sheet());
        // No two heights are equal, so each step asks for a new font. With at most
        // kTextFontsPerMap fonts on a map, one more than twice that number needs at least three
        // maps: for a limit of 10, 21 fonts fill two and start a third.
        for (std::size_t height = 1; height <= 2 * kTextFontsPerMap + 1; ++height) {
            dc.SelectFont(Font(height % 2 ? "Arial" : "Courier New", -static_cast<int>(height)));
            dc.GetTextExtent("Total " + std::to_string(height));
            const TTextEngineCounts counts = TextEngineCounts();
            // Checked after each font and not just at the end, as a count that overshoots and is
            // then cleared would otherwise go unseen.
            ASSERT_LE(counts.Fonts, kTextFonts) << height;
            ASSERT_LE(counts.FontsOnMap, kTextFontsPerMap) << height;
        }
        dc.SelectFont(Font("Arial", -20));
        // One font with more different texts than the engine may keep, so the limit on lines is
        // reached without a change of font.
        for (std::size_t n = 0; n < kTextLines + 100; ++n) {
            dc.GetTextExtent(std::to_string(n));
            ASSERT_LE(TextEngineCounts().Lines, kTextLines) << n;
        }
    }
    // Two further maps at least, beyond those made before the loop.
    EXPECT_GE(TextEngineCounts().FontMaps, maps + 2);
    ExpectSamePage(*DrawTwoTexts(), *reference);
}

// Print threads of different printers compose pages at the same time.
TEST(DeviceContext, ContextsOnSeveralThreadsDrawAlike)
{
    const auto reference = DrawTwoTexts();
    // Given its full size before any thread starts: the threads keep references to its elements,
    // which a growing vector would move.
    std::vector<std::unique_ptr<TRasterDC>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result] {
            // Each round makes a new context and drops the last one, so contexts come and go on
            // one thread while others draw. A thread writes only to its own element.
            for (int i = 0; i < 5; ++i)
                result = DrawTwoTexts();
        });
    for (auto& t : threads)
        t.join();
    // Compared after all threads are joined, on the test's own thread, so no page is read while it
    // is still being drawn.
    for (const auto& result : results)
        ExpectSamePage(*result, *reference);
}
