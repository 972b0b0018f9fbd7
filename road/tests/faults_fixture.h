// A test of the whole road under faults: the road's site on the test's
// scratch folder, started by the service manager, and what a finished batch
// must have left in the database and the folders.
#pragma once

#include "road/tests/road_site.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

class RoadFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site_ = std::make_unique<RoadSite>(scratch_);
        ASSERT_TRUE(site_->Db().Ready());
    }
    void TearDown() override { site_.reset(); }

    // Sets up the road with the demo configuration and starts it. (Its
    // "delay" folders are tried again every second.)
    void Start()
    {
        ASSERT_EQ(site_->Configure(), "");
        ASSERT_EQ(site_->StartService(), "");
    }

    // Waits until invoices 1 to n are all filed with their PDFs archived and
    // delivered, and nothing is left on the way; false when the time ran out
    // first.
    bool WaitRoadDone(int n, int limit_ms = 120000)
    {
        return WaitUntil(
            [&] {
                return site_->Filed() >= n && site_->Archived() >= n && Files(site_->Delivered()) >= n &&
                       NothingOnTheWay();
            },
            limit_ms);
    }

    // The regular files under a folder.
    static int Files(const std::string& folder)
    {
        int n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            n += it->is_regular_file() ? 1 : 0;
        return n;
    }

    // True when no file waits in the definition's spool folder, the output
    // queue, the database hand-off folder or their "delay" folders.
    bool NothingOnTheWay() const
    {
        return Files(site_->Spool() + "/1") == 0 && Files(site_->OutputQueue()) == 0 && Files(site_->Handoff()) == 0;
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
        EXPECT_EQ(Files(site_->Delivered()), n);
        EXPECT_TRUE(NothingOnTheWay());
    }

    ScratchFolder scratch_;
    std::unique_ptr<RoadSite> site_;
};
