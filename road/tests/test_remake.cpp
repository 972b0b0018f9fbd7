// A stored invoice made again from the "Query database" window's model:
// found by its word, its stored text written as the remake file of the
// definition's first print action, and the running processor of the road
// composing and delivering it once more.
#include "control/dbtools/query/querydb.h"
#include "control/dbtools/query/remake.h"
#include "road/tests/road_fixture.h"
#include "support/environ/environ.h"
#include "support/tests/message_catcher.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

class Remake : public RoadTest {};

} // namespace

TEST_F(Remake, AStoredInvoiceIsPrintedAgainByTheRunningProcessor)
{
    ASSERT_EQ(site_->StartService(), "");
    ASSERT_EQ(site_->Send(1), 0);
    ASSERT_TRUE(WaitRoadDone(1)) << site_->DayLog();
    const std::vector<std::string> first = RoadSite::FilesUnder(site_->Delivered());
    ASSERT_EQ(first.size(), 1u);

    MessageCatcher catcher;
    cENVIRON env;
    TheEnviron = &env;
    {
        cQUERYDB query(env, cDBTOOLHOST{});
        query.FormShow();
        query.RunQuery();
        ASSERT_EQ(query.Result.Rows.size(), 1u) << ::testing::PrintToString(MessageCatcher::Texts);

        cREMAKEDIALOG dialog(env);
        ASSERT_TRUE(dialog.FormShow());
        EXPECT_EQ(dialog.Alias(), "INVOICES");
        EXPECT_THAT(dialog.Types, ElementsAre("Master", "Copy"));
        EXPECT_EQ(dialog.Printer, site_->Printer());
        const std::vector<std::string> made = query.RemakeKeys(query.FirstKeys(100), dialog.Alias(), dialog.Position());
        ASSERT_EQ(made.size(), 1u) << ::testing::PrintToString(MessageCatcher::Texts);
        EXPECT_EQ(fs::path(made[0]).filename().string(), "!orvik_1-" + query.Result.Rows[0][1] + ".tx1");

        // Taken by the processor, composed and delivered once more.
        EXPECT_TRUE(WaitUntil([&] { return RoadSite::Files(site_->Delivered()) == 2 && NothingOnTheWay(); }, 120000))
            << site_->DayLog();
        EXPECT_FALSE(fs::exists(made[0]));
        EXPECT_EQ(site_->Filed(), 1) << "the first print action files nothing";
        query.FormClose();
    }
    TheEnviron = nullptr;
    const std::vector<std::string> now = RoadSite::FilesUnder(site_->Delivered());
    ASSERT_EQ(now.size(), 2u);
    for (const std::string& pdf : now)
        EXPECT_EQ(ReadFileText(pdf).substr(0, 5), "%PDF-") << pdf;
}
