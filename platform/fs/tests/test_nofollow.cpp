// Links planted where a program creates its own files, and folders opened
// once and used without following links (folderhandle.h): whatever is
// planted, nothing outside is written.
#include "platform/base/memstream.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folderhandle.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

namespace fs = std::filesystem;

enum class Plant { LinkToFile, DanglingLink, Pipe };

// Plants what at path; the outside file a link points to is outside/victim.
void PlantAt(Plant what, const std::string& path, const std::string& outside)
{
    switch (what) {
    case Plant::LinkToFile: fs::create_symlink(outside + "/victim", path); break;
    case Plant::DanglingLink: fs::create_symlink(outside + "/new", path); break;
    case Plant::Pipe: ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); break;
    }
}

const char* Name(Plant what)
{
    return what == Plant::LinkToFile ? "link to a file" : what == Plant::DanglingLink ? "dangling link" : "pipe";
}

} // namespace

// A file that a program creates as its own used to be written through a
// link planted under its name (CREATE_ALWAYS and OPEN_ALWAYS opened what
// the link pointed to, or created its target), and a pipe there hung the
// program. Every creating way of writing a file is tried on each plant.
TEST(PlantedLinks, CreatingAFileNeverWritesThroughWhatWasPlanted)
{
    struct Way {
        const char* what;
        DWORD (*write)(const std::string& path);
        DWORD refused_link; // for a link in the file's place
    };
    const Way ways[] = {
        {"CREATE_NEW",
         [](const std::string& p) {
             FileHandle f;
             const DWORD err = f.Open(p, GENERIC_WRITE, 0, CREATE_NEW);
             return err ? err : f.Write("bad", 3);
         },
         ERROR_FILE_EXISTS},
        {"CREATE_ALWAYS",
         [](const std::string& p) {
             FileHandle f;
             const DWORD err = f.Open(p, GENERIC_WRITE, 0, CREATE_ALWAYS);
             return err ? err : f.Write("bad", 3);
         },
         ERROR_CANT_RESOLVE_FILENAME},
        {"OPEN_ALWAYS",
         [](const std::string& p) {
             FileHandle f;
             const DWORD err = f.Open(p, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
             return err ? err : f.Write("bad", 3);
         },
         ERROR_CANT_RESOLVE_FILENAME},
        {"SaveToFile",
         [](const std::string& p) {
             TMemoryStream m;
             m.Write("bad", 3);
             return m.SaveToFile(p) ? DWORD(0) : GetLastError();
         },
         ERROR_CANT_RESOLVE_FILENAME},
        {"CopyFile",
         [](const std::string& p) {
             const std::string source = p + ".src";
             WriteFileText(source, "bad");
             return CopyFile(source, p, false);
         },
         ERROR_CANT_RESOLVE_FILENAME},
    };
    for (const Way& way : ways)
        for (const Plant plant : {Plant::LinkToFile, Plant::DanglingLink, Plant::Pipe}) {
            SCOPED_TRACE(std::string(way.what) + ", " + Name(plant));
            ScratchFolder dir;
            const std::string outside = dir / "outside";
            fs::create_directories(outside);
            fs::create_directories(dir / "spool");
            WriteFileText(outside + "/victim", "keep");
            const std::string path = dir / "spool/orvik_0000000042.txt";
            PlantAt(plant, path, outside);

            const auto started = std::chrono::steady_clock::now();
            const DWORD result = way.write(path);
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "a pipe hung the call";
            EXPECT_NE(result, 0u);
            if (plant != Plant::Pipe) {
                EXPECT_EQ(result, way.refused_link);
            }
            EXPECT_EQ(ReadFileText(outside + "/victim"), "keep");
            EXPECT_FALSE(fs::exists(fs::symlink_status(outside + "/new")));
        }
}

TEST(PlantedLinks, PlainFilesAreStillCreatedAndReplaced)
{
    ScratchFolder dir;
    WriteFileText(dir / "old", "old bytes");
    FileHandle f;
    ASSERT_EQ(f.Open(dir / "old", GENERIC_WRITE, 0, CREATE_ALWAYS), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    f.Close();
    EXPECT_EQ(ReadFileText(dir / "old"), "");
    TMemoryStream m;
    m.Write("new", 3);
    ASSERT_TRUE(m.SaveToFile(dir / "old"));
    EXPECT_EQ(ReadFileText(dir / "old"), "new");
    // Reading by name still follows a link: only files of one's own are
    // never reached through one.
    fs::create_symlink(dir / "old", dir / "alias");
    ASSERT_EQ(f.Open(dir / "alias", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), 0u);
}

// A folder opened beneath another is reached one entry at a time, none of
// them followed if it is a link.
TEST(FolderHandle, OpenBeneathRefusesLinksOnTheWay)
{
    ScratchFolder dir;
    const std::string root = dir / "root";
    const std::string outside = dir / "outside";
    fs::create_directories(root + "/a/b");
    fs::create_directories(outside + "/x");
    fs::create_directory_symlink(outside, root + "/a/link");
    fs::create_directory_symlink(root, dir / "rootlink");
    struct Case {
        std::string root;
        std::string relative;
        bool create;
        DWORD result;
    } cases[] = {
        {root, "a/b", false, 0},
        {root, "", false, 0},
        {dir / "rootlink", "a", false, 0}, // the root itself may be a link
        {root, "a/link", false, ERROR_CANT_RESOLVE_FILENAME},
        {root, "a/link/x", true, ERROR_CANT_RESOLVE_FILENAME},
        {root, "a/missing/c", false, ERROR_PATH_NOT_FOUND},
        {root, "a/../../outside", false, ERROR_INVALID_PARAMETER},
        {root, "a/new/deeper", true, 0},
        {dir / "nothing", "a", false, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        FolderHandle h;
        EXPECT_EQ(h.OpenBeneath(c.root, c.relative, c.create), c.result) << c.root << " " << c.relative;
        EXPECT_EQ(h.IsOpen(), c.result == 0);
    }
    EXPECT_TRUE(fs::is_directory(root + "/a/new/deeper"));
    EXPECT_TRUE(fs::is_empty(outside + "/x"));
}

// The folder is the one that was opened: swapping its path for a link
// afterwards changes nothing about where files go.
TEST(FolderHandle, FilesGoIntoTheFolderThatWasOpened)
{
    ScratchFolder dir;
    const std::string root = dir / "root";
    const std::string outside = dir / "outside";
    fs::create_directories(root + "/drop");
    fs::create_directories(outside);
    WriteFileText(dir / "source", "data");
    WriteFileText(outside + "/victim", "keep");

    FolderHandle drop;
    ASSERT_EQ(drop.OpenBeneath(root, "drop", false), 0u);
    fs::rename(root + "/drop", root + "/moved");
    fs::create_directory_symlink(outside, root + "/drop");
    EXPECT_EQ(CopyFile(dir / "source", drop, "a.txt", false), 0u);
    EXPECT_EQ(ReadFileText(root + "/moved/a.txt"), "data");
    EXPECT_FALSE(fs::exists(outside + "/a.txt"));

    // A link under the file's own name is refused, not written through.
    fs::create_symlink(outside + "/victim", root + "/moved/b.txt");
    EXPECT_EQ(CopyFile(dir / "source", drop, "b.txt", false), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_EQ(CopyFile(dir / "source", drop, "b.txt", true), ERROR_FILE_EXISTS);
    EXPECT_EQ(CopyFile(dir / "source", drop, "../x", false), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ReadFileText(outside + "/victim"), "keep");

    // Moves between open folders move entries as they are.
    FolderHandle moved;
    ASSERT_EQ(moved.OpenBeneath(root, "moved", false), 0u);
    FolderHandle other;
    ASSERT_EQ(other.OpenBeneath(root, "other", true), 0u);
    EXPECT_EQ(MoveFileEx(moved, "b.txt", other, "b.txt", MOVEFILE_REPLACE_EXISTING), 0u);
    EXPECT_TRUE(fs::is_symlink(root + "/other/b.txt"));
    EXPECT_EQ(MoveFileEx(moved, "a.txt", other, "b.txt", MOVEFILE_REPLACE_EXISTING), 0u);
    EXPECT_FALSE(fs::is_symlink(root + "/other/b.txt")) << "a link in the way is replaced, not followed";
    EXPECT_EQ(ReadFileText(root + "/other/b.txt"), "data");
    EXPECT_EQ(ReadFileText(outside + "/victim"), "keep");

    std::vector<FileInfo> entries;
    fs::create_directory_symlink(outside, root + "/other/dirlink");
    ASSERT_EQ(other.List(entries), 0u);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].Name, "dirlink");
    EXPECT_TRUE(entries[1].SymbolicLink);
    EXPECT_FALSE(entries[1].IsFolder()) << "a link is listed as itself";
}
