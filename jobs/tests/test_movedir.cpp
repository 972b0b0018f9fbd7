// Folder move requests: the ".mov" files of the log folder, carried out by
// the output mover in this process (and, where folder permissions must
// count, in a helper process that is not root).
#include "jobs/movefilethread.h"
#include "jobs/movrequest.h"
#include "jobs_testutil.h"
#include "platform/fs/pathcheck.h"
#include "platform/proc/process.h"
#include "platform/tests/childlines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class MoveRequests : public JobsTest {
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        fs::create_directories(Src());
        fs::create_directories(DataDir());
    }
    void TearDown() override
    {
        mover_.reset();
        JobsTest::TearDown();
    }
    std::string Src() const { return scratch_ / "dest/src"; }
    std::string Dst() const { return scratch_ / "dest/dst"; }

    TMoveFileThread& Thread()
    {
        if (!mover_)
            mover_ = std::make_unique<TMoveFileThread>(Env());
        return *mover_;
    }
    void Request(const std::string& name, const std::string& text) { WriteFileText(DataDir() + "/" + name, text); }

    std::unique_ptr<TMoveFileThread> mover_;
};

TEST_F(MoveRequests, RequestLines)
{
    struct Case {
        const char* text;
        const char* source;
        const char* destination;
    } cases[] = {
        {"Source=/a\r\nDestination=/b\r\n", "/a", "/b"},
        {"SOURCE=/a\r\ndestination=/b=c\r\n", "/a", "/b=c"},
        {"Note=x\r\nSource=/a\r\nSource=/z\r\n", "/a", ""},
        {"Source =/a\r\n", "", ""},
    };
    for (const Case& c : cases) {
        platform::TStringList lines;
        lines.SetText(c.text);
        const cMOVREQUEST r = ReadMovRequest(lines);
        EXPECT_EQ(r.Source, c.source) << c.text;
        EXPECT_EQ(r.Destination, c.destination) << c.text;
    }
}

TEST_F(MoveRequests, TreeMovesIntoANewFolder)
{
    Seed();
    fs::create_directories(Src() + "/sub/deeper");
    WriteFileText(Src() + "/a.txt", "A");
    WriteFileText(Src() + "/sub/b.txt", "B");
    WriteFileText(Src() + "/sub/deeper/c.txt", "C");
    Request("job1.mov", "source=" + Src() + "\r\nDESTINATION=" + Dst() + "/new/parent\r\n");

    EXPECT_EQ(Thread().ProcessForMov(), 1);
    EXPECT_EQ(ReadFileText(Dst() + "/new/parent/a.txt"), "A");
    EXPECT_EQ(ReadFileText(Dst() + "/new/parent/sub/b.txt"), "B");
    EXPECT_EQ(ReadFileText(Dst() + "/new/parent/sub/deeper/c.txt"), "C");
    // The source stays, empty; its emptied subfolders go; so does the request.
    EXPECT_TRUE(fs::is_directory(Src()));
    EXPECT_TRUE(fs::is_empty(Src()));
    EXPECT_FALSE(Exists(DataDir() + "/job1.mov"));
    std::string me;
    platform::GetFileOwnerName(scratch_.Path(), me);
    EXPECT_TRUE(WaitLog("Move request " + DataDir() + "/job1.mov of " + me + ": " + Src() + " into " + Dst() +
                        "/new/parent"));
}

// A source file of the same size as the file of that name at the
// destination used to be deleted as "moved before", whatever it held.
TEST_F(MoveRequests, SameSizeOtherBytesIsMovedNotDeleted)
{
    Seed();
    fs::create_directories(Dst());
    WriteFileText(Src() + "/same.txt", "12345");
    WriteFileText(Dst() + "/same.txt", "12345");
    WriteFileText(Src() + "/other.txt", "new!!");
    WriteFileText(Dst() + "/other.txt", "old!!");
    WriteFileText(Src() + "/longer.txt", "longer");
    WriteFileText(Dst() + "/longer.txt", "x");
    EXPECT_TRUE(Thread().MoveDirectory(Src(), Dst()));
    EXPECT_EQ(ReadFileText(Dst() + "/same.txt"), "12345");
    EXPECT_EQ(ReadFileText(Dst() + "/other.txt"), "new!!");
    EXPECT_EQ(ReadFileText(Dst() + "/longer.txt"), "longer");
    EXPECT_TRUE(fs::is_empty(Src()));
}

// An empty source file used to count as "moved before" whenever the
// destination lacked it (the size of a missing file reads as 0 too).
TEST_F(MoveRequests, EmptyFileIsMovedNotDeleted)
{
    Seed();
    WriteFileText(Src() + "/empty.flag", "");
    EXPECT_TRUE(Thread().MoveDirectory(Src(), Dst()));
    EXPECT_TRUE(fs::is_regular_file(Dst() + "/empty.flag"));
    EXPECT_FALSE(Exists(Src() + "/empty.flag"));
}

TEST_F(MoveRequests, RequestsThatStay)
{
    Seed();
    WriteFileText(Src() + "/a.txt", "A");
    Request("nodest.mov", "Source=" + Src() + "\r\n");
    Request("nosource.mov", "Source=" + Src() + "/missing\r\nDestination=" + Dst() + "\r\n");
    fs::create_directories(DataDir() + "/sub");
    WriteFileText(DataDir() + "/sub/deep.mov", "Source=" + Src() + "\r\nDestination=" + Dst() + "\r\n");
    EXPECT_EQ(Thread().ProcessForMov(), 0);
    EXPECT_TRUE(Exists(Src() + "/a.txt"));
    for (const char* left : {"nodest.mov", "nosource.mov", "sub/deep.mov"})
        EXPECT_TRUE(Exists(DataDir() + "/" + left)) << left;
}

TEST_F(MoveRequests, OutsideTheAllowedFoldersIsRefused)
{
    Seed();
    const std::string outside = scratch_ / "outside";
    fs::create_directories(outside);
    WriteFileText(outside + "/secret.txt", "S");
    WriteFileText(Src() + "/a.txt", "A");
    Request("steal.mov", "Source=" + outside + "\r\nDestination=" + Dst() + "\r\n");
    Request("drop.mov", "Source=" + Src() + "\r\nDestination=" + outside + "/drop\r\n");
    Request("dots.mov", "Source=" + Src() + "/../../outside\r\nDestination=" + Dst() + "\r\n");
    EXPECT_EQ(Thread().ProcessForMov(), 0);
    EXPECT_TRUE(Exists(outside + "/secret.txt"));
    EXPECT_TRUE(Exists(Src() + "/a.txt"));
    EXPECT_FALSE(Exists(outside + "/drop"));
    EXPECT_FALSE(Exists(Dst()));
    std::string me;
    platform::GetFileOwnerName(scratch_.Path(), me);
    EXPECT_TRUE(WaitLog("Refused request " + DataDir() + "/steal.mov of " + me + ": source " + outside +
                        " outside the allowed folders"));
    EXPECT_TRUE(WaitLog("Refused request " + DataDir() + "/drop.mov of " + me + ": destination " + outside +
                        "/drop outside the allowed folders"));
    for (const char* left : {"steal.mov", "drop.mov", "dots.mov"})
        EXPECT_TRUE(Exists(DataDir() + "/" + left)) << left;
}

// A destination inside the source used to take in what was moved, one
// folder deeper at every pass.
TEST_F(MoveRequests, DestinationInsideItsSourceIsRefused)
{
    Seed();
    WriteFileText(Src() + "/a.txt", "A");
    Request("nest.mov", "Source=" + Src() + "\r\nDestination=" + Src() + "/inner\r\n");
    Request("self.mov", "Source=" + Src() + "\r\nDestination=" + Src() + "/.\r\n");
    EXPECT_EQ(Thread().ProcessForMov(), 0);
    EXPECT_EQ(ReadFileText(Src() + "/a.txt"), "A");
    EXPECT_FALSE(Exists(Src() + "/inner"));
    for (const char* left : {"nest.mov", "self.mov"}) {
        EXPECT_TRUE(Exists(DataDir() + "/" + left)) << left;
        EXPECT_TRUE(WaitLog("Refused request " + DataDir() + "/" + left)) << left;
    }
    EXPECT_TRUE(WaitLog("destination " + Src() + "/inner lies inside its source " + Src()));
}

// A folder on the way swapped for a link after the request was checked
// used to be followed: the move works on the folders it opened.
TEST_F(MoveRequests, SubfolderSwappedForALinkIsNotFollowed)
{
    Seed();
    const std::string outside = scratch_ / "outside";
    fs::create_directories(outside);
    fs::create_directories(Src() + "/sub");
    WriteFileText(Src() + "/sub/b.txt", "B");
    fs::create_directories(Dst());
    fs::create_directory_symlink(outside, Dst() + "/sub");
    EXPECT_FALSE(Thread().MoveDirectory(Src(), Dst()));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(ReadFileText(Src() + "/sub/b.txt"), "B");
}

TEST_F(MoveRequests, ANulByteCannotHideAStepOutOfTheAllowedFolder)
{
    // Up to its NUL byte the source names the folder above the allowed
    // folder; the whole text has no ".." part of its own.
    Seed();
    const std::string outside = scratch_ / "outside";
    fs::create_directories(outside);
    WriteFileText(outside + "/secret.txt", "S");
    Request("nul.mov", "Source=" + Dest() + "/.." + std::string("\0x", 2) + "\r\nDestination=" + Dst() + "\r\n");
    EXPECT_EQ(Thread().ProcessForMov(), 0);
    EXPECT_TRUE(Exists(outside + "/secret.txt"));
    EXPECT_FALSE(Exists(Dst()));
    EXPECT_TRUE(Exists(DataDir() + "/nul.mov"));
}

TEST_F(MoveRequests, LinksAreNeitherFollowedNorCopied)
{
    Seed();
    const std::string outside = scratch_ / "outside";
    fs::create_directories(outside + "/tree");
    WriteFileText(outside + "/tree/secret.txt", "S");
    fs::create_directory_symlink(outside + "/tree", Src() + "/linked");
    WriteFileText(Src() + "/a.txt", "A");
    // The link itself moves (within one file system), never what it points to.
    EXPECT_TRUE(Thread().MoveDirectory(Src(), Dst()));
    EXPECT_TRUE(fs::is_symlink(Dst() + "/linked"));
    EXPECT_TRUE(Exists(outside + "/tree/secret.txt"));
    EXPECT_EQ(ReadFileText(Dst() + "/a.txt"), "A");

    // A link waiting at the destination is not written through.
    WriteFileText(outside + "/victim.txt", "keep");
    WriteFileText(Src() + "/victim.txt", "overwrite");
    fs::create_symlink(outside + "/victim.txt", Dst() + "/victim.txt");
    EXPECT_FALSE(Thread().MoveDirectory(Src(), Dst()));
    EXPECT_EQ(ReadFileText(outside + "/victim.txt"), "keep");
    EXPECT_TRUE(Exists(Src() + "/victim.txt"));
}

// A folder that could not be listed used to count as moved, and its request
// was deleted with the folder's files still in it.
TEST_F(MoveRequests, UnreadableFolderDoesNotCountAsMoved)
{
    Seed();
    fs::create_directories(Src() + "/locked");
    WriteFileText(Src() + "/locked/kept.txt", "K");
    WriteFileText(Src() + "/a.txt", "A");
    Request("job.mov", "Source=" + Src() + "\r\nDestination=" + Dst() + "\r\n");
    {
        cENVIRON env; // the settings that make the spool root and data folders
    }
    if (geteuid() == 0) {
        // The helper works as "nobody"; everything but the locked folder is
        // handed to it.
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        for (const auto& e : fs::recursive_directory_iterator(scratch_.Path()))
            lchown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid);
        lchown(scratch_.Path().c_str(), nobody->pw_uid, nobody->pw_gid);
        lchown((Src() + "/locked").c_str(), 0, 0);
        lchown((Src() + "/locked/kept.txt").c_str(), 0, 0);
    }
    chmod((Src() + "/locked").c_str(), 0);

    ChildLines helper;
    ASSERT_EQ(helper.Start({TestHelperProgram("jobs_helper_jobs"), "movreqs"}), 0u);
    EXPECT_EQ(helper.WaitLine("done"), "done 0");
    EXPECT_EQ(helper.WaitExit(), 0);
    chmod((Src() + "/locked").c_str(), 0755);

    EXPECT_TRUE(Exists(DataDir() + "/job.mov"));
    EXPECT_TRUE(Exists(Src() + "/locked/kept.txt"));
    EXPECT_EQ(ReadFileText(Dst() + "/a.txt"), "A");
    EXPECT_TRUE(WaitLog("TMoveFileThread::MoveDirectory: FindFirstFile() error 5"));
}

} // namespace
