// orvikdb while its database server goes away and comes back: the MariaDB
// server of the test services is stopped and started again in the middle
// of the processor's work (scripts/services/mariadb-ctl.sh). Nothing is
// lost: what could not be filed waits in "delay" and is filed once the
// server answers again. This test runs alone (RUN_SERIAL): the server is
// shared with the other tests.
#include "dbprocessor/tests/orvikdb_testutil.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// The tree's top folder, from the test data folder dbprocessor/tests/data.
std::string SourceDir()
{
    const char* data = std::getenv("ORVIK_TEST_DATA");
    return std::string(data ? data : ".") + "/../../..";
}

} // namespace

TEST_F(OrvikdbTest, DatabaseThatGoesAwayAndComesBackGetsEveryFileLater)
{
    Settings();
    Start();
    Drop(Handoff(), "x_1_0.dbt", "before");
    ASSERT_TRUE(WaitLog("Insert OK into ORVIK_MAIN for stationid=1, seqno=1")) << DayLog();
    {
        MariaDbStopped away(SourceDir());
        Drop(Handoff(), "x_2_0.dbi", "DOCID=TWO\r\nTOTAL=2\r\n");
        Drop(Handoff(), "x_2_0.dbt", "while away");
        Drop(Handoff(), "kvell_2.pdf", "%PDF-1.4 two");
        // Each waits in "delay", none is deleted.
        ASSERT_TRUE(WaitUntil([&] {
            return fs::exists(Handoff() + "/delay/x_2_0.dbt") && fs::exists(Handoff() + "/delay/x_2_0.dbi") &&
                   fs::exists(Handoff() + "/delay/kvell_2.pdf");
        })) << DayLog();
        EXPECT_THAT(DayLog(), HasSubstr("Connection failed for Main error: "));
        // The retries of the delay folder meet the same closed server.
        ASSERT_TRUE(WaitLog("Connection failed for Main error: ", 20000, 3));
        EXPECT_TRUE(fs::exists(Handoff() + "/delay/x_2_0.dbt"));
    }
    // The test's own connection to the server went with it.
    db_->Admin().Close();
    db_->Admin().Open();
    // Back: the next retry files everything, on a new connection.
    ASSERT_TRUE(WaitUntil([&] { return Q("SELECT COUNT(*) FROM ORVIK_MAIN") == "2"; }, 30000)) << DayLog();
    ASSERT_TRUE(WaitUntil([&] { return Q("SELECT COUNT(*) FROM ORVIK_PROP WHERE SEQNO=2") == "1"; }));
    ASSERT_TRUE(WaitUntil([&] { return Q("SELECT IMGSIZE FROM ORVIK_MAIN WHERE SEQNO=2") == "12"; }));
    ASSERT_TRUE(WaitUntil([&] { return fs::is_empty(Handoff() + "/delay"); })) << DayLog();
    EXPECT_EQ(Q("SELECT TEXTIN FROM ORVIK_MAIN WHERE SEQNO=2"), "while away");

    // And what comes now is filed at once.
    Drop(Handoff(), "x_3_0.dbt", "after");
    ASSERT_TRUE(WaitLog("Insert OK into ORVIK_MAIN for stationid=1, seqno=3")) << DayLog();
    Stop();
}
