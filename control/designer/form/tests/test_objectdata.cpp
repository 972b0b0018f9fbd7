/*
 * Checks the property pages of one form object, from the lines that are loaded to the lines handed
 * back. Load takes the object's kind followed by name=value lines, SetValue edits a row and
 * recalculates the rows that depend on it, and Result gives lines of the same form for
 * ApplyObjectData to store. Rows whose names start with # are worked out from the others and are
 * left out of the result.
 */
#include "control/designer/form/objectdata.h"

#include "control/designer/form/formedit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool Holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST(ObjectData, RightEdgeAndWidthFollowEachOther)
{
    cOBJECTPAGES pages;
    pages.Load({"Text", "Out_X=100", "Out_Width=50", "NoRect=1"});
    EXPECT_EQ(pages.Page(), cOBJECTPAGES::TEXT_PAGE);
    // The right edge is Out_X + Out_Width, 100 + 50. Setting it to 300 keeps the left edge and
    // changes the width to 300 - 100 = 200.
    EXPECT_EQ(pages.Value(pages.Page(), "#Out_Right"), "150");
    pages.SetValue("#Out_Right", "300");
    EXPECT_EQ(pages.Value(pages.Page(), "Out_Width"), "200");
    pages.SetValue("Text", "");
    const auto result = pages.Result();
    EXPECT_EQ(result[0], "Text");
    EXPECT_TRUE(Holds(result, "Out_Width=200"));
    // An emptied value must still be in the result: a line left out means "not touched", so the
    // old text would survive in the editor.
    EXPECT_TRUE(Holds(result, "Text="));
    EXPECT_FALSE(Holds(result, "NoRect=1")); // not on the page: the editor keeps it
    EXPECT_FALSE(std::any_of(result.begin(), result.end(), [](const std::string& l) { return l[0] == '#'; }));

    // Back in the editor: the empty Text is stored empty and not saved.
    cXMLPAGEDATA page;
    page.AddObject(OBJ_TEXT)->Properties = {{"Text", "x"}, {"NoRect", "1"}};
    ApplyObjectData(*page.GetAt(0), result);
    EXPECT_EQ(page.GetAt(0)->GetValue("NoRect"), "1");
    EXPECT_EQ(page.GetAt(0)->GetValue("Text"), "");
}

TEST(ObjectData, LineLengthKeepsTheDirection)
{
    // The length is the root of the squared sides: 30 and 40 give 50. A new length of 100 scales
    // both sides by 100 / 50 = 2, which keeps the slope and the minus sign of -30. With a width of
    // 0 the factor is 100 / 40 = 2.5 and the width stays 0.
    const struct {
        const char* w;
        const char* h;
        const char* length_before;
        const char* new_w;
        const char* new_h;
    } cases[] = {
        {"30", "40", "50", "60", "80"},
        {"0", "40", "40", "0", "100"},
        {"-30", "40", "50", "-60", "80"},
    };
    for (const auto& c : cases) {
        cOBJECTPAGES pages;
        pages.Load({"Line", std::string("Out_Width=") + c.w, std::string("Out_Height=") + c.h});
        EXPECT_EQ(pages.Value(cOBJECTPAGES::LINE_PAGE, "#Out_Length"), c.length_before);
        pages.SetValue("#Out_Length", "100");
        EXPECT_EQ(pages.Value(cOBJECTPAGES::LINE_PAGE, "Out_Width"), c.new_w) << c.w;
        EXPECT_EQ(pages.Value(cOBJECTPAGES::LINE_PAGE, "Out_Height"), c.new_h) << c.w;
    }
}

TEST(ObjectData, KeptAspectRatioAndLineKinds)
{
    cOBJECTPAGES pages;
    pages.Load({"Bitmap", "Out_Width=200", "Out_Height=100", "Out_Y=10"});
    pages.SetValue("#KeepAspectRatio", "Yes");
    // The height follows in the ratio 200 : 100, so 300 gives 150, and the bottom edge follows the
    // height: 10 + 150 = 160.
    pages.SetValue("Out_Width", "300");
    EXPECT_EQ(pages.Value(cOBJECTPAGES::BITMAP_PAGE, "Out_Height"), "150");
    EXPECT_EQ(pages.Value(cOBJECTPAGES::BITMAP_PAGE, "#Out_Bottom"), "160");

    cOBJECTPAGES line;
    line.Load({"HorzLine", "Out_Width=5"});
    EXPECT_EQ(line.Page(), cOBJECTPAGES::LINE_PAGE);
    EXPECT_EQ(line.Value(cOBJECTPAGES::LINE_PAGE, "#Line_Type"), "Horizontal");
    // The line type is not stored as a property; it comes back as the kind in the first line of
    // the result.
    line.SetValue("#Line_Type", "Vertical");
    EXPECT_EQ(line.Result()[0], "VertLine");
    // Changing the page changes the kind of the object as well.
    line.SetPage(cOBJECTPAGES::RECTANGLE_PAGE);
    EXPECT_EQ(line.Result()[0], "Rectangle");

    cOBJECTPAGES other;
    // A kind without a page of its own shows the source page, and its values are not taken over.
    other.Load({"Circle", "Out_X=5"});
    EXPECT_EQ(other.Page(), cOBJECTPAGES::SOURCE_PAGE);
    EXPECT_EQ(other.Value(cOBJECTPAGES::SOURCE_PAGE, "Out_X"), "");
}

// How a row is edited depends on its name and, for Font, on the flag: the font text can be typed
// only when source editing is allowed and is otherwise read-only with a button. #AspectRatio stays
// read-only even with the flag, since it is a calculated row.
TEST(ObjectData, RowsAreEditedAsTheirKindSays)
{
    using E = cOBJECTROW;
    const struct {
        const char* key;
        bool allow_source_edit;
        E::cEDIT edit;
        std::vector<std::string> choices;
    } cases[] = {
        {"Trim", false, E::Pick, {"Yes", "No"}},
        {"#KeepAspectRatio", false, E::Pick, {"Yes", "No"}},
        {"Out_Align", false, E::Pick, {"Left", "Right"}},
        {"#Line_Type", false, E::Pick, {"Diagonal", "Horizontal", "Vertical"}},
        {"Special_Meaning", false, E::Pick, {"No", "DocTitle", "Email", "Signature", "EInvoiceField"}},
        {"#AspectRatio", true, E::ReadOnly, {}},
        {"Font", false, E::ReadOnly, {}},
        {"Font", true, E::Typed, {}},
        {"Filename", false, E::Typed, {}},
        {"Alias", false, E::Typed, {}},
        {"Out_X", false, E::Number, {}},
        {"BackColor", false, E::Number, {}},
        {"HorzDeviation", false, E::Number, {}},
    };
    for (const auto& c : cases) {
        // Names the failing case, as the checks below do not print the key.
        SCOPED_TRACE(std::string(c.key) + (c.allow_source_edit ? " with AllowSourceEdit" : ""));
        const cOBJECTROW row = cOBJECTPAGES::RowEditing(c.key, c.allow_source_edit);
        EXPECT_EQ(row.Edit, c.edit);
        // Copied into strings so that the comparison is by text and a failure prints both lists.
        EXPECT_EQ(std::vector<std::string>(row.Choices.begin(), row.Choices.end()), c.choices);
    }
    EXPECT_TRUE(cOBJECTPAGES::RowEditing("Font", false).Button);
    EXPECT_TRUE(cOBJECTPAGES::RowEditing("Inside_color", false).Button);
}

TEST(ObjectData, ALoadedObjectKeepsItsAspectRatio)
{
    cOBJECTPAGES pages;
    pages.Load({"Bitmap", "Out_Width=200", "Out_Height=100"});
    EXPECT_EQ(pages.Value(cOBJECTPAGES::BITMAP_PAGE, "#KeepAspectRatio"), "Yes");
    // The ratio is kept without setting the row first, because loading has already put it on
    // "Yes".
    pages.SetValue("Out_Width", "300");
    EXPECT_EQ(pages.Value(cOBJECTPAGES::BITMAP_PAGE, "Out_Height"), "150");
    pages.Load({});
    EXPECT_EQ(pages.Value(cOBJECTPAGES::BITMAP_PAGE, "#KeepAspectRatio"), "") << "nothing loaded, nothing kept";
}

TEST(ObjectData, NumberRowsRefuseTextNamingTheRow)
{
    cOBJECTPAGES pages;
    pages.Load({"Source", "Out_X=100", "Out_Width=50"});
    // The value has two letters O in place of zeros. SetValue returns the message to show, or an
    // empty string when the value is taken; after a refusal both the old value and the rows
    // calculated from it stand.
    EXPECT_EQ(pages.SetValue("Out_X", "1OO"), "Out_X: \"1OO\" is not a number. Type a whole number.");
    EXPECT_EQ(pages.Value(cOBJECTPAGES::SOURCE_PAGE, "Out_X"), "100");
    EXPECT_EQ(pages.Value(cOBJECTPAGES::SOURCE_PAGE, "#Out_Right"), "150");
    // Out_Cpi takes a decimal comma, unlike the whole-number rows.
    EXPECT_EQ(pages.SetValue("Out_Cpi", "12,5"), "");
    EXPECT_EQ(pages.SetValue("Out_X", ""), "") << "an empty value is taken: the property goes";
    // A negative width is valid input, as a line may run to the left.
    EXPECT_EQ(pages.SetValue("Out_Width", "-20"), "");
    EXPECT_EQ(pages.SetValue("FieldName", "Total 1"), "");
}
