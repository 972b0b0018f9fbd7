// The fixture of the road's tests: a road site (road/tests/road_site.h) set
// up with the demo configuration on the test's scratch folder, whose
// service the test starts, and what a finished batch must have left in the
// database and the folders.
//
//   class MyRoad : public RoadTest {};
//   TEST_F(MyRoad, X) {
//       ASSERT_EQ(site_->StartService(), "");
//       ASSERT_GT(site_->Print(site_->Sample()), 0);
//       ASSERT_TRUE(WaitRoadDone(1)) << site_->DayLog();
//   }
#pragma once

#include "road/tests/road_site.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

class RoadTest : public ::testing::Test {
protected:
    // The scratch folder is the demo root: its root/ and data/ are the
    // ORVIK_ROOT and TESKLOGD of this test and of the programs it starts.
    // (Its "delay" folders are tried again every second.)
    void SetUp() override
    {
        ASSERT_FALSE(CupsServiceEnv("CUPS_SERVER").empty());
        site_ = std::make_unique<RoadSite>(scratch_);
        ASSERT_EQ(site_->Configure(), "");
        ASSERT_EQ(site_->Setting("ORVIK_ROOT"), scratch_ / "root");
        ASSERT_EQ(site_->Setting("TESKLOGD"), scratch_ / "data");
    }
    void TearDown() override { site_.reset(); }

    // Waits until invoices 1 to n are all filed with their PDFs archived and
    // delivered, and nothing is left on the way; a failure when the time ran
    // out first, which tells how far the road got and what it left.
    ::testing::AssertionResult WaitRoadDone(int n, int limit_ms = 120000)
    {
        if (WaitUntil(
                [&] {
                    return site_->Filed() >= n && site_->Archived() >= n &&
                           RoadSite::Files(site_->Delivered()) >= n && NothingOnTheWay();
                },
                limit_ms))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << site_->Filed() << " filed, " << site_->Archived() << " archived, "
                                             << RoadSite::Files(site_->Delivered()) << " delivered of " << n
                                             << "; on the way:\n"
                                             << FilesOnTheWay();
    }

    // True when no file waits in the definition's spool folder, the output
    // queue, the database hand-off folder or their "delay" folders.
    bool NothingOnTheWay() const
    {
        return RoadSite::Files(site_->Spool() + "/1") == 0 && RoadSite::Files(site_->OutputQueue()) == 0 &&
               RoadSite::Files(site_->Handoff()) == 0;
    }

    // The files NothingOnTheWay looks for, one a line with its size.
    std::string FilesOnTheWay() const
    {
        std::string list;
        for (const std::string& folder : {site_->Spool() + "/1", site_->OutputQueue(), site_->Handoff()})
            for (const std::string& file : RoadSite::FilesUnder(folder)) {
                std::error_code ec;
                list += file + " (" + std::to_string(std::filesystem::file_size(file, ec)) + " bytes)\n";
            }
        return list;
    }

    // Every invoice of 1 to n went the whole road exactly once: one row
    // each, whose text is that invoice's, with its fields as properties, its
    // PDF in the archive, and one delivered PDF each.
    void ExpectEachFiledOnce(int n)
    {
        const std::string count = std::to_string(n);
        SCOPED_TRACE("filed (SEQNO:number): " +
                     site_->Query("SELECT GROUP_CONCAT(CONCAT(SEQNO, ':', RIGHT(DOCID, 6)) ORDER BY SEQNO) "
                                  "FROM ORVIK_MAIN"));
        EXPECT_EQ(site_->Query("SELECT COUNT(*) FROM ORVIK_MAIN"), count);
        EXPECT_EQ(site_->Query("SELECT COUNT(DISTINCT DOCID) FROM ORVIK_MAIN"), count);
        for (int i = 1; i <= n; ++i)
            EXPECT_EQ(site_->Query("SELECT COUNT(*) FROM ORVIK_MAIN WHERE RIGHT(DOCID, 6)='" +
                                   RoadSite::InvoiceNumber(i) + "'"),
                      "1")
                << "invoice " << i;
        EXPECT_EQ(site_->Query("SELECT COUNT(*) FROM ORVIK_MAIN WHERE LOCATE(CAST(RIGHT(DOCID, 6) AS BINARY), "
                               "TEXTIN) > 0"),
                  count)
            << "a row holds another invoice's text";
        EXPECT_EQ(site_->Query("SELECT COUNT(*) FROM ORVIK_MAIN WHERE IMGSIZE > 0"), count);
        EXPECT_EQ(site_->Query("SELECT COUNT(*) FROM ORVIK_PROP WHERE PNAME='TOTAL'"), count);
        EXPECT_EQ(site_->Query("SELECT COUNT(DISTINCT SEQNO) FROM ORVIK_PROP WHERE PNAME='TOTAL'"), count);
        EXPECT_EQ(RoadSite::Files(site_->Delivered()), n);
        EXPECT_TRUE(NothingOnTheWay()) << FilesOnTheWay();
    }

    ScratchFolder scratch_;
    std::unique_ptr<RoadSite> site_;
};
