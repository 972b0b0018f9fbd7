/*
 * Runs the layout operations on small pages built in memory and compares the property strings they
 * leave behind. An object holds its place twice, as a text cell (Line, Col, Width) and as a
 * printed box (the Out_ values), and the tests pin when one follows the other. Ids start at 1 in
 * the order of adding, while GetAt counts from 0.
 */
#include "control/designer/form/layoutops.h"

#include <gtest/gtest.h>

namespace {

using V = std::vector<std::string>;

V Geometry(const cOBJECT& o)
{
    return {o.GetValue("Out_X"), o.GetValue("Out_Y"), o.GetValue("Out_Width"), o.GetValue("Out_Height")};
}

} // namespace

TEST(LayoutOps, BoxesDrawnInPixels)
{
    // A pixel is 2.54 units here and fractions are cut: left 100 gives 254, and the height of 30
    // gives 76.2, stored as 76. A line does not run through the middle of the box: the horizontal
    // one lies 10 pixels below the top (60 * 2.54 = 152), the vertical one 10 pixels from the left
    // (110 * 2.54 = 279).
    const platform::TRect box{100, 50, 300, 80};
    const struct {
        std::uint8_t kind;
        V geometry;
    } cases[] = {
        {OBJ_RECTANGLE, {"254", "127", "508", "76"}},
        {OBJ_HORZLINE, {"254", "152", "508", "0"}},
        {OBJ_VERTLINE, {"279", "127", "0", "76"}},
    };
    for (const auto& c : cases) {
        cXMLPAGEDATA page;
        page.AddObject(c.kind);
        StoreBoxOfObject(page, 1, box, 100);
        EXPECT_EQ(Geometry(*page.GetAt(0)), c.geometry) << int(c.kind);
        EXPECT_EQ(LineKindOf(page, 1), c.kind == OBJ_RECTANGLE ? std::uint8_t(OBJ_OTHER) : c.kind);
    }
    cXMLPAGEDATA page;
    // No object has id 5, so nothing is stored and none is made for it.
    StoreBoxOfObject(page, 5, box, 100);
    EXPECT_EQ(page.Count(), 0);
    const std::int32_t id = AddObjectAtBox(page, box, 100, OBJ_TEXT);
    EXPECT_EQ(page.FindById(id)->GetValue("Text"), "More text");
    EXPECT_EQ(page.FindById(id)->GetValue("Width"), "1");
    EXPECT_EQ(LineKindOf(page, 99), OBJ_OTHER);
}

TEST(LayoutOps, TextPositions)
{
    cXMLPAGEDATA page;
    PageTransform grid;
    // Line and column go in counted from 0 and are stored counted from 1. At 25.4 units a column,
    // 4 columns give 101.6, cut to 101, and 6 give a width of 152; two lines of 42.33 give 84.
    const std::int32_t id = AddSourceAtCell(page, grid, 2, 4, nullptr, 6);
    const cOBJECT& o = *page.FindById(id);
    EXPECT_EQ((V{o.GetValue("Line"), o.GetValue("Col"), o.GetValue("Width")}), (V{"3", "5", "6"}));
    EXPECT_EQ(Geometry(o), (V{"101", "84", "152", "42"}));

    // -1 leaves a value alone. With true, the text line changes but Out_Y stays at 84.
    SetObjectCell(page, grid, id, 0, true, -1, -1);
    EXPECT_EQ(page.FindById(id)->GetValue("Line"), "1");
    EXPECT_EQ(page.FindById(id)->GetValue("Out_Y"), "84");
    // The last two arguments are the width, then the column from 0: column 1 gives Out_X 25, width
    // 2 gives Out_Width 50.
    SetObjectCell(page, grid, id, -1, false, 2, 1);
    EXPECT_EQ(Geometry(*page.FindById(id)), (V{"25", "84", "50", "42"}));

    // A copy lower keeps the template's other properties.
    page.FindById(id)->Properties["FieldName"] = "X";
    const std::int32_t down = DuplicateObjectDown(page, id, 42);
    EXPECT_EQ(page.FindById(down)->GetValue("Line"), "2");
    EXPECT_EQ(page.FindById(down)->GetValue("Out_Y"), "126");
    EXPECT_EQ(page.FindById(down)->GetValue("FieldName"), "X");
    const std::int32_t up = DuplicateObjectUp(page, id, 42);
    EXPECT_EQ(page.FindById(up)->GetValue("Line"), "0");
    EXPECT_EQ(DuplicateObjectUp(page, up, 42), -1);
}

TEST(LayoutOps, SplitsAFieldAtAColumn)
{
    cXMLPAGEDATA page;
    page.AddObject(OBJ_SOURCE)->Properties = {{"Col", "10"}, {"Width", "8"}, {"Out_X", "500"}, {"Out_Width", "200"}};
    // The field covers columns 10 to 17. Cut before 13 it keeps 3 of 8 columns and so 200 * 3 / 8
    // = 75 of the printed width; the new part gets 5 columns and 125, starting at 500 + 75.
    const std::int32_t part = SplitObjectAtColumn(page, 1, 13);
    ASSERT_EQ(part, 2);
    EXPECT_EQ(page.FindById(1)->GetValue("Width"), "3");
    EXPECT_EQ(page.FindById(1)->GetValue("Out_Width"), "75");
    const cOBJECT& p = *page.FindById(2);
    EXPECT_EQ((V{p.GetValue("Col"), p.GetValue("Width"), p.GetValue("Out_X"), p.GetValue("Out_Width")}),
              (V{"13", "5", "575", "125"}));
    // Object 2 now covers 13 to 17, so 18 is the first column past its end. A column outside the
    // field splits nothing.
    for (int column : {10, 18, 40, 2})
        EXPECT_EQ(SplitObjectAtColumn(page, 2, column), -1) << column;
    page.AddObject(OBJ_SOURCE)->Properties = {{"Col", "1"}, {"Width", "0"}};
    EXPECT_EQ(SplitObjectAtColumn(page, 3, 1), -1);
}

TEST(LayoutOps, AutoParseMakesOneFieldPerWord)
{
    cXMLPAGEDATA page;
    page.AddObject(OBJ_SOURCE);
    page.AddObject(OBJ_RECTANGLE);
    const TDocPage lines = {"  ABC  DEF\r", "", "x"};
    AutoParseFields(page, PageTransform{}, lines);
    ASSERT_EQ(page.Count(), 4);
    EXPECT_EQ(page.GetAt(0)->Kind, OBJ_RECTANGLE);
    EXPECT_EQ((V{page.GetAt(1)->GetValue("Col"), page.GetAt(2)->GetValue("Col"), page.GetAt(3)->GetValue("Line")}),
              (V{"3", "8", "3"}));
    EXPECT_EQ(page.GetAt(1)->GetValue("Width"), "3");
    EXPECT_EQ(page.GetAt(2)->GetValue("Width"), "3");
}

TEST(LayoutOps, RepositionKeepsCharactersAndLines)
{
    cXMLPAGEDATA page;
    cOBJECT* field = page.AddObject(OBJ_SOURCE);
    field->Properties = {{"Out_X", "354"}, {"Out_Width", "254"}, {"Out_Y", "500"}, {"Out_Height", "42"}};
    cOBJECT* text = page.AddObject(OBJ_TEXT);
    text->Properties = {{"Out_Y", "100"}};
    PageTransform before, after;
    before.marginLeft = 100;
    after.cpi = 12;
    after.marginLeft = 50;
    // A width scales without the margin: 254 * 10 / 12 = 211.6, cut to 211. The vertical values
    // stay because lpi and top margin are equal on both sides.
    RepositionObjects(page, before, after);
    EXPECT_EQ(Geometry(*page.GetAt(0)), V({"261", "500", "211", "42"})); // (354-100)*10/12+50
    EXPECT_EQ(page.GetAt(1)->GetValue("Out_X"), ""); // not made up where there was none
    after.lpi = 8;
    after.marginTop = 10;
    // Copying first leaves only the vertical values different: 500 * 6 / 8 + 10 = 385, 42 * 6 / 8
    // = 31.5 cut to 31, and 100 * 6 / 8 + 10 = 85.
    before = after;
    before.lpi = 6;
    before.marginTop = 0;
    RepositionObjects(page, before, after);
    EXPECT_EQ(Geometry(*page.GetAt(0)), V({"261", "385", "211", "31"}));
    EXPECT_EQ(page.GetAt(1)->GetValue("Out_Y"), "85");
    // An unchanged grid and a grid without density change nothing.
    before = after;
    after.cpi = 0;
    RepositionObjects(page, before, after);
    EXPECT_EQ(Geometry(*page.GetAt(0)), V({"261", "385", "211", "31"}));
}
