// Paths named by outside requests: inside an allowed folder, no links on the
// way; the owner of a file; files only the owner may read.
#include "platform/fs/filefind.h"
#include "platform/fs/pathcheck.h"
#include "platform/fs/privatefile.h"
#include "platform/proc/sysinfo.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace platform;

namespace {

// These cases expect slash runs to shrink to one and "." parts and a last slash to go, so
// "//a///b/" becomes "/a/b". A ".." part refuses the path wherever it leads, while "..b" is an
// ordinary name.
TEST(PathCheck, PlainForms)
{
    struct Case {
        const char* path;
        bool ok;
        const char* normal;
    } cases[] = {
        {"/", true, "/"},
        {"/a/b", true, "/a/b"},
        {"//a///b/", true, "/a/b"},
        {"/a/./b/.", true, "/a/b"},
        {"/a/../etc", false, ""},
        {"/a/..", false, ""},
        {"a/b", false, ""},
        {"", false, ""},
        {"/a/..b/c.", true, "/a/..b/c."},
    };
    for (const Case& c : cases) {
        // After a refusal only the false result counts; what is left in normal is not compared.
        std::string normal = "untouched";
        EXPECT_EQ(NormalizeAbsolutePath(c.path, normal), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(normal, c.normal) << c.path;
        }
    }
    // Up to its NUL byte the path names the folder above /a.
    std::string normal;
    // The count of 8 keeps the NUL and the "/b" after it. Without it the string would end at
    // "/a/..", which the table already covers.
    EXPECT_FALSE(NormalizeAbsolutePath(std::string("/a/..\0/b", 8), normal));
}

// Gives each of its tests a fresh tree: an allowed folder holding a real subfolder and two links,
// and beside it an outside folder, one with a longer name and a link to the allowed folder.
class Beneath : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root_ + "/in/deep");
        std::filesystem::create_directories(scratch_ / "outside");
        // "allowedx" starts with the text of "allowed", so comparing prefixes without the slash
        // that must follow would let it in.
        std::filesystem::create_directories(scratch_ / "allowedx");
        std::filesystem::create_directory_symlink(scratch_ / "outside", root_ + "/in/escape");
        // outside/file is never made, so this link dangles; a check that followed it would find
        // nothing.
        std::filesystem::create_symlink(scratch_ / "outside/file", root_ + "/in/filelink");
        // The allowed folder itself may be reached through a link.
        std::filesystem::create_directory_symlink(root_, scratch_ / "rootlink");
    }
    // Must stay declared before root_, whose initializer uses it.
    ScratchFolder scratch_;
    std::string root_ = scratch_ / "allowed";
};

TEST_F(Beneath, InsideWithoutLinksOnly)
{
    // 0 means inside with no link below the folder, even for names not made yet.
    // ERROR_ACCESS_DENIED answers paths that lie outside or are malformed,
    // ERROR_CANT_RESOLVE_FILENAME those that meet a link below the folder.
    struct Case {
        std::string folder, path;
        DWORD expected;
    } cases[] = {
        {root_, root_, 0},
        {root_, root_ + "/in/deep/file.pdf", 0},
        {root_, root_ + "/in/not/yet/made", 0},
        {root_ + "/", root_ + "//in/./deep", 0},
        {scratch_ / "rootlink", scratch_ / "rootlink/in/deep", 0},
        // Beside the folder, or next to it with a longer name.
        {root_, scratch_ / "outside/x", ERROR_ACCESS_DENIED},
        {root_, scratch_ / "allowedx/x", ERROR_ACCESS_DENIED},
        {root_, root_ + "/in/../../outside", ERROR_ACCESS_DENIED},
        {root_, "relative/path", ERROR_ACCESS_DENIED},
        {root_, root_ + "/.." + std::string(1, '\0') + "x", ERROR_ACCESS_DENIED},
        // A link below the folder, on the way or at the end.
        {root_, root_ + "/in/escape/x", ERROR_CANT_RESOLVE_FILENAME},
        {root_, root_ + "/in/escape", ERROR_CANT_RESOLVE_FILENAME},
        {root_, root_ + "/in/filelink", ERROR_CANT_RESOLVE_FILENAME},
        {scratch_.Path(), scratch_ / "rootlink/in", ERROR_CANT_RESOLVE_FILENAME},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckPathBeneath(c.folder, c.path), c.expected) << c.folder << " / " << c.path;
    EXPECT_TRUE(IsSymbolicLink(root_ + "/in/escape"));
    EXPECT_FALSE(IsSymbolicLink(root_ + "/in"));
    EXPECT_FALSE(IsSymbolicLink(root_ + "/nothing"));
}

TEST_F(Beneath, ListingsMarkLinks)
{
    std::vector<FileInfo> entries;
    // The pattern also has to match names without a dot: deep, escape and filelink make three,
    // which leaves no room for "." and "..".
    ASSERT_EQ(FindFiles(root_ + "/in/*.*", entries), 0u);
    ASSERT_EQ(entries.size(), 3u);
    for (const FileInfo& e : entries)
        EXPECT_EQ(e.SymbolicLink, e.Name != "deep") << e.Name;
}

TEST(FileOwner, IsTheAccountThatMadeIt)
{
    ScratchFolder scratch;
    const std::string file = scratch / "request.mov";
    WriteFileText(file, "x");
    std::string owner;
    ASSERT_EQ(GetFileOwnerName(file, owner), 0u);
    EXPECT_EQ(owner, GetUserLogonName());
    EXPECT_EQ(GetFileOwnerName(scratch / "missing", owner), ERROR_FILE_NOT_FOUND);
}

// lstat describes a link itself, not its target. The file type is still in the result, so callers
// mask with 07777 for permissions or ask S_ISREG.
mode_t Mode(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

TEST(PrivateFile, OnlyTheOwnerMayReadIt)
{
    ScratchFolder scratch;
    // A umask of 0 takes nothing off the mode asked for, so the 0600 below must come from
    // WritePrivateFile itself. The umask belongs to the whole process, hence the restore.
    const mode_t old_umask = umask(0);
    const std::string file = scratch / "env.txt";
    ASSERT_EQ(WritePrivateFile(file, "A=1\r\n"), 0u);
    umask(old_umask);
    EXPECT_EQ(ReadFileText(file), "A=1\r\n");
    EXPECT_EQ(Mode(file) & 07777, 0600u);
    // An older file readable by all is replaced, not rewritten in place.
    chmod(file.c_str(), 0644);
    ASSERT_EQ(WritePrivateFile(file, "B=2\r\n"), 0u);
    EXPECT_EQ(ReadFileText(file), "B=2\r\n");
    EXPECT_EQ(Mode(file) & 07777, 0600u);
    // Nothing is left behind under another name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
}

TEST(ReplacedFile, IsWrittenWholeKeepingItsMode)
{
    ScratchFolder scratch;
    const std::string file = scratch / "x.say";
    // Fixes what "usual mode" means here: 0666 less 022 is 0644, whatever umask the tests are
    // started with.
    const mode_t old_umask = umask(022);
    ASSERT_EQ(ReplaceFileBytes(file, "OUTPATH=/a\r\n"), 0u);
    umask(old_umask);
    EXPECT_EQ(ReadFileText(file), "OUTPATH=/a\r\n");
    EXPECT_EQ(Mode(file) & 07777, 0644u) << "a new file: the usual mode";
    // 0664 differs from the mode of the first write and has to survive the second.
    chmod(file.c_str(), 0664);
    WriteFileText(file, std::string(1000, 'o'));
    ASSERT_EQ(ReplaceFileBytes(file, "short"), 0u);
    EXPECT_EQ(ReadFileText(file), "short") << "nothing of the longer old text stays";
    EXPECT_EQ(Mode(file) & 07777, 0664u);
    // A single entry shows that no helper file stays beside the result.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
    EXPECT_EQ(ReplaceFileBytes(scratch / "no folder/x.say", "x"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(PrivateFile, ALinkInItsPlaceIsNotWrittenThrough)
{
    ScratchFolder scratch;
    WriteFileText(scratch / "victim", "keep");
    std::filesystem::create_symlink(scratch / "victim", scratch / "env.txt");
    ASSERT_EQ(WritePrivateFile(scratch / "env.txt", "new"), 0u);
    EXPECT_EQ(ReadFileText(scratch / "victim"), "keep");
    // Mode does not follow links, so a regular file here means the link itself was replaced.
    EXPECT_TRUE(S_ISREG(Mode(scratch / "env.txt")));
    EXPECT_EQ(ReadFileText(scratch / "env.txt"), "new");
}

TEST(PrivateFile, MissingFolder)
{
    ScratchFolder scratch;
    EXPECT_EQ(WritePrivateFile(scratch / "no/such/folder/env.txt", "x"), ERROR_PATH_NOT_FOUND);
}

} // namespace
