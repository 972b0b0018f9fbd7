// The grid of the mapping window as data: filled from the maps, edited,
// columns and labels, the transfer into the maps on save, the import of
// records and the grid file.
#include "control/einvoice/editor/einvgrid.h"

#include <gtest/gtest.h>

namespace {

using Methods = std::map<std::uint32_t, std::int32_t>;

// Reads across all columns, so comparing the result with a fixed list also pins the column count.
std::vector<std::string> Row(const cEINVGRID& g, int row)
{
    std::vector<std::string> cells;
    for (int c = 0; c < g.ColCount(); ++c)
        cells.push_back(g.Cell(c, row));
    return cells;
}

TEST(EinvGrid, EmptyMappingHasHeaderInputRowAndMainstream)
{
    cEINVGRID g;
    // With no mapping and no label the grid still gets a header row, one empty input row, and
    // group 0 after the three leading columns.
    g.Fill({}, {});
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_EQ(Row(g, 0), (std::vector<std::string>{"", "Field Value", "Email", "Mainstream"}));
    EXPECT_EQ(Row(g, 1), (std::vector<std::string>{"1", "", "", ""}));
    EXPECT_FALSE(g.SaveEnabled);
    // The list runs nine entries past the highest group that has a column: 0 + 10 = 10 here, and 7
    // + 10 = 17 in the next test.
    EXPECT_EQ(g.PurposeList.size(), 10u);
    EXPECT_EQ(g.PurposeList[9], "Additional copy #9");
}

TEST(EinvGrid, MappingsInKeyOrderWithMethodNames)
{
    cEINVFIELDMAP fields;
    // Inserted out of order on purpose: K1 must still land in row 1. Position i of the method text
    // is group i, so "X5" leaves group 0 without a method and gives group 1 method 5.
    fields.emplace("K2", cEINVFIELD("b@y.gr", "X5"));
    fields.emplace("K1", cEINVFIELD("a@x.gr", "N0"));
    cEINVGRID g;
    g.Fill(fields, {{7, "Seven"}});
    // Group n sits in column n + 3. The single label 7 therefore forces columns for groups 0 to 7,
    // 3 + 8 = 11, and the unlabelled ones in between get a default title.
    EXPECT_EQ(g.ColCount(), 11); // groups 0 to 7
    EXPECT_EQ(g.Cell(3, 0), "Mainstream");
    EXPECT_EQ(g.Cell(4, 0), "Additional copy #1");
    EXPECT_EQ(g.Cell(10, 0), "Seven");
    EXPECT_EQ(g.Cell(1, 1), "K1");
    EXPECT_EQ(g.Cell(3, 1), "LevySpooler");
    EXPECT_EQ(g.Cell(4, 1), "HIGH (Email)");
    EXPECT_EQ(g.Cell(4, 2), "WEB High");
    EXPECT_EQ(g.RowCount(), 4);
    EXPECT_EQ(g.PurposeList.size(), 17u);
}

// Transfer compares the edited rows with the map the grid was filled from: keys that no longer
// stand in a row go to the deleted set, the rest is written to the new map.
TEST(EinvGrid, TransferOnSave)
{
    cEINVFIELDMAP before;
    before.emplace("GONE", cEINVFIELD("g@x.gr", "N"));
    before.emplace("OLDKEY", cEINVFIELD("o@x.gr", "N"));
    before.emplace("K1", cEINVFIELD("a@x.gr", "N"));
    cEINVGRID g;
    g.Fill(before, {});
    // Becomes group 1, column 4; the cell edits in that column below depend on it.
    g.AddColumn("Copy one");
    // Rows: GONE, K1, OLDKEY, input.
    g.SetCell(1, 1, "   ");               // emptied: dropped, deleted
    g.SetCell(1, 3, " NEWKEY ");          // renamed: inserted, old one deleted
    g.SetCell(4, 3, "Low (ZIP)");
    g.SetCell(3, 2, "Something else");    // no method name: ignored
    g.SetCell(1, 4, "K1");                // same key again: the last row wins
    g.SetCell(2, 4, "later@x.gr");
    g.SetCell(3, 4, "S/F Original filename");
    EXPECT_TRUE(g.SaveEnabled);

    cEINVFIELDMAP fields;
    std::set<std::string> deleted;
    cEINVLABELMAP labels;
    g.Transfer(before, fields, deleted, labels);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields.at("NEWKEY").Email, "o@x.gr");
    // The renamed row keeps the -1 that "N" gave it for group 0, and "Low (ZIP)" in column 4 adds
    // method 4 for group 1.
    EXPECT_EQ(fields.at("NEWKEY").Methods, (Methods{{0, -1}, {1, 4}}));
    EXPECT_EQ(fields.at("K1").Email, "later@x.gr");
    EXPECT_EQ(fields.at("K1").Methods, (Methods{{0, 3}}));
    // K1 is absent although its row was overruled by a later one, because the key itself is still
    // in use.
    EXPECT_EQ(deleted, (std::set<std::string>{"GONE", "OLDKEY"}));
    EXPECT_EQ(labels, (cEINVLABELMAP{{0, "Mainstream"}, {1, "Copy one"}}));
}

TEST(EinvGrid, ColumnsUpToThirtyOneGroupsAndNeverBelowOne)
{
    cEINVGRID g;
    g.Fill({}, {{1, "Export"}});
    EXPECT_EQ(g.ProposedTitle({{2, "Two"}}), "Two");
    // The label gives five columns. The first call removes group 1, the second must refuse to
    // remove group 0; the count on the next line shows that the first one did succeed.
    EXPECT_FALSE(g.DeleteColumn() && g.DeleteColumn());
    EXPECT_EQ(g.ColCount(), 4);
    EXPECT_FALSE(g.DeleteColumn());
    while (g.CanAddColumn())
        g.AddColumn("x");
    // Three leading columns plus groups 0 to 30. AddColumn holds this limit by itself, as the call
    // after the loop shows.
    EXPECT_EQ(g.ColCount(), 34);
    g.AddColumn("over");
    EXPECT_EQ(g.ColCount(), 34);
}

TEST(EinvGrid, DeletedLastColumnDropsTheGroupOnSave)
{
    cEINVFIELDMAP before;
    // "NN" gives a method to groups 0 and 1, so removing the last column has to drop the second
    // one from the mapping as well as its label.
    before.emplace("K1", cEINVFIELD("a@x.gr", "NN"));
    cEINVGRID g;
    g.Fill(before, {{1, "Export"}});
    ASSERT_TRUE(g.DeleteColumn());
    cEINVFIELDMAP fields;
    std::set<std::string> deleted;
    cEINVLABELMAP labels;
    g.Transfer(before, fields, deleted, labels);
    EXPECT_EQ(fields.at("K1").Methods, (Methods{{0, -1}}));
    EXPECT_EQ(labels, (cEINVLABELMAP{{0, "Mainstream"}}));
}

TEST(EinvGrid, ImportIntoAnEmptyGrid)
{
    cEINVGRID g;
    g.Fill({}, {});
    std::string error;
    // The record fills the input row, and a new empty input row numbered 2 follows it.
    ASSERT_TRUE(g.PlaceRecord({"K1", "A"}, 0, {}, error));
    EXPECT_EQ(Row(g, 1), (std::vector<std::string>{"1", "K1", "A", "LevySpooler"}));
    EXPECT_EQ(Row(g, 2), (std::vector<std::string>{"2", "", "", ""}));
    EXPECT_TRUE(g.SaveEnabled);
}

TEST(EinvGrid, ImportOfAKnownValueSetsOnlyThePurposeGroup)
{
    cEINVFIELDMAP fields;
    fields.emplace("K1", cEINVFIELD("keep@x.gr", "X2"));
    cEINVGRID g;
    g.Fill(fields, {});
    std::string error;
    ASSERT_TRUE(g.PlaceRecord({"K1", "other@x.gr"}, 0, {}, error));
    // The stored address wins over the one in the record; group 0 is set and group 1 keeps method
    // 2, shown as "Single files".
    EXPECT_EQ(Row(g, 1), (std::vector<std::string>{"1", "K1", "keep@x.gr", "LevySpooler", "Single files"}));
    EXPECT_EQ(g.RowCount(), 3);
}

TEST(EinvGrid, ImportIntoAGroupWithoutColumnAddsTheColumns)
{
    cEINVGRID g;
    g.Fill({}, {{2, "Two"}});
    ASSERT_EQ(g.ColCount(), 6);
    std::string error;
    // Group 5 needs column 8, so the six columns grow to nine and groups 3 to 5 are added on the
    // way.
    ASSERT_TRUE(g.PlaceRecord({"K1", "A"}, 5, {{2, "Two"}}, error));
    EXPECT_EQ(g.ColCount(), 9);
    EXPECT_EQ(g.Cell(8, 1), "LevySpooler");
    EXPECT_EQ(g.Cell(8, 0), "Additional copy #5");
    // Groups end at 30, which makes 31 the first number to be refused.
    EXPECT_FALSE(g.PlaceRecord({"K2", "B"}, 31, {}, error));
    EXPECT_EQ(error, "No group 31");
}

TEST(EinvGrid, EmptyRecordMarksTheInputRow)
{
    cEINVGRID g;
    g.Fill({}, {});
    std::string error;
    // Without a field value the row stays the input row: it gets the method, but no further row is
    // appended.
    ASSERT_TRUE(g.PlaceRecord({"", ""}, 0, {}, error));
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Cell(3, 1), "LevySpooler");
}

TEST(EinvGrid, GridFileHasEveryRowAndColumn)
{
    cEINVGRID g;
    g.Fill({}, {{1, "One"}});
    std::string error;
    ASSERT_TRUE(g.PlaceRecord({"K1", "A"}, 0, {}, error));
    // The header and the row number are left out. A semicolon follows each cell, the last
    // included, so four columns give four semicolons even for the empty input row.
    EXPECT_EQ(g.GridFile(), "K1;A;LevySpooler;;\r\n;;;;\r\n");
    g.SetCell(2, 1, "a@x.gr;b@y.gr");
    EXPECT_EQ(g.GridFile(), "K1;\"a@x.gr;b@y.gr\";LevySpooler;;\r\n;;;;\r\n");
}

} // namespace
