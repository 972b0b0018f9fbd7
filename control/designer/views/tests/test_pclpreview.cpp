// A PCL sample's page under the form: the pieces its tokens give and their
// drawing.
#include "control/designer/views/gdipage.h"
#include "control/designer/views/pclpreview.h"

#include "platform/base/memstream.h"
#include "platform/gfx/font.h"
#include "support/settings/records.h"

#include <gtest/gtest.h>

namespace {

std::vector<cPCLCOMMAND> Tokens(const std::string& data)
{
    // The parser gets the stream straight after the write, with no seek back to the start here.
    platform::TMemoryStream stream;
    stream.Write(data.data(), static_cast<std::int64_t>(data.size()));
    std::vector<cPCLCOMMAND> tokens;
    ParsePclStream(stream, tokens, 2002);
    return tokens;
}

std::string E(const std::string& rest)
{
    return "\x1b" + rest;
}

} // namespace

// Outputs are tenths of a millimetre, 254 to the inch, while PCL counts either 720 decipoints or
// the current units to the inch. So 300 units at 600 per inch are half an inch, 127, and the same
// 300 after a switch to 300 per inch are a full inch, 254.
TEST(PclPreview, PlacesTextByTheCursor)
{
    const struct {
        std::string data;
        std::string out_x, out_y;
    } cases[] = {
        {E("*p300X") + "A", "127", "0"},                 // 360 decipoints at 600 units per inch
        {E("&u300D") + E("*p300X") + "A", "254", "0"},   // 720 decipoints
        {E("&a1440H") + "A", "508", "0"},                // two inches
        {E("&a720V") + E("&a-72H") + "A", "-24", "254"}, // a sign does not make it relative
        {E("&u0D") + E("*p300X") + "A", "127", "0"},     // a unit of 0 is no unit
        {E("*p300x600Y") + "A", "127", "254"},           // combined parameters
    };
    // Each sample holds a single letter, so one piece must come out. The messages print the data
    // from its second character on, which keeps the leading escape byte out of the test log.
    for (const auto& c : cases) {
        const auto pieces = PclPagePieces(Tokens(c.data), 0, "");
        ASSERT_EQ(pieces.size(), 1u) << c.data.substr(1);
        EXPECT_EQ(pieces[0].Text, "A");
        EXPECT_EQ(pieces[0].Object.GetValue("Out_X"), c.out_x) << c.data.substr(1);
        EXPECT_EQ(pieces[0].Object.GetValue("Out_Y"), c.out_y) << c.data.substr(1);
        EXPECT_EQ(pieces[0].Object.GetValue("NoRect"), "1");
        EXPECT_EQ(pieces[0].Object.GetValue("Font"), ""); // no font command seen
    }
}

TEST(PclPreview, FontsCarryOverPages)
{
    // A form feed parts "two" from "three", so page 0 gives two pieces and page 1 the other two.
    // The fonts are set partly before the break, which shows whether the state at the end of one
    // page still holds on the next.
    const auto tokens = Tokens(E("(s1p12v3B") + "one" + E("(s16.67H") + "two\f" + "three" + E("(s0P") + "four");
    const auto first = PclPagePieces(tokens, 0, "");
    ASSERT_EQ(first.size(), 2u);
    platform::TFont font;
    ASSERT_TRUE(StrToFont(font, first[0].Object.GetValue("Font")));
    EXPECT_EQ(font.Name, "Arial");
    EXPECT_EQ(font.Size, 12);
    EXPECT_EQ(font.Style, platform::fsBold);
    EXPECT_EQ(first[0].Object.GetValue("Out_Cpi"), "");
    EXPECT_EQ(first[1].Object.GetValue("Out_Cpi"), "16.670000");
    const auto second = PclPagePieces(tokens, 1, "");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].Text, "three");
    ASSERT_TRUE(StrToFont(font, second[0].Object.GetValue("Font")));
    EXPECT_EQ(font.Name, "Arial"); // set on page 0
    EXPECT_EQ(second[0].Object.GetValue("Out_Cpi"), "16.670000");
    ASSERT_TRUE(StrToFont(font, second[1].Object.GetValue("Font")));
    EXPECT_EQ(font.Name, "Courier New");
    EXPECT_EQ(second[1].Object.GetValue("Out_Cpi"), ""); // cleared with the typeface
    // Asking for a page past the last one gives no pieces rather than an error.
    EXPECT_TRUE(PclPagePieces(tokens, 2, "").empty());
}

TEST(PclPreview, RectanglesAndPjl)
{
    // The size set by the first rectangle command stays in force for the later ones. Fill 3 gives
    // no piece here and the PJL line gives no text, so just the grey and the black rectangle
    // remain.
    const auto pieces =
        PclPagePieces(Tokens("@pjl enter language\r" + E("*c100h50v2P") + E("*c3P") + E("&a720H") + E("*c0P")), 0, "");
    ASSERT_EQ(pieces.size(), 2u);
    const cOBJECT& silver = pieces[0].Object;
    EXPECT_EQ(silver.Kind, OBJ_RECTANGLE);
    // 100 decipoints are 35.28 tenths of a millimetre and 50 are 17.64, so the sizes come out
    // rounded to the nearest whole, 35 and 18.
    EXPECT_EQ(silver.GetValue("Out_Width"), "35");
    EXPECT_EQ(silver.GetValue("Out_Height"), "18");
    EXPECT_EQ(silver.GetValue("Inside_color"), "12632256");
    EXPECT_EQ(pieces[1].Object.GetValue("Inside_color"), "0");
    EXPECT_EQ(pieces[1].Object.GetValue("Out_X"), "254");
    // Nothing without a size.
    EXPECT_TRUE(PclPagePieces(Tokens(E("*c0P")), 0, "").empty());
}

TEST(PclPreview, DrawnUnderTheForm)
{
    // A black box one inch from the left and top, half an inch square.
    const auto tokens = Tokens(E("&a720H") + E("&a720V") + E("*c360h360v0P"));
    cXMLPAGEDATA form;
    cGDIPAGE page;
    // The page holds pointers to the form and the tokens, so both must live as long as it is
    // drawn.
    page.Form = &form;
    page.Pcl = &tokens;
    std::vector<cDRAW> boxes;
    auto dc = RenderGdiPage(page, boxes, true);
    const auto& bitmap = dc->Page();
    // The page is drawn at 100 pixels to the inch, so the box covers about 100 to 150 both ways:
    // 125 is its middle and 90 lies outside. The mask drops the top byte, which is not part of the
    // colour.
    EXPECT_EQ(bitmap.GetPixel(125, 125) & 0xFFFFFF, 0u);
    EXPECT_EQ(bitmap.GetPixel(90, 90) & 0xFFFFFF, 0xFFFFFFu);
    // The sample has no second page, so the place that was black must be blank paper again.
    page.PclPage = 1;
    dc = RenderGdiPage(page, boxes, true);
    EXPECT_EQ(dc->Page().GetPixel(125, 125) & 0xFFFFFF, 0xFFFFFFu);
}
