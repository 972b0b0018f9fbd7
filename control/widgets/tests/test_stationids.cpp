// The station list of a database source, against the MariaDB server of the
// test services.
#include "control/widgets/stationids.h"

#include "desktop/qtext.h"
#include "desktop/tests/desktop_testutil.h"
#include "platform/db/db.h"
#include "support/tests/db_testutil.h"
#include "support/tests/message_catcher.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace {

// Registered during static initialisation, so gtest runs its SetUp before it constructs the first
// fixture: the QComboBox members there need an application object that exists already.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

// Each test picks an entry of the first box, lets FillStationIds fill the second, and checks the
// returned source, the station list and the messages caught meanwhile.
class StationIds : public DbWorkerTest {
protected:
    void SetUp() override
    {
        // The base class is set up first, because the lines below already use its PutSettings and
        // Db().
        DbWorkerTest::SetUp();
        // Source 1 is the test's database; source 2 names a server that
        // refuses the connection.
        PutSettings("ADO\\1", [&](platform::TRegistry& r) {
            r.WriteString("AdoAlias", "Archive");
            r.WriteString("AdoCoStr", Db().AdoMySql());
            r.WriteString("dbType", "mysql");
        });
        PutSettings("ADO\\2", [&](platform::TRegistry& r) {
            r.WriteString("AdoAlias", "Nowhere");
            // The password is a marker word: the last test searches each message for it.
            r.WriteString("AdoCoStr", "Driver={MariaDB Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=secret;");
        });
        Env();
        // The tests choose by position: 0 connects, 1 is refused, and 2 has no source in the
        // settings at all.
        databases_.addItems({"Archive", "Nowhere", "Unknown"});
        // A leftover entry shows whether the fill empties the list first; without it an untouched
        // box would pass as an empty result.
        stations_.addItem("stale");
    }
    std::vector<std::string> Stations() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < stations_.count(); ++i)
            out.push_back(desktop::QTo1253(stations_.itemText(i)));
        return out;
    }

    MessageCatcher messages_;
    QComboBox databases_, stations_;
    platform::TADOConnection connection_;
};

} // namespace

TEST_F(StationIds, ListsTheDistinctStationsInOrderAndHidesThePassword)
{
    Db().Run("CREATE TABLE ORVIK_PNAME (STATIONID INT NOT NULL, PNAME VARCHAR(200) NOT NULL, "
             "PRIMARY KEY (STATIONID, PNAME))");
    // Station 20 has two names and the rows are out of order. Sorted as text the result would be
    // 100, 20, 3, so the expected 3, 20, 100 proves both the merging and the numeric order.
    Db().Run("INSERT INTO ORVIK_PNAME VALUES (20, 'A'), (3, 'A'), (20, 'B'), (100, 'C')");
    databases_.setCurrentIndex(0);
    const auto source = FillStationIds(&databases_, &stations_, connection_);
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(source->AdoAlias, "Archive");
    EXPECT_EQ(Stations(), (std::vector<std::string>{"3", "20", "100"}));
    EXPECT_TRUE(connection_.Connected());
    const std::string hint = desktop::QTo1253(databases_.toolTip());
    // The tool tip must still show the connection string, or the password check after it would
    // pass on an empty hint.
    EXPECT_NE(hint.find("SERVER="), std::string::npos) << hint;
    EXPECT_EQ(hint.find(Db().Password()), std::string::npos) << hint;
    EXPECT_TRUE(messages_.Texts.empty());
}

TEST_F(StationIds, AnEmptyTableGivesNoStationsButTheSource)
{
    Db().Run("CREATE TABLE ORVIK_PNAME (STATIONID INT NOT NULL, PNAME VARCHAR(200) NOT NULL)");
    databases_.setCurrentIndex(0);
    const auto source = FillStationIds(&databases_, &stations_, connection_);
    ASSERT_TRUE(source.has_value());
    // "stale" is gone too, so a source without rows still clears the old list, and does so without
    // a message.
    EXPECT_TRUE(Stations().empty());
    EXPECT_TRUE(messages_.Texts.empty());
}

TEST_F(StationIds, NoChoiceUnknownAliasFailedConnectionOrMissingTableGiveNone)
{
    // The message flag separates a choice that leads nowhere, which stays silent, from a database
    // failure, which is told exactly once. Index 0 connects here and then fails because this test
    // creates no table.
    struct Case {
        const char* what;
        int index;
        bool message;
    } cases[] = {
        {"nothing chosen", -1, false},
        {"an alias no source has", 2, false},
        {"a server that refuses", 1, true},
        {"no ORVIK_PNAME table", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.Texts.clear();
        // Put back for each case, since the case before has emptied the list.
        stations_.addItem("stale");
        databases_.setCurrentIndex(c.index);
        EXPECT_FALSE(FillStationIds(&databases_, &stations_, connection_).has_value());
        EXPECT_TRUE(Stations().empty());
        EXPECT_EQ(messages_.Texts.size(), c.message ? 1u : 0u);
        for (const auto& m : messages_.Texts)
            EXPECT_EQ(m.find("secret"), std::string::npos) << m;
    }
}
