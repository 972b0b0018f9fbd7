// Hand-off sets: members written under temporary names and put into place
// together, or not at all.
#include "support/parse/handoff.h"

#include "platform/tests/scratch.h"
#include "support/parse/tests/parse_testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>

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

// The queue commits the sets one after the other in the order given, each
// as Commit does, runs each follow-up with its result after its set, takes
// a set only once the one before is done, and Drain returns only when all
// of that is done.
TEST(HandOffQueue, SetsAreCommittedOneAfterTheOtherEachWithItsFollowUp)
{
    ScratchFolder dir;
    std::mutex lock;
    std::vector<std::string> done;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto set_of = [&](const std::string& name) {
        cHANDOFFSET set;
        EXPECT_EQ(set.Write(set.Add(dir / (name + ".dbt"), false), name), 0u);
        EXPECT_EQ(set.Write(set.Add(dir / (name + ".dbi"), true), "K=" + name), 0u);
        return set;
    };
    auto note = [&](const std::string& name, bool hold) {
        return [&, name, hold](platform::DWORD error, const std::string& failed) {
            if (hold)
                released.wait();
            std::lock_guard<std::mutex> guard(lock);
            done.push_back(name + ":" + std::to_string(error) + (failed.empty() ? "" : ":" + failed));
        };
    };
    cHANDOFFSET a = set_of("a"), b = set_of("b"), c = set_of("c");
    // b's text cannot go into place: its name was taken meanwhile.
    WriteFileText(dir / "b.dbt", "someone else's");
    cHANDOFFQUEUE queue;
    queue.Commit(std::move(a), note("a", true));
    // a's follow-up holds the queue: b is not taken, and its writer waits.
    auto handing_b = std::async(std::launch::async, [&] { queue.Commit(std::move(b), note("b", false)); });
    EXPECT_EQ(handing_b.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.dbi"));
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_TRUE(done.empty());
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "a.dbt")) << "a is in place before its follow-up";
    release.set_value();
    handing_b.get();
    queue.Commit(std::move(c), note("c", false));
    queue.Drain();
    EXPECT_EQ(done, (std::vector<std::string>{"a:0", "b:183:" + (dir / "b.dbt"), "c:0"}));
    // a and c in place; nothing of b but what was there before.
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"a.dbi", "a.dbt", "b.dbt", "c.dbi", "c.dbt"}));
    EXPECT_EQ(ReadFileText(dir / "c.dbi"), "K=c");
}

} // namespace
