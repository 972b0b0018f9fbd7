// The road while the database server is away: the test services' MariaDB
// is stopped in the middle of a batch and started again. What could not be
// filed waits in the "delay" folders and is all filed once the server is
// back. This test runs alone (RUN_SERIAL): the server is shared.
#include "road/tests/road_fixture.h"

namespace {

class RoadFaultTest : public RoadTest {};

} // namespace

TEST_F(RoadFaultTest, InvoicesPrintedWhileTheDatabaseIsAwayWaitInDelayAndAreAllFiledWhenItIsBack)
{
    ASSERT_EQ(site_->StartService(), "");
    for (int n = 1; n <= 5; ++n)
        ASSERT_EQ(site_->Send(n), 0);
    ASSERT_TRUE(WaitRoadDone(5)) << site_->DayLog();

    {
        MariaDbStopped away(ORVIK_SOURCE_DIR);
        for (int n = 6; n <= 25; ++n)
            ASSERT_EQ(site_->Send(n), 0);
        // Every text and every PDF for the database waits in "delay"; none
        // is deleted unfiled.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return RoadSite::Files(site_->Spool() + "/1/delay") >= 40 &&
                       RoadSite::Files(site_->Handoff() + "/delay") >= 20;
            },
            120000))
            << site_->DayLog();
        EXPECT_EQ(RoadSite::Files(site_->Spool() + "/1/delay"), 40) << "each invoice's text and fields";
        EXPECT_EQ(RoadSite::Files(site_->Handoff() + "/delay"), 20) << "each invoice's PDF";
        // Its retries meet the same closed server.
        ASSERT_TRUE(site_->WaitLog("Connection failed for DEMO error: ", 30000, 3));
    }

    ASSERT_TRUE(WaitRoadDone(25)) << site_->DayLog();
    ExpectEachFiledOnce(25);
}
