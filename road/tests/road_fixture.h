// A test of the whole road: the road's site on the test's scratch folder,
// started by the service manager, and what a finished batch must have left
// in the database and the folders.
#pragma once

#include "road/tests/road_site.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site_ = std::make_unique<RoadSite>(scratch_);
        ASSERT_TRUE(site_->Db().Ready());
    }
    void TearDown() override { site_.reset(); }

    // Configures the road (more base values as REGEDIT4 lines) and starts
    // it. The "delay" folders are tried again every second: a PDF that
    // reaches the database processor before its text has made the row
    // waits there for the next try.
    void Start(const std::string& more_values = "")
    {
        ASSERT_EQ(site_->Configure("\"DbRetryTimeout\"=" + RegDword(1) + "\r\n" + more_values), "");
        ASSERT_EQ(site_->StartService(), "");
    }

    // Waits until invoices 1 to n are all filed with their PDFs archived and
    // nothing is left on the way; false when the time ran out first.
    bool WaitRoadDone(int n, int limit_ms = 120000)
    {
        return WaitFor([&] { return site_->Filed() >= n && site_->Archived() >= n && NothingOnTheWay(); },
                       limit_ms);
    }

    // True when no file waits in the definition's spool folder, the
    // database hand-off folder or their "delay" folders.
    bool NothingOnTheWay() const
    {
        for (const std::string& folder : {site_->Spool() + "/1", site_->Handoff()}) {
            std::error_code ec;
            for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                if (it->is_regular_file())
                    return false;
        }
        return true;
    }

    // Every invoice of 1 to n is in the database exactly once: one row
    // each, whose text is that invoice's, with its fields as properties and
    // its PDF in the archive.
    void ExpectEachFiledOnce(int n)
    {
        const std::string count = std::to_string(n);
        SCOPED_TRACE("filed (SEQNO:DOCID): " +
                     site_->Query("SELECT GROUP_CONCAT(CONCAT(SEQNO, ':', IFNULL(DOCID, '-')) ORDER BY SEQNO) "
                                  "FROM ORVIK_MAIN"));
        EXPECT_EQ(site_->Query("SELECT COUNT(*) FROM ORVIK_MAIN"), count);
        EXPECT_EQ(site_->Query("SELECT COUNT(DISTINCT DOCID) FROM ORVIK_MAIN"), count);
        for (int i = 1; i <= n; ++i)
            EXPECT_EQ(site_->Query("SELECT COUNT(*) FROM ORVIK_MAIN WHERE DOCID='" + RoadSite::InvoiceId(i) + "'"),
                      "1")
                << RoadSite::InvoiceId(i);
        EXPECT_EQ(site_->Query("SELECT COUNT(*) FROM ORVIK_MAIN WHERE LOCATE(CAST(DOCID AS BINARY), TEXTIN) > 0"),
                  count)
            << "a row holds another invoice's text";
        EXPECT_EQ(site_->Query("SELECT COUNT(*) FROM ORVIK_MAIN WHERE IMGSIZE > 0"), count);
        EXPECT_EQ(site_->Query("SELECT COUNT(*) FROM ORVIK_PROP WHERE PNAME='Total'"), count);
        EXPECT_EQ(site_->Query("SELECT COUNT(DISTINCT SEQNO) FROM ORVIK_PROP WHERE PNAME='Total'"), count);
        EXPECT_TRUE(NothingOnTheWay());
    }

    ScratchFolder scratch_;
    std::unique_ptr<RoadSite> site_;
};
