// Moves (within and across file systems), copies, deletions, folders and
// temporary names.
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/base/text.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>

using namespace platform;

namespace {

// Passes the path on without conversion, so it suits ASCII names only; the tests with Greek names
// call Cp1253ToUtf8 themselves.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Uses EXPECT because GoogleTest's ASSERT macros return without a value and so cannot stand in a
// function that returns one.
FILETIME LastWrite(const std::string& path)
{
    FileInfo info;
    EXPECT_EQ(GetFileAttributesEx(path, info), 0u) << path;
    return info.LastWriteTime;
}

// A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
void SetLastWrite(const std::string& path, FILETIME t)
{
    FileHandle f;
    ASSERT_EQ(f.Open(path, FILE_WRITE_ATTRIBUTES, 0, OPEN_EXISTING), 0u);
    ASSERT_EQ(f.SetFileTime(nullptr, nullptr, &t), 0u);
}

// A folder on another file system than TestOutFolder(): the first of /tmp
// and /dev/shm (a tmpfs) whose file system differs. Empty when none does.
std::string OtherFileSystemParent()
{
    const std::string out = TestOutFolder();
    struct statfs base_fs;
    struct stat base_st;
    if (statfs(out.c_str(), &base_fs) != 0 || stat(out.c_str(), &base_st) != 0)
        return "";
    for (const char* candidate : {"/tmp", "/dev/shm"}) {
        struct statfs fs;
        struct stat st;
        // Either difference is enough. Two tmpfs mounts share a type but have different device
        // numbers, so comparing types alone would miss them.
        if (statfs(candidate, &fs) == 0 && stat(candidate, &st) == 0 &&
            (fs.f_type != base_fs.f_type || st.st_dev != base_st.st_dev))
            return candidate;
    }
    return "";
}

// The second folder is held by pointer because its parent is known only once SetUp has run. If no
// second file system is found, the ASSERT there fails and GoogleTest skips the test body, so the
// tests can use other_ without a null check.
class CrossFileSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string parent = OtherFileSystemParent();
        ASSERT_FALSE(parent.empty()) << "no folder on a second file system beside " << TestOutFolder();
        other_ = std::make_unique<ScratchFolder>(parent);
    }
    ScratchFolder here_;
    std::unique_ptr<ScratchFolder> other_;
};

} // namespace

// --- Moves within one file system -------------------------------------------------

TEST(MoveFile, WithinOneFileSystem)
{
    ScratchFolder dir;
    struct Case {
        const char* what;
        bool target_exists;
        DWORD flags;
        DWORD result;
    };
    const Case cases[] = {
        {"replace", true, MOVEFILE_REPLACE_EXISTING, 0},
        {"replace, write-through", true, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, 0},
        {"no replace, target free", false, MOVEFILE_WRITE_THROUGH, 0},
        {"no replace, target taken", true, 0, ERROR_ALREADY_EXISTS},
        {"no replace, copy allowed, target taken", true, MOVEFILE_COPY_ALLOWED, ERROR_ALREADY_EXISTS},
        {"delay until reboot", false, 4, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        const std::string src = dir / "source.txt", dst = dir / "target.txt";
        // All cases share one folder, so a target left by the previous case has to go first. The
        // source is simply written again.
        std::filesystem::remove(dst);
        WriteFileText(src, "new");
        if (c.target_exists)
            WriteFileText(dst, "old");
        // Cleared so that the check below sees the code set by this call and not one left by an
        // earlier case. On success it has to read 0.
        SetLastError(0);
        EXPECT_EQ(MoveFileEx(src, dst, c.flags), c.result) << c.what;
        EXPECT_EQ(GetLastError(), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_FALSE(Exists(src)) << c.what;
            EXPECT_EQ(ReadFileText(dst), "new") << c.what;
        } else {
            // A refused move must leave both sides as they were: the source keeps its text, an old
            // target keeps its own, and a target that was absent is not created.
            EXPECT_EQ(ReadFileText(src), "new") << c.what;
            EXPECT_EQ(Exists(dst), c.target_exists) << c.what;
            if (c.target_exists) {
                EXPECT_EQ(ReadFileText(dst), "old") << c.what;
            }
        }
    }
}

TEST(MoveFile, MissingPartsGiveFileOrPathNotFound)
{
    ScratchFolder dir;
    WriteFileText(dir / "a", "x");
    // A missing source in an existing folder is "file not found"; a missing folder on either side
    // is "path not found". The replace flag does not change that for the target.
    EXPECT_EQ(MoveFileEx(dir / "missing", dir / "b", 0), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(MoveFileEx(dir / "nofolder/a", dir / "b", 0), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(MoveFileEx(dir / "a", dir / "nofolder/b", MOVEFILE_REPLACE_EXISTING), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(Exists(dir / "a"));
}

TEST(MoveFile, FoldersMoveButDoNotReplace)
{
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "from/inner");
    ASSERT_EQ(MoveFileEx(dir / "from", dir / "to", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "to/inner"));
    WriteFileText(dir / "file", "x");
    // The replace flag covers files only. A folder in the target's place gives "access denied",
    // and the source file stays.
    EXPECT_EQ(MoveFileEx(dir / "file", dir / "to", MOVEFILE_REPLACE_EXISTING), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFileText(dir / "file"), "x");
}

// --- Moves across file systems ------------------------------------------------

TEST_F(CrossFileSystem, MoveNeedsCopyAllowed)
{
    WriteFileText(here_ / "a", "data");
    // Permission to replace is not permission to copy: without MOVEFILE_COPY_ALLOWED the move
    // stops at the device boundary and leaves no target behind.
    EXPECT_EQ(MoveFileEx(here_ / "a", *other_ / "a", MOVEFILE_REPLACE_EXISTING), ERROR_NOT_SAME_DEVICE);
    EXPECT_EQ(ReadFileText(here_ / "a"), "data");
    EXPECT_FALSE(Exists(*other_ / "a"));
}

TEST_F(CrossFileSystem, MoveCopiesDataModeAndTimeThenDeletes)
{
    // Large enough that the copy takes several rounds of any copy loop.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    // The fixed seed gives the same bytes on every run, and the varied content exposes a block
    // that is lost, repeated or out of place. The odd 17 bytes make the size 3,145,745, so a copy
    // in power-of-two blocks ends with a short one.
    std::mt19937 random(42);
    for (auto& ch : data)
        ch = static_cast<char>(random());
    const std::string src = here_ / "big.bin";
    WriteFileText(src, data);
    std::filesystem::permissions(src, std::filesystem::perms(0640));
    const FILETIME stamp = FileTimeFromU64(FILETIME_UNIX_EPOCH + 15000000000000000ull);
    // The time has to be set after the data is written, because writing would move it on again.
    SetLastWrite(src, stamp);

    for (const std::string& dst : {*other_ / "big.bin", here_ / "back.bin"}) {
        // The first round moves the file out to the other file system. By the second round src is
        // gone, so the source becomes the copy made by the first, and the file travels back to
        // "back.bin". Both directions are covered, and mode and time have to survive two moves.
        const std::string from = Exists(src) ? src : *other_ / "big.bin";
        ASSERT_EQ(MoveFileEx(from, dst, MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH), 0u) << dst;
        EXPECT_FALSE(Exists(from));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, about 3 MB each,
        // on failure.
        EXPECT_TRUE(ReadFileText(dst) == data) << dst;
        EXPECT_EQ(FileTimeToU64(LastWrite(dst)), FileTimeToU64(stamp)) << dst;
        EXPECT_EQ(std::filesystem::status(dst).permissions(), std::filesystem::perms(0640)) << dst;
    }
}

TEST_F(CrossFileSystem, NoReplaceKeepsBothFiles)
{
    WriteFileText(here_ / "a", "new");
    WriteFileText(*other_ / "a", "old");
    // Permission to copy does not include permission to replace. Only the call with both flags,
    // further down, may overwrite the target and delete the source.
    EXPECT_EQ(MoveFileEx(here_ / "a", *other_ / "a", MOVEFILE_COPY_ALLOWED), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadFileText(here_ / "a"), "new");
    EXPECT_EQ(ReadFileText(*other_ / "a"), "old");

    EXPECT_EQ(MoveFileEx(here_ / "a", *other_ / "a", MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING), 0u);
    EXPECT_FALSE(Exists(here_ / "a"));
    EXPECT_EQ(ReadFileText(*other_ / "a"), "new");
}

TEST_F(CrossFileSystem, SourceHeldWithoutSharingStaysAndNothingIsCreated)
{
    WriteFileText(here_ / "a", "being written");
    FileHandle writer;
    // Share mode 0 lets nobody else open the file, and the handle stays open until the test ends.
    // The move must fail on the source before it creates the target, or an empty file would be
    // left on the other side.
    ASSERT_EQ(writer.Open(here_ / "a", GENERIC_WRITE, 0, OPEN_EXISTING), 0u);
    EXPECT_EQ(MoveFileEx(here_ / "a", *other_ / "a", MOVEFILE_COPY_ALLOWED), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(Exists(here_ / "a"));
    EXPECT_FALSE(Exists(*other_ / "a"));
}

TEST_F(CrossFileSystem, FoldersDoNotMove)
{
    std::filesystem::create_directory(here_ / "folder");
    // MOVEFILE_COPY_ALLOWED applies to files only, so a folder gets the same error as a move
    // without the flag.
    EXPECT_EQ(MoveFileEx(here_ / "folder", *other_ / "folder", MOVEFILE_COPY_ALLOWED), ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(std::filesystem::is_directory(here_ / "folder"));
}

// --- Copies ---------------------------------------------------------------------

TEST(CopyFile, FailIfExistsAndOverwrite)
{
    ScratchFolder dir;
    WriteFileText(dir / "a", "source");
    WriteFileText(dir / "b", "target");
    const FILETIME stamp = FileTimeFromU64(FILETIME_UNIX_EPOCH + 16000000000000000ull);
    // An old time stamp on the source lets the later check tell a copied write time from the time
    // at which the copy was made.
    SetLastWrite(dir / "a", stamp);

    EXPECT_EQ(CopyFile(dir / "a", dir / "b", true), ERROR_FILE_EXISTS);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadFileText(dir / "b"), "target");

    EXPECT_EQ(CopyFile(dir / "a", dir / "b", false), 0u);
    EXPECT_EQ(ReadFileText(dir / "b"), "source");
    EXPECT_EQ(FileTimeToU64(LastWrite(dir / "b")), FileTimeToU64(stamp));
    EXPECT_EQ(ReadFileText(dir / "a"), "source");

    // With the fail-if-exists argument set, a copy to a free name still has to succeed.
    EXPECT_EQ(CopyFile(dir / "a", dir / "c", true), 0u);
    EXPECT_EQ(ReadFileText(dir / "c"), "source");
}

TEST(CopyFile, OntoItselfIsRefusedAndLeavesTheFileWhole)
{
    ScratchFolder dir;
    WriteFileText(dir / "a", "precious");
    // Overwriting normally discards the old content of the target. With source and target the same
    // file, that would destroy the data before it was read, so the call has to be refused while
    // the text is still whole.
    EXPECT_EQ(CopyFile(dir / "a", dir / "a", false), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadFileText(dir / "a"), "precious");
}

TEST(CopyFile, MissingSourceCreatesNothing)
{
    ScratchFolder dir;
    EXPECT_EQ(CopyFile(dir / "missing", dir / "b", false), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(Exists(dir / "b"));
}

// --- Deletion and folders ---------------------------------------------------------

TEST(FileOps, DeleteFile)
{
    ScratchFolder dir;
    WriteFileText(dir / "a", "x");
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(DeleteFile(dir / "a"), 0u);
    EXPECT_FALSE(Exists(dir / "a"));
    // Deleting a name twice is an error, not a silent success.
    EXPECT_EQ(DeleteFile(dir / "a"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteFile(dir / "nofolder/a"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DeleteFile(dir / "folder"), ERROR_ACCESS_DENIED);
}

TEST(FileOps, CreateAndRemoveDirectory)
{
    ScratchFolder dir;
    EXPECT_EQ(CreateDirectory(dir / "d"), 0u);
    EXPECT_EQ(CreateDirectory(dir / "d"), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(CreateDirectory(dir / "x/y"), ERROR_PATH_NOT_FOUND);
    WriteFileText(dir / "d/file", "x");
    // A folder with content is refused, and so is a file passed as a folder, each with its own
    // code. Once the file is gone the same call succeeds, and repeating it gives "file not found".
    EXPECT_EQ(RemoveDirectory(dir / "d"), ERROR_DIR_NOT_EMPTY);
    EXPECT_EQ(RemoveDirectory(dir / "d/file"), ERROR_DIRECTORY);
    std::filesystem::remove(dir / "d/file");
    EXPECT_EQ(RemoveDirectory(dir / "d"), 0u);
    EXPECT_EQ(RemoveDirectory(dir / "d"), ERROR_FILE_NOT_FOUND);
}

TEST(FileOps, ForceDirectories)
{
    ScratchFolder dir;
    // Three levels are missing at once, two of them with Greek names, and the path ends in a slash
    // that must not count as a further, empty level.
    const std::string deep = dir / G("αρχεία/2024/Ιανουάριος/");
    EXPECT_EQ(ForceDirectories(deep), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(Cp1253ToUtf8(deep)));
    EXPECT_EQ(ForceDirectories(deep), 0u) << "an existing folder is fine";
    WriteFileText(dir / "file", "x");
    // An existing folder is a success but an existing file of that name is not. When a file stands
    // in the middle of the path, the error is "path not found".
    EXPECT_EQ(ForceDirectories(dir / "file"), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ForceDirectories(dir / "file/sub"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ForceDirectories(""), ERROR_PATH_NOT_FOUND);
}

TEST(FileOps, TempFileNamesAreNewFiles)
{
    ScratchFolder dir;
    std::string first, second;
    ASSERT_EQ(GetTempFileName(dir.Path(), G("ΣΥΜΠ"), first), 0u);
    // The folder is given with a trailing slash this time. The prefix check below demands the same
    // form for both names, so the slash must not be doubled.
    ASSERT_EQ(GetTempFileName(dir.Path() + "/", G("ΣΥΜΠ"), second), 0u);
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        // Four letters were passed but only the first three may appear in the name.
        const std::string prefix = dir / G("ΣΥΜ");
        EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
        // Cuts out what lies between prefix and extension: a name ending in "ΣΥΜ1A2F.tmp" leaves
        // "1A2F". One to four upper-case hexadecimal digits are accepted.
        const std::string digits = name.substr(prefix.size(), name.size() - 4 - prefix.size());
        EXPECT_TRUE(!digits.empty() && digits.size() <= 4 &&
                    digits.find_first_not_of("0123456789ABCDEF") == std::string::npos)
            << name;
        // The call creates the file as well as naming it. The empty file keeps the name taken, so
        // the second call has to come up with another.
        EXPECT_TRUE(std::filesystem::is_regular_file(Cp1253ToUtf8(name))) << name;
        EXPECT_EQ(std::filesystem::file_size(Cp1253ToUtf8(name)), 0u);
    }
    std::string none;
    // A missing folder gives ERROR_DIRECTORY here, not the ERROR_PATH_NOT_FOUND that the other
    // calls return for it.
    EXPECT_EQ(GetTempFileName(dir / "missing", "tmp", none), ERROR_DIRECTORY);
}
