// Rows of form design objects in a list view.
#include "control/widgets/listrows.h"

#include "desktop/qtext.h"
#include "desktop/tests/desktop_testutil.h"
#include "platform/base/text.h"
#include "support/forms/xmlpage.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

using platform::G;

namespace {

auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

cOBJECT Object(std::int32_t id, std::int32_t sequence, std::uint8_t kind,
               std::initializer_list<std::pair<std::string, std::string>> properties)
{
    cOBJECT o(id, sequence);
    o.Kind = kind;
    for (const auto& [name, value] : properties)
        o.Properties[name] = value;
    return o;
}

// Reads up to the view's column count, not the item's own, so a cell the item never had comes back
// as an empty string and can be compared.
std::vector<std::string> Row(const QTreeWidget& view, int row)
{
    std::vector<std::string> cells;
    for (int c = 0; c < view.columnCount(); ++c)
        cells.push_back(desktop::QTo1253(view.topLevelItem(row)->text(c)));
    return cells;
}

std::vector<std::string> Captions(QTreeWidget& view)
{
    std::vector<std::string> captions;
    for (int c = 0; c < view.columnCount(); ++c)
        captions.push_back(desktop::QTo1253(view.headerItem()->text(c)));
    return captions;
}

} // namespace

// The first row adds columns 3 and 4, the second reuses "Left" and adds "Width" as column 5, and
// the third adds none. Rows made before a column existed must read as empty there, which is why
// the cells are compared after the last row is in.
TEST(ObjectRows, EachPropertyNameGetsOneColumnAndOtherRowsLeaveItEmpty)
{
    QTreeWidget view;
    view.setHeaderLabels({"Kind", "Id", "Seq"});
    AddObjectRow(&view, Object(7, 2, OBJ_TEXT, {{"Left", "10"}, {G("Κείμενο"), G("Αθήνα")}}));
    AddObjectRow(&view, Object(9, 1, OBJ_LINE, {{"Left", "3"}, {"Width", "40"}}));
    // A kind without a name is shown as its number, here "#9".
    AddObjectRow(&view, Object(11, 3, 9, {}));

    EXPECT_EQ(Captions(view), (std::vector<std::string>{"Kind", "Id", "Seq", "Left", G("Κείμενο"), "Width"}));
    EXPECT_EQ(Row(view, 0), (std::vector<std::string>{"Text", "7", "2", "10", G("Αθήνα"), ""}));
    EXPECT_EQ(Row(view, 1), (std::vector<std::string>{"Line", "9", "1", "3", "", "40"}));
    EXPECT_EQ(Row(view, 2), (std::vector<std::string>{"#9", "11", "3", "", "", ""}));
    // The id is read from the item data, not from the text of the Id column.
    EXPECT_EQ(ObjectRowId(view.topLevelItem(1)), 9);
    view.resize(560, 140);
    for (int c = 0; c < view.columnCount(); ++c)
        view.resizeColumnToContents(c);
    desktop_test::SavePicture(&view, "rows");
}

TEST(ObjectRows, TheCaptionRowCarriesKindIdSequenceAndTheExtraText)
{
    QTreeWidget view;
    view.setHeaderLabels({"Name", "Kind", "Id", "Seq", "Info"});
    // "Line" matches no caption, so it becomes column 5 and the row ends with six cells.
    AddObjectRowEx(&view, Object(4, 5, OBJ_SOURCE, {{"Info", "x"}, {"Line", "12"}}), G("Τιμή"), "extra");
    // "Info" is a column caption already: the property goes under it, over
    // the extra text.
    EXPECT_EQ(Row(view, 0), (std::vector<std::string>{G("Τιμή"), "Source", "4", "5", "x", "12"}));
    EXPECT_EQ(ObjectRowId(view.topLevelItem(0)), 4);
}

// Starting from one column, a write to column 3 must raise the count to 4 and leave columns 1 and
// 2 empty.
TEST(ObjectRows, ACellPastTheLastFillsTheCellsBeforeItEmpty)
{
    QTreeWidget view;
    view.setHeaderLabels({"A"});
    auto* item = new QTreeWidgetItem(&view);
    item->setText(0, "caption");
    SetListSubItem(item, 3, "third");
    EXPECT_EQ(Row(view, 0), (std::vector<std::string>{"caption", "", "", "third"}));
    // Column 0 exists already, so this replaces the caption and adds no column.
    SetListSubItem(item, 0, "new caption");
    EXPECT_EQ(Row(view, 0).front(), "new caption");
}
