/*
 * Exercises the form editor's operations on a page of objects: editing, copying, ordering,
 * sorting, aligning, and the save and close cycle of the editor window. Small pages are built in
 * memory by MakePage, changed by one call, and compared through ListIds, DrawOrder and Values. An
 * object's place in the list, its Id and its Sequence are separate things, and many cases check
 * which of them an operation may change. Where the file matters, SavedAndRead sends the page
 * through the writer and the reader.
 */
#include "control/designer/form/formedit.h"
#include "control/designer/form/groupalign.h"
#include "control/designer/form/xmleditor.h"

#include "platform/tests/scratch.h"
#include "support/forms/xmlsave.h"

#include <gtest/gtest.h>

namespace {

// A page of objects given as (kind, properties), Ids and Sequences 1, 2, ...
cXMLPAGEDATA MakePage(std::initializer_list<std::pair<std::uint8_t, std::map<std::string, std::string>>> objects)
{
    cXMLPAGEDATA page;
    // AddObject returns the new object, so its properties can be set in place; Ids follow the
    // order of the list given.
    for (const auto& [kind, props] : objects)
        page.AddObject(kind)->Properties = props;
    return page;
}

// Ids in list order, which sorting changes, as against DrawOrder below, which follows Sequence.
std::vector<std::int32_t> ListIds(const cXMLPAGEDATA& page)
{
    std::vector<std::int32_t> ids;
    for (const auto& o : page.Objects())
        ids.push_back(o.Id);
    return ids;
}

// Ids in Sequence order.
std::vector<std::int32_t> DrawOrder(const cXMLPAGEDATA& page)
{
    std::vector<std::int32_t> ids;
    // IdAtSequence takes a position counted from 0, while the Sequence numbers themselves start at
    // 1.
    for (int n = 0; n < page.Count(); ++n)
        ids.push_back(page.IdAtSequence(n));
    return ids;
}

// One entry per object in list order; an object without the property contributes an empty text, so
// the result always has Count() entries.
std::vector<std::string> Values(const cXMLPAGEDATA& page, const std::string& name)
{
    std::vector<std::string> values;
    for (const auto& o : page.Objects())
        values.push_back(o.GetValue(name));
    return values;
}

// The page as saved and read back by the processor's reader, in file order.
cXMLPAGEDATA SavedAndRead(const cXMLPAGEDATA& page)
{
    // EXPECT is used here because a fatal ASSERT needs a function that returns nothing.
    ScratchFolder scratch;
    std::string error;
    EXPECT_TRUE(WriteXmlForm(scratch / "f.xml", page, PageTransform{}, error)) << error;
    cXMLPAGEDATA back;
    EXPECT_TRUE(back.LoadXml(scratch / "f.xml"));
    return back;
}

using V = std::vector<std::string>;
using I = std::vector<std::int32_t>;

} // namespace

TEST(FormEdit, ObjectDialogLinesGoBothWays)
{
    cXMLPAGEDATA page = MakePage({{OBJ_TEXT, {{"Text", "a=b"}, {"Alias", "x"}}}});
    cOBJECT& o = *page.GetAt(0);
    // The kind name comes first, then the properties in key order, so Alias precedes Text although
    // Text was given first.
    EXPECT_EQ(ObjectDataLines(o), (V{"Text", "Alias=x", "Text=a=b"}));
    // The kind is matched without regard to case, a line without "=" is skipped, and only the
    // first "=" separates: "Text=c=d" stores "c=d".
    ApplyObjectData(o, {"source", "Line=3", "no equals sign", "Text=c=d"});
    EXPECT_EQ(o.Kind, OBJ_SOURCE);
    EXPECT_EQ(o.GetValue("Line"), "3");
    EXPECT_EQ(o.GetValue("Text"), "c=d");
    EXPECT_EQ(o.GetValue("Alias"), "x"); // not returned: kept
    // With no lines there is no kind name to read, and the object keeps the kind it has.
    ApplyObjectData(o, {});
    EXPECT_EQ(o.Kind, OBJ_SOURCE);
}

TEST(FormEdit, AddRemoveAndCopy)
{
    cXMLPAGEDATA page = MakePage({{OBJ_TEXT, {{"Out_Y", "100"}}}, {OBJ_SOURCE, {{"Line", "4"}, {"Out_Y", "7"}}}});
    // The return value is the Id of the new object, which is appended with the next Sequence.
    EXPECT_EQ(AddTextObject(page), 3);
    EXPECT_EQ(page.GetAt(2)->Kind, OBJ_TEXT);
    EXPECT_EQ(page.GetAt(2)->Sequence, 3);
    RemoveObjects(page, {3});
    EXPECT_EQ(ListIds(page), (I{1, 2}));

    // Three copies of each object, each 42 further down than the one before: 100 gives 142, 184
    // and 226, then 7 gives 49, 91 and 133. Copies are grouped by original, not by round.
    CopyObjects(page, {1, 2}, 3, 42, false);
    EXPECT_EQ(ListIds(page), (I{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Values(page, "Out_Y"), (V{"100", "7", "142", "184", "226", "49", "91", "133"}));

    cXMLPAGEDATA source = MakePage({{OBJ_SOURCE, {{"Line", "4"}, {"Out_Y", "7"}}}, {OBJ_TEXT, {}}});
    CopyObjects(source, {1, 2}, 2, 10, true);
    EXPECT_EQ(Values(source, "Line"), (V{"4", "", "5", "6", "", ""}));
    EXPECT_EQ(Values(source, "Out_Y"), (V{"7", "", "7", "7", "10", "20"}));

    const cXMLPAGEDATA back = SavedAndRead(page);
    EXPECT_EQ(Values(back, "Out_Y"), Values(page, "Out_Y"));
}

TEST(FormEdit, CopiesKindsFromAnotherForm)
{
    ScratchFolder scratch;
    WriteFileText(scratch / "other.xml", "<orvik><Text Text=\"t1\"/><Source Line=\"1\"/><Text Text=\"t2\"/>"
                                         "<VertLine Out_X=\"5\"/></orvik>");
    cXMLPAGEDATA page = MakePage({{OBJ_TEXT, {{"Text", "mine"}}}, {OBJ_RECTANGLE, {}}, {OBJ_SOURCE, {}}});
    std::string error;
    // The file is checked before the page is touched: a missing file or a blank path leaves all
    // three objects in place.
    EXPECT_FALSE(CopyKindsFromForm(page, scratch / "missing.xml", {true}, error));
    EXPECT_EQ(error, "Selected file " + (scratch / "missing.xml") + " empty or does not exist!");
    EXPECT_FALSE(CopyKindsFromForm(page, "  ", {true}, error));
    EXPECT_EQ(page.Count(), 3);

    // Boxes: Source, Text, Bitmap, Rectangle, Line, VertLine, HorzLine.
    ASSERT_TRUE(CopyKindsFromForm(page, " " + (scratch / "other.xml") + " ",
                                  {false, true, false, false, false, true, false}, error));
    // A ticked kind is replaced as a whole: the page's own Text (Id 1) goes, and the two Texts and
    // the VertLine arrive as 4, 5 and 6. Kinds without a tick stay as they are, and the other
    // form's Source is not taken. Blanks around the path are ignored.
    EXPECT_EQ(ListIds(page), (I{2, 3, 4, 5, 6}));
    EXPECT_EQ(Values(page, "Text"), (V{"", "", "t1", "t2", ""}));
    EXPECT_EQ(page.GetAt(4)->Kind, OBJ_VERTLINE);
}

TEST(FormEdit, MovesChangeTheDrawingOrderOnly)
{
    // Selected objects keep their drawing order among themselves, whatever order they were picked
    // in: {5, 3} to the top gives 3, 5. One already at the edge stays while the others still move,
    // as in Up with {1, 3}. Neighbours move as a block: Down with {1, 2} lets 3 pass both.
    const struct {
        cMOVE move;
        I selected; // Ids (= Sequences before the move)
        I order;    // Ids in the new Sequence order
    } cases[] = {
        {cMOVE::Top, {5, 3}, {3, 5, 1, 2, 4}},
        {cMOVE::Up, {1, 3}, {1, 3, 2, 4, 5}},
        {cMOVE::Up, {2, 4}, {2, 1, 4, 3, 5}},
        {cMOVE::Down, {5, 3}, {1, 2, 4, 3, 5}},
        {cMOVE::Down, {1, 2}, {3, 1, 2, 4, 5}},
        {cMOVE::Bottom, {1, 3}, {2, 4, 5, 1, 3}},
        {cMOVE::Bottom, {4, 5}, {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        // Each Alias repeats the object's Id, so the objects can still be told apart after the
        // page has been saved and read back.
        cXMLPAGEDATA page = MakePage({{OBJ_TEXT, {{"Alias", "1"}}}, {OBJ_TEXT, {{"Alias", "2"}}},
                                      {OBJ_TEXT, {{"Alias", "3"}}}, {OBJ_TEXT, {{"Alias", "4"}}},
                                      {OBJ_TEXT, {{"Alias", "5"}}}});
        std::string error;
        ASSERT_TRUE(MoveObjects(page, c.selected, c.move, error)) << error;
        EXPECT_EQ(DrawOrder(page), c.order) << static_cast<int>(c.move);
        // The list itself must not be rearranged; only the Sequence numbers change hands.
        EXPECT_EQ(ListIds(page), (I{1, 2, 3, 4, 5}));
        // The file follows the new order.
        V aliases;
        for (std::int32_t id : c.order)
            aliases.push_back(std::to_string(id));
        EXPECT_EQ(Values(SavedAndRead(page), "Alias"), aliases);
    }
}

TEST(FormEdit, MoveErrorsChangeNothing)
{
    cXMLPAGEDATA page = MakePage({{OBJ_TEXT, {}}, {OBJ_TEXT, {}}});
    std::string error;
    EXPECT_FALSE(MoveObjects(page, {}, cMOVE::Up, error));
    EXPECT_EQ(error, "No records selected!");
    // Object 2 could be moved, but the unknown Id 9 stops the whole request; had 2 gone to the
    // top, the order would be 2, 1.
    EXPECT_FALSE(MoveObjects(page, {2, 9}, cMOVE::Top, error));
    EXPECT_EQ(error, "9 not found");
    EXPECT_EQ(DrawOrder(page), (I{1, 2}));
}

// Two texts made only of digits compare as numbers, so 9 comes before 10 and 007 equals 7;
// otherwise they compare as texts without regard to case, so "10" comes before "9a". An empty text
// comes first when ascending. Equal values fall back to Sequence.
TEST(FormEdit, SortsByColumns)
{
    const struct {
        V lines;
        bool ascending;
        I order;
    } cases[] = {
        {{"10", "9", ""}, true, {3, 2, 1}},
        {{"10", "9", ""}, false, {1, 2, 3}},
        {{"10", "9a"}, true, {1, 2}},
        {{"b", "A", "a"}, true, {2, 3, 1}}, // equal texts by Sequence
        {{"007", "7", "10"}, true, {1, 2, 3}},
        // Digits and texts mixed: no consistent order exists; sorting must
        // still keep every object.
        {{"10", "9", "1a", "x", "", "2", "1b", "0"}, true, {}},
    };
    // In the mixed case 9 is below 10 as a number, while "10" is below "1a" and "1a" below "9" as
    // texts, which is a circle. An empty expected order therefore means that only the survival of
    // every object is checked.
    for (const auto& c : cases) {
        cXMLPAGEDATA page;
        for (const auto& line : c.lines)
            page.AddObject(OBJ_SOURCE)->Properties["Line"] = line;
        SortObjects(page, "Line", c.ascending);
        if (!c.order.empty()) {
            EXPECT_EQ(ListIds(page), c.order);
        }
        EXPECT_EQ(page.Count(), static_cast<int>(c.lines.size()));
        // Sorting rearranges the list alone: Id and Sequence still agree as they did on creation,
        // so what is drawn on top does not change.
        for (const auto& o : page.Objects())
            EXPECT_EQ(o.Id, o.Sequence);
    }
    cXMLPAGEDATA page = MakePage({{OBJ_RECTANGLE, {}}, {OBJ_SOURCE, {}}, {OBJ_TEXT, {}}, {OBJ_SOURCE, {}}});
    // Kinds have an order of their own, Source, Text, Rectangle, which is not alphabetical; the
    // two Sources stay in Sequence order.
    SortObjects(page, "Object", true);
    EXPECT_EQ(ListIds(page), (I{2, 4, 3, 1}));
    // This gives a plain reversal only because the sort before it left the Sequence numbers alone.
    SortObjects(page, "Sequence", false);
    EXPECT_EQ(ListIds(page), (I{4, 3, 2, 1}));
    SortObjects(page, "Id", true);
    EXPECT_EQ(ListIds(page), (I{1, 2, 3, 4}));
}

TEST(FormEdit, NewGeometryMovesEveryObjectIncludingTheFirst)
{
    cXMLPAGEDATA page = MakePage({{OBJ_TEXT, {{"Out_X", "100"}, {"Out_Y", "50"}}},
                                  {OBJ_SOURCE, {{"Out_Y", "20"}}},
                                  {OBJ_HORZLINE, {{"Out_X", "10"}, {"Out_Width", "101"}, {"Out_Height", "3"}}},
                                  {OBJ_VERTLINE, {{"Out_Width", "5"}, {"Out_Height", "33"}}}});
    // At scale 1 only the shift acts: a missing Out_X counts as 0 and becomes 10, while missing
    // sizes stay missing.
    MoveAndResize(page, 1, 10, 0);
    EXPECT_EQ(Values(page, "Out_X"), (V{"110", "10", "20", "10"}));
    EXPECT_EQ(Values(page, "Out_Y"), (V{"50", "20", "0", "0"}));
    EXPECT_EQ(Values(page, "Out_Width"), (V{"", "", "101", "5"}));

    // Positions are scaled first and shifted afterwards: 50 * 1.5 - 5 = 70. Results may turn
    // negative.
    MoveAndResize(page, 1.5, 0, -5);
    EXPECT_EQ(Values(page, "Out_X"), (V{"165", "15", "30", "15"}));
    EXPECT_EQ(Values(page, "Out_Y"), (V{"70", "25", "-5", "-5"}));
    // A line grows along its length only: the HorzLine goes from 101 to 152 (151.5 rounded) and
    // keeps height 3, the VertLine goes from 33 to 50 and keeps width 5. Objects without a size
    // now get an explicit 0.
    EXPECT_EQ(Values(page, "Out_Width"), (V{"0", "0", "152", "5"}));
    EXPECT_EQ(Values(page, "Out_Height"), (V{"0", "0", "3", "50"}));
    EXPECT_EQ(Values(SavedAndRead(page), "Out_X"), (V{"165", "15", "30", "15"}));
}

// FontColor is not stored as a property of its own but written into the Font text. An object
// without a Font first takes the default font passed in, so the colour has a place to go; an
// unknown Id such as 9 is ignored.
TEST(FormEdit, FontColourReplacesTheSecondField)
{
    cXMLPAGEDATA page = MakePage({{OBJ_TEXT, {{"Font", "161;0;Arial;10;1;0;0;0;"}}}, {OBJ_TEXT, {}}});
    SetObjectValue(page, 1, "FontColor", "255", "0;0;Courier New;12;0;0;0;0;");
    SetObjectValue(page, 2, "FontColor", "65280", "0;0;Courier New;12;0;0;0;0;");
    SetObjectValue(page, 9, "Out_X", "1", "");
    SetObjectValue(page, 2, "Out_X", "12", "");
    EXPECT_EQ(Values(page, "Font"), (V{"161;255;Arial;10;1;0;0;0;", "0;65280;Courier New;12;0;0;0;0;"}));
    EXPECT_EQ(page.GetAt(1)->GetValue("Out_X"), "12");
    EXPECT_EQ(page.GetAt(0)->Properties.count("FontColor"), 0u);
}

// The search looks inside Text, FieldName and Alias without regard to case, so "total" finds
// "SUBTOTAL". It starts beside the given row, not on it, which makes -1 the way to include row 0,
// and it does not wrap round at the end.
TEST(FormEdit, FindsRowsDownAndUp)
{
    cXMLPAGEDATA page = MakePage({{OBJ_TEXT, {{"Text", "Total"}}}, {OBJ_SOURCE, {{"FieldName", "SUBTOTAL"}}},
                                  {OBJ_TEXT, {{"Text", "x"}}}, {OBJ_TEXT, {{"Alias", "total sum"}}}});
    EXPECT_EQ(FindObjectRow(page, "total", -1, true), 0);
    EXPECT_EQ(FindObjectRow(page, "total", 0, true), 1);
    EXPECT_EQ(FindObjectRow(page, "total", 1, true), 3);
    EXPECT_EQ(FindObjectRow(page, "total", 3, true), -1);
    EXPECT_EQ(FindObjectRow(page, "total", 3, false), 1);
    EXPECT_EQ(FindObjectRow(page, "nothing", -1, true), -1);
}

TEST(FormEdit, TextPositionsBecomeGeometry)
{
    PageTransform t;
    t.cpi = 12;
    t.lpi = 8;
    t.marginLeft = 30;
    t.marginTop = 50;
    const cCELLGEOMETRY g = TextCellGeometry(t, 2, 5, 10);
    EXPECT_EQ(g.X, 105 + 30);
    EXPECT_EQ(g.Y, 63 + 50);
    EXPECT_EQ(g.Width, 211);
    EXPECT_EQ(g.Height, 31);
    // Densities not above 0 are replaced by the defaults, here 10 characters per inch: 25.4, cut
    // to 25.
    t.cpi = 0;
    t.lpi = -1;
    EXPECT_EQ(TextCellGeometry(t, 1, 1, 1).Width, 25);
}

TEST(GroupAlign, AlignsEdgesAndSizes)
{
    // Right alignment compares Out_X + Out_Width but changes Out_X only. In the first case the
    // edges are 500 and 620, so the first object moves to 620 - 100 = 520. The average of 100 and
    // 151 is 125.5 and rounds up to 126.
    const struct {
        cALIGNKIND kind;
        cALIGNMETHOD method;
        V x, w; // Out_X and Out_Width of the two objects before
        const char* name;
        V after; // the values of name after
    } cases[] = {
        {cALIGNKIND::Right, cALIGNMETHOD::Max, {"400", "500"}, {"100", "120"}, "Out_X", {"520", "500"}},
        {cALIGNKIND::Left, cALIGNMETHOD::Average, {"100", "151"}, {"1", "1"}, "Out_X", {"126", "126"}},
        {cALIGNKIND::Left, cALIGNMETHOD::Min, {"0", "80"}, {"1", "1"}, "Out_X", {"0", "0"}},
        {cALIGNKIND::Width, cALIGNMETHOD::FirstSelected, {"0", "0"}, {"70", "30"}, "Out_Width", {"70", "70"}},
        {cALIGNKIND::Right, cALIGNMETHOD::FirstSelected, {"10", "0"}, {"70", "30"}, "Out_X", {"10", "50"}},
    };
    for (const auto& c : cases) {
        cXMLPAGEDATA page = MakePage({{OBJ_TEXT, {{"Out_X", c.x[0]}, {"Out_Width", c.w[0]}}},
                                      {OBJ_TEXT, {{"Out_X", c.x[1]}, {"Out_Width", c.w[1]}}}});
        EXPECT_TRUE(AlignObjects(page, {1, 2}, c.kind, c.method));
        EXPECT_EQ(Values(page, c.name), c.after) << c.name;
    }
    cXMLPAGEDATA page = MakePage({{OBJ_TEXT, {{"Out_X", "5"}}}, {OBJ_TEXT, {}}});
    // Aligning needs two objects that exist: one Id alone, or one beside the unknown 7, is refused
    // and the page stays as it was.
    EXPECT_FALSE(AlignObjects(page, {1}, cALIGNKIND::Left, cALIGNMETHOD::Min));
    EXPECT_FALSE(AlignObjects(page, {1, 7}, cALIGNKIND::Left, cALIGNMETHOD::Min));
    EXPECT_EQ(Values(page, "Out_X"), (V{"5", ""}));
}

TEST(GroupAlign, ArrangesRowsEvenly)
{
    // Two rows, tops near 300 and near 100, selected in a mixed order.
    cXMLPAGEDATA page = MakePage({{OBJ_SOURCE, {{"Out_Y", "300"}, {"Out_Height", "40"}}},
                                  {OBJ_SOURCE, {{"Out_Y", "105"}, {"Out_Height", "40"}}},
                                  {OBJ_SOURCE, {{"Out_Y", "310"}, {"Out_Height", "40"}}},
                                  {OBJ_SOURCE, {{"Out_Y", "100"}, {"Out_Height", "40"}}},
                                  {OBJ_SOURCE, {{"Out_Y", "320"}, {"Out_Height", "40"}}}});
    // Objects are grouped by how close their tops are, and the rows come out from top to bottom.
    // Within a row the Ids are not ordered by height on the page: 2 at 105 stands before 4 at 100.
    // The total runs from the highest top, 100, to the lowest bottom, 320 + 40.
    const cARRANGEROWS rows = ArrangeRows(page, {1, 2, 3, 4, 5});
    ASSERT_EQ(rows.Rows.size(), 2u);
    EXPECT_EQ(rows.Rows[0], (I{2, 4}));
    EXPECT_EQ(rows.Rows[1], (I{1, 3, 5}));
    EXPECT_EQ(rows.TotalHeight(), 360 - 100);
    EXPECT_FALSE(ArrangeObjects(page, rows, 0));
    // The number is the height of each row, not of the whole: the first row stays at 100, the next
    // starts at 100 + 200, and uneven tops within a row are levelled.
    ASSERT_TRUE(ArrangeObjects(page, rows, 200));
    EXPECT_EQ(Values(page, "Out_Y"), (V{"300", "100", "300", "100", "300"}));
    EXPECT_EQ(Values(page, "Out_Height"), (V{"200", "200", "200", "200", "200"}));

    // Tops exactly half the first one's height apart share a row.
    cXMLPAGEDATA two = MakePage({{OBJ_TEXT, {{"Out_Y", "100"}, {"Out_Height", "41"}}},
                                 {OBJ_TEXT, {{"Out_Y", "120"}, {"Out_Height", "5"}}}});
    EXPECT_EQ(ArrangeRows(two, {1, 2}).Rows.size(), 1u);
    // The share per row is rounded to the nearest whole number: 33.3 gives 33 and 2.5 gives 3.
    EXPECT_EQ(EachFieldHeight(100, 3), 33);
    EXPECT_EQ(EachFieldHeight(5, 2), 3);
}

TEST(GroupAlign, AppliesGroupValues)
{
    cXMLPAGEDATA page = MakePage({{OBJ_TEXT, {}}, {OBJ_TEXT, {}}, {OBJ_TEXT, {{"Font", "1;2;Arial;9;0;0;0;0;"}}}});
    cGROUPVALUES v;
    v.Out_X = "12x";
    v.BarSequence = 5;
    v.UseRectangle = false;
    v.Out_Cpi = "12,5";
    v.FontColor = "99";
    // The third argument is the Id and the fourth the place in the group, which is added to
    // BarSequence so that the bars count 5, 6, 7.
    for (int k = 0; k < 3; ++k)
        ApplyToObject(page, v, k + 1, k, "0;0;Courier;10;0;0;0;0;");
    EXPECT_EQ(Values(page, "BarSequence"), (V{"5", "6", "7"}));
    // A text that is not wholly a number, like "12x", is stored as 0. UseRectangle is stored
    // reversed as NoRect, and the comma in "12,5" becomes a point.
    EXPECT_EQ(Values(page, "Out_X"), (V{"0", "0", "0"}));
    EXPECT_EQ(Values(page, "NoRect"), (V{"1", "1", "1"}));
    EXPECT_EQ(Values(page, "Out_Cpi"), (V{"12.5", "12.5", "12.5"}));
    EXPECT_EQ(Values(page, "Font"), (V{"0;99;Courier;10;0;0;0;0;", "0;99;Courier;10;0;0;0;0;", "1;99;Arial;9;0;0;0;0;"}));
}

TEST(XmlFormEditor, SavesLoadsAndCloses)
{
    ScratchFolder scratch;
    cXMLFORMEDITOR editor;
    std::vector<std::string> messages;
    editor.ShowMessage = [&](const std::string& m) { messages.push_back(m); };
    std::string chosen = scratch / "new.xml";
    // An empty chosen stands for Cancel in the save dialog, so one variable steers the answers for
    // the whole test.
    editor.AskSavePath = [&](std::string& path) {
        if (chosen.empty())
            return false;
        path = chosen;
        return true;
    };
    editor.Show();
    EXPECT_EQ(editor.Page.Count(), 0);
    AddTextObject(editor.Page);
    // The test changes Page directly, so it has to report the change itself for Modified() to
    // hold.
    editor.FlagChanged();

    // Cancel in the save dialog: the window stays open with its changes.
    chosen.clear();
    // Answering Yes leads into saving, which needs a path because the form has no file yet;
    // without one the closing is called off as well.
    EXPECT_FALSE(editor.CanClose([] { return cXMLFORMEDITOR::cANSWER::Yes; }));
    EXPECT_TRUE(editor.Modified());
    EXPECT_FALSE(editor.CanClose([] { return cXMLFORMEDITOR::cANSWER::Cancel; }));

    // A showing again keeps unsaved changes of the earlier one.
    editor.Show();
    EXPECT_EQ(editor.Page.Count(), 1);

    chosen = scratch / "new.xml";
    EXPECT_TRUE(editor.CanClose([] { return cXMLFORMEDITOR::cANSWER::Yes; }));
    EXPECT_EQ(editor.FormFile, scratch / "new.xml");
    EXPECT_FALSE(editor.Modified());
    EXPECT_TRUE(messages.empty());

    // The second save keeps a backup of the first.
    AddTextObject(editor.Page);
    editor.FlagChanged();
    ASSERT_TRUE(editor.Save());
    cXMLPAGEDATA backup;
    ASSERT_TRUE(backup.LoadXml(scratch / "new.1.xml"));
    // The backup holds the state of the first save, one object, while new.xml now has two.
    EXPECT_EQ(backup.Count(), 1);

    // A save that fails is reported and keeps the changes unsaved.
    editor.Page.GetAt(0)->Properties["Text"] = std::string("bad\x02");
    editor.FlagChanged();
    EXPECT_FALSE(editor.CanClose([] { return cXMLFORMEDITOR::cANSWER::Yes; }));
    EXPECT_TRUE(editor.Modified());
    ASSERT_EQ(messages.size(), 1u);
    // No gives up the changes and lets the window close, although the last save failed.
    EXPECT_TRUE(editor.CanClose([] { return cXMLFORMEDITOR::cANSWER::No; }));

    // Showing after the changes were given up reads the file again.
    editor.SetSaveEnabled(false);
    editor.Show();
    // Both objects come from the last save that worked, and the bad text never reached the file.
    EXPECT_EQ(editor.Page.Count(), 2);
    EXPECT_EQ(editor.Page.GetAt(0)->GetValue("Text"), "");
}
