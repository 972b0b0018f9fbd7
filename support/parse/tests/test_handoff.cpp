// Hand-off sets: members written under temporary names and put into place
// together, or not at all.
#include "support/parse/handoff.h"

#include "platform/tests/scratch.h"
#include "support/parse/tests/parse_testutil.h"

#include <gtest/gtest.h>

namespace {

TEST(HandOff, MembersShowOnlyWhenTheSetIsCommitted)
{
    ScratchFolder dir;
    WriteFileText(dir / "source.pdf", "%PDF");
    cHANDOFFSET set;
    const std::string text = set.Add(dir / "a.dbt", false);
    const std::string props = set.Add(dir / "a.dbi", true);
    const std::string copy = set.Add(dir / "a.pdf", true);
    EXPECT_EQ(text, dir / "a.dbt.tmp");
    ASSERT_EQ(set.Write(text, "text"), 0u);
    ASSERT_EQ(set.Write(props, "K=V\r\n"), 0u);
    ASSERT_EQ(set.Copy(dir / "source.pdf", copy), 0u);
    // Nothing the database processor takes (*.dbt, *.dbi, documents) yet.
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"a.dbi.tmp", "a.dbt.tmp", "a.pdf.tmp", "source.pdf"}));
    std::string failed;
    ASSERT_EQ(set.Commit(failed), 0u);
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"a.dbi", "a.dbt", "a.pdf", "source.pdf"}));
    EXPECT_EQ(ReadFileText(dir / "a.dbt"), "text");
    EXPECT_EQ(ReadFileText(dir / "a.pdf"), "%PDF");
}

TEST(HandOff, ASetThatIsNotCommittedLeavesNothing)
{
    ScratchFolder dir;
    {
        cHANDOFFSET set;
        ASSERT_EQ(set.Write(set.Add(dir / "a.dbt", false), "text"), 0u);
        set.Add(dir / "a.dbi", true); // never written
    }
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

TEST(HandOff, AMemberThatMayNotReplaceFindsItsNameTaken)
{
    ScratchFolder dir;
    WriteFileText(dir / "a.dbt", "earlier");
    cHANDOFFSET set;
    EXPECT_EQ(set.Write(set.Add(dir / "a.dbt", false), "text"), platform::ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadFileText(dir / "a.dbt"), "earlier");
}

// The text file goes into place last: when it cannot, the members put in
// place before it are taken back.
TEST(HandOff, AFailedCommitTakesTheSetBack)
{
    ScratchFolder dir;
    cHANDOFFSET set;
    const std::string text = set.Add(dir / "a.dbt", false);
    const std::string props = set.Add(dir / "a.dbi", true);
    ASSERT_EQ(set.Write(text, "text"), 0u);
    ASSERT_EQ(set.Write(props, "K=V\r\n"), 0u);
    WriteFileText(dir / "a.dbt", "someone else's");
    std::string failed;
    EXPECT_EQ(set.Commit(failed), platform::ERROR_ALREADY_EXISTS);
    EXPECT_EQ(failed, dir / "a.dbt");
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"a.dbi.tmp", "a.dbt", "a.dbt.tmp"}));
    EXPECT_EQ(ReadFileText(dir / "a.dbi.tmp"), "K=V\r\n");
    set.Discard();
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"a.dbt"}));
    EXPECT_EQ(ReadFileText(dir / "a.dbt"), "someone else's");
}

TEST(HandOff, AMissingMemberFailsTheCommit)
{
    ScratchFolder dir;
    cHANDOFFSET set;
    ASSERT_EQ(set.Write(set.Add(dir / "a.dbt", false), "text"), 0u);
    set.Add(dir / "a.dbi", true);
    std::string failed;
    EXPECT_EQ(set.Commit(failed), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(failed, dir / "a.dbi");
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"a.dbt.tmp"}));
}

} // namespace
