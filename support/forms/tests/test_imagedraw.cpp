/*
 * Draws small picture files onto a white raster page and checks pixels a few dots inside and
 * outside the edges where each picture should land. The fixture writes the pictures as PNG files
 * before each test, and the drawing functions load them by path. One picture has two differently
 * coloured halves, so the colours show which way it was turned; the other has a single colour and
 * is used for stretching.
 */
#include "support/forms/imagedraw.h"

#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000;

// Compares the three colour bytes separately, each allowed to differ by up to 24, so pixels
// slightly changed by scaling still match.
bool Near(COLORREF c, COLORREF want)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 24)
            return false;
    return true;
}

TPageSetup Sheet()
{
    TPageSetup s;
    s.ResX = s.ResY = 300;
    s.PaperWidth = 800;
    s.PaperHeight = 600;
    return s;
}

class ImageDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 200 x 100: the left half red, the right half blue.
        TBitmap wide(200, 100);
        wide.Canvas().FillRect({0, 0, 100, 100}, TBrush{BS_SOLID, clRed});
        wide.Canvas().FillRect({100, 0, 200, 100}, TBrush{BS_SOLID, clBlue});
        ASSERT_TRUE(wide.SaveToPng(Wide()));
        TBitmap square(100, 100);
        square.Canvas().FillRect({0, 0, 100, 100}, TBrush{BS_SOLID, clRed});
        ASSERT_TRUE(square.SaveToPng(Square()));
    }
    std::string Wide() const { return scratch_ / "wide.png"; }
    std::string Square() const { return scratch_ / "square.png"; }

    // The page of a deviated drawing into the box.
    std::unique_ptr<TRasterDC> Deviated(const TRect& box, double angle)
    {
        auto dc = std::make_unique<TRasterDC>(Sheet());
        std::string error;
        // A fatal assertion needs a void function, so a failed drawing is only recorded and the
        // page is still returned.
        EXPECT_TRUE(DeviationDraw(*dc, box, Wide(), error, angle)) << error;
        return dc;
    }

    static bool SamePixels(const TRasterDC& a, const TRasterDC& b)
    {
        // Samples every third pixel each way; the limits repeat the page size set in Sheet() and
        // must change with it.
        for (int y = 0; y < 600; y += 3)
            for (int x = 0; x < 800; x += 3)
                if (a.GetPixel(x, y) != b.GetPixel(x, y))
                    return false;
        return true;
    }

    ScratchFolder scratch_;
};

} // namespace

TEST_F(ImageDraw, AngleZeroKeepsProportionsCentredInTheBox)
{
    auto dc = Deviated({100, 100, 400, 400}, 0);
    // 300 x 150, from y 175 to 325.
    EXPECT_TRUE(Near(dc->GetPixel(105, 250), kRed));
    EXPECT_TRUE(Near(dc->GetPixel(395, 250), kBlue));
    EXPECT_TRUE(Near(dc->GetPixel(200, 178), kRed));
    EXPECT_TRUE(Near(dc->GetPixel(300, 322), kBlue));
    EXPECT_EQ(dc->GetPixel(250, 170), kWhite);
    EXPECT_EQ(dc->GetPixel(250, 330), kWhite);
}

TEST_F(ImageDraw, QuarterTurnFitsTheTurnedPicture)
{
    auto dc = Deviated({500, 100, 600, 200}, 90);
    // 50 wide and 100 high, centred: x 525 to 575; turned to the left, so
    // the picture's left (red) half is at the bottom.
    EXPECT_TRUE(Near(dc->GetPixel(550, 175), kRed));
    EXPECT_TRUE(Near(dc->GetPixel(550, 125), kBlue));
    // Row 150 is the seam between the halves, so either colour will do; what counts is that the
    // picture reaches x 527.
    EXPECT_TRUE(Near(dc->GetPixel(527, 150), kBlue) || Near(dc->GetPixel(527, 150), kRed));
    EXPECT_EQ(dc->GetPixel(520, 150), kWhite);
    EXPECT_EQ(dc->GetPixel(580, 150), kWhite);
}

TEST_F(ImageDraw, AnglesOutsideAFullTurnAreClampedOrWrapped)
{
    const TRect box{100, 100, 400, 400};
    // 450 is cut to a full turn of 360, not wrapped to 90, while -90 wraps to 270.
    EXPECT_TRUE(SamePixels(*Deviated(box, 450), *Deviated(box, 360)));
    EXPECT_TRUE(SamePixels(*Deviated(box, -90), *Deviated(box, 270)));
    // Shows that the comparison can tell two turns apart.
    EXPECT_FALSE(SamePixels(*Deviated(box, 90), *Deviated(box, 270)));
}

TEST_F(ImageDraw, StretchedIntoTheBoxWithoutKeepingProportions)
{
    TRasterDC dc(Sheet());
    std::string error;
    // Left, top, right and bottom: the 100 x 100 picture fills 300 x 100. With proportions kept it
    // would span only x 200 to 300, leaving x 102 white.
    ASSERT_TRUE(DrawImageFile(dc, Square(), error, 100, 400, 400, 500));
    EXPECT_TRUE(Near(dc.GetPixel(102, 402), kRed));
    EXPECT_TRUE(Near(dc.GetPixel(397, 497), kRed));
    EXPECT_EQ(dc.GetPixel(403, 450), kWhite);
    EXPECT_EQ(dc.GetPixel(250, 503), kWhite);
}

TEST_F(ImageDraw, PictureThatCannotBeLoaded)
{
    TRasterDC dc(Sheet());
    std::string error;
    EXPECT_FALSE(DeviationDraw(dc, {0, 0, 10, 10}, scratch_ / "none.png", error, 10));
    EXPECT_EQ(error.rfind("DeviationDraw error ", 0), 0u) << error;
    EXPECT_FALSE(DrawImageFile(dc, scratch_ / "none.png", error, 0, 0, 10, 10));
    // The same string is reused, so this message must replace the earlier one, not follow it.
    EXPECT_EQ(error.rfind("Image::FromFile error ", 0), 0u) << error;
}
