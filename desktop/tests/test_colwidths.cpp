// Grid column widths kept in the current user's registry, offscreen.
#include "desktop/colwidths.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableWidget>

#include <string>
#include <vector>

static auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

namespace {

const char* const kKey = "Software\\Tesk Marlov\\Orvik";
const char* const kValue = "SG_EinvFields";

std::vector<int> Widths(const QTableWidget& grid)
{
    std::vector<int> w;
    for (int c = 0; c < grid.columnCount(); ++c)
        w.push_back(grid.columnWidth(c));
    return w;
}

void SetWidths(QTableWidget& grid, const std::vector<int>& widths)
{
    for (int c = 0; c < static_cast<int>(widths.size()); ++c)
        grid.setColumnWidth(c, widths[c]);
}

std::string Stored()
{
    // Opened for reading only, so that looking does not create the key. A missing key gives "<no
    // key>", which a test can tell from an empty value.
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(kKey))
        return "<no key>";
    return reg.ReadString(kValue);
}

void Store(const std::string& text)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_CURRENT_USER);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString(kValue, text);
}

class ColWidths : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the test body uses the registry. Each test gets a fixture of its own, and
        // with it a scratch folder of its own.
        setenv("ORVIK_ROOT", scratch_.Path().c_str(), 1);
        // QHeaderView raises narrower sections to its minimum size, which would hide the lower
        // bound of 10 that the tests expect.
        grid_.horizontalHeader()->setMinimumSectionSize(1);
        grid_.setHorizontalHeaderLabels({"Field", "XML path", "Value"});
    }

    ScratchFolder scratch_;
    QTableWidget grid_{4, 3};
};

} // namespace

TEST_F(ColWidths, PersistBetweenGrids)
{
    SetWidths(grid_, {64, 120, 80});
    grid_.resize(320, 160);
    grid_.show();
    desktop_test::SavePicture(&grid_, "saved");
    desktop::SaveColWidths(&grid_, kKey, kValue);
    EXPECT_EQ(Stored(), "64:120:80:");

    QTableWidget again(0, 3);
    again.horizontalHeader()->setMinimumSectionSize(1);
    desktop::LoadColWidths(&again, kKey, kValue);
    EXPECT_EQ(Widths(again), (std::vector<int>{64, 120, 80}));
}

TEST_F(ColWidths, StoredTextsAreClampedAndReachOnlyTheColumnsThereAre)
{
    struct Case {
        const char* stored;
        std::vector<int> widths;
    };
    // Widths are held between 10 and 500: in the first case 5 becomes 10, 900 becomes 500, and
    // "abc" reads as 0 and so becomes 10.
    const Case cases[] = {
        {"5:900:abc:", {10, 500, 10}},
        {"64:120", {64, 120, 33}},            // no ":" after the last
        {"70:", {70, 33, 33}},                // fewer entries
        {"71:72:73:74:75:", {71, 72, 73}},    // more entries
        {" 80: -4:+90:", {80, 10, 90}},       // blanks and signs as atoi reads them
        {"10:500:11", {10, 500, 11}},         // the bounds themselves
        {"", {33, 33, 33}},                   // empty: nothing changes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(c.stored);
        // The grid is shared by all cases, so it is reset each time; a column still at 33 is one
        // the load did not touch.
        SetWidths(grid_, {33, 33, 33});
        desktop::LoadColWidths(&grid_, kKey, kValue);
        EXPECT_EQ(Widths(grid_), c.widths);
    }
}

TEST_F(ColWidths, AMissingKeyOrValueChangesNothing)
{
    SetWidths(grid_, {40, 50, 60});
    desktop::LoadColWidths(&grid_, kKey, kValue);
    EXPECT_EQ(Widths(grid_), (std::vector<int>{40, 50, 60}));
    // Storing creates the key, so the second load misses only the value name. Had it read this
    // text, the widths would have come out as 10, 10, 10.
    Store("1:2:3:");
    desktop::LoadColWidths(&grid_, kKey, "OtherGrid");
    EXPECT_EQ(Widths(grid_), (std::vector<int>{40, 50, 60}));
}
