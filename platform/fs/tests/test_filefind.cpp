// Windows wildcards, folder listings and the attributes of an entry.
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/base/text.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace platform;
using platform::G;

namespace {

// Takes the path in code page 1253 and converts it to UTF-8 only for the stream. The stream is a
// temporary, so the file is closed by the end of the statement and its size is settled before a
// test lists the folder.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(Cp1253ToUtf8(path), std::ios::binary) << text;
}

// Keeps the order of the entries, so comparing the result with an expected list checks sorting as
// well as membership.
std::vector<std::string> Names(const std::vector<FileInfo>& entries)
{
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.Name);
    return names;
}

} // namespace

TEST(Wildcard, WindowsPatterns)
{
    struct Case {
        std::string name, pattern;
        bool match;
    };
    // Two rows need thought. In "mississippi" the star first meets "si" at index 3, but an "s"
    // follows; the matcher has to resume and find "sip" at index 6. "a*a*a*a" needs four letters,
    // since each star may be empty but each "a" takes one, so "aaa" fails.
    const Case cases[] = {
        {"report.txt", "*.txt", true},
        {"REPORT.TXT", "*.txt", true},
        {"report.txt", "*.TXT", true},
        {"README", "*.*", true},
        {"README", "*", true},
        {"a.b.c", "*.c", true},
        {"a.b.c", "*.*", true},
        {"x.log.old", "*.log", false},
        {"x.log", "*.log", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abbc", "a?c", false},
        {"ab", "ab?", false},
        {"abc", "abc.*", true},   // ".*" also takes a name without a dot
        {"abc.d", "abc.*", true},
        {"abcd", "abc.*", false},
        {"abcd", "a*.*", true},
        {"fga_pdf12.bmp", "fga_pdf*.bmp", true},
        {"fga_pdf12.bmp.tmp", "fga_pdf*.bmp", false},
        {"mississippi", "*sip*", true}, // needs to back up after "*"
        {"aaa", "a*a*a*a", false},
        {"orvik_0000000042.txt", "*.snd", false},
        {G("τιμολόγιο.pdf"), G("ΤΙΜΟΛΌΓΙΟ.PDF"), true}, // accented letters keep their accent
        {G("τιμολογιο.pdf"), G("ΤΙΜΟΛΌΓΙΟ.PDF"), false},
        {G("πελάτης.dat"), G("ΠΕΛΆΤΗΣ.*"), true},      // final sigma is a sigma
        {G("αρχείο7.txt"), G("ΑΡΧΕΊΟ?.*"), true},
        {G("Ωμέγα"), G("ω*"), true},
        {G("ωμέγα"), G("ο*"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.name, c.pattern), c.match)
            << Cp1253ToUtf8(c.name) << " ~ " << Cp1253ToUtf8(c.pattern);
}

// GoogleTest builds a new fixture object for each test, so a test may add links, change modes or
// set times without disturbing the others.
class Listing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every file holds exactly five bytes, which the size checks rely on. A name added here
        // also has to go into the full list of the pattern test, at its sorted place.
        for (const std::string& name : {std::string("a.txt"), std::string("B.TXT"), std::string("c.log"),
                                        std::string("x.log.old"), std::string("README"),
                                        std::string("fga_pdf1.bmp"), G("τιμολόγιο_1.pdf"),
                                        G("Τιμολόγιο_2.PDF"), G("πελάτης.dat")})
            WriteText(dir_ / name, "12345");
        std::filesystem::create_directory(dir_ / "sub");
    }
    ScratchFolder dir_;
};

TEST_F(Listing, PatternsFindTheirEntriesInNameOrder)
{
    struct Case {
        std::string pattern;
        std::vector<std::string> names;
    };
    // The order ignores case: "B.TXT" stands between "a.txt" and "c.log", where plain byte order
    // would put the capitals first. The two invoice names differ in the case of their first
    // letter, so the digit decides and 1 comes before 2.
    const std::vector<std::string> all = {"a.txt",  "B.TXT", "c.log",          "fga_pdf1.bmp",       "README",
                                          "sub",    "x.log.old", G("πελάτης.dat"), G("τιμολόγιο_1.pdf"),
                                          G("Τιμολόγιο_2.PDF")};
    const Case cases[] = {
        {"*.*", all},
        {"*", all},
        {"*.txt", {"a.txt", "B.TXT"}},
        {"?.TxT", {"a.txt", "B.TXT"}},
        {"*.log", {"c.log"}},
        {"*.log*", {"c.log", "x.log.old"}},
        {"README.*", {"README"}},
        {"readme", {"README"}},
        {"fga_pdf*.bmp", {"fga_pdf1.bmp"}},
        {G("ΤΙΜΟΛΌΓΙΟ_?.PDF"), {G("τιμολόγιο_1.pdf"), G("Τιμολόγιο_2.PDF")}},
        {G("*ΗΣ.*"), {G("πελάτης.dat")}},
        {"s?b", {"sub"}},
    };
    for (const auto& c : cases) {
        std::vector<FileInfo> entries;
        EXPECT_EQ(FindFiles(dir_ / c.pattern, entries), 0u) << Cp1253ToUtf8(c.pattern);
        EXPECT_EQ(Names(entries), c.names) << Cp1253ToUtf8(c.pattern);
    }
}

TEST_F(Listing, EntriesCarryFolderFlagSizeAndWriteTime)
{
    // A FILETIME counts steps of 100 nanoseconds, so the added number is 1,700,000,000 seconds
    // after the Unix epoch. A whole second survives on file systems with coarse time stamps.
    const FILETIME stamp = FileTimeFromU64(FILETIME_UNIX_EPOCH + 17000000000000000ull);
    {
        // The inner block ends the life of the handle, which was opened without sharing, before
        // the folder is listed.
        FileHandle f;
        ASSERT_EQ(f.Open(dir_ / G("πελάτης.dat"), FILE_WRITE_ATTRIBUTES, 0, OPEN_EXISTING), 0u);
        ASSERT_EQ(f.SetFileTime(nullptr, nullptr, &stamp), 0u);
    }
    std::vector<FileInfo> entries;
    ASSERT_EQ(FindFiles(dir_ / "*.*", entries), 0u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.IsFolder(), e.Name == "sub") << e.Name;
        // A folder has to report size 0, whatever size the file system keeps for the folder
        // itself.
        EXPECT_EQ(e.Size, e.IsFolder() ? 0u : 5u) << e.Name;
        if (e.Name == G("πελάτης.dat")) {
            EXPECT_EQ(FileTimeToU64(e.LastWriteTime), FileTimeToU64(stamp));
        }
    }
}

TEST_F(Listing, SymbolicLinksAreToldFromWhatTheyPointTo)
{
    ASSERT_EQ(symlink((dir_ / "a.txt").c_str(), (dir_ / "link.txt").c_str()), 0);
    ASSERT_EQ(symlink((dir_ / "sub").c_str(), (dir_ / "linkdir").c_str()), 0);
    // The target "gone" does not exist. The broken link still counts as a symbolic link, and with
    // no target to describe it must not pass for a folder.
    ASSERT_EQ(symlink((dir_ / "gone").c_str(), (dir_ / "broken.txt").c_str()), 0);
    std::vector<FileInfo> entries;
    ASSERT_EQ(FindFiles(dir_ / "*", entries), 0u);
    for (const auto& e : entries) {
        const bool link = e.Name == "link.txt" || e.Name == "linkdir" || e.Name == "broken.txt";
        EXPECT_EQ(e.SymbolicLink, link) << e.Name;
        // The facts are those of the target.
        EXPECT_EQ(e.IsFolder(), e.Name == "linkdir" || e.Name == "sub") << e.Name;
    }
}

TEST_F(Listing, NothingFoundAndNoFolder)
{
    // Starts with one stale entry to prove that a search without a match empties the vector.
    std::vector<FileInfo> entries(1);
    SetLastError(0);
    EXPECT_EQ(FindFiles(dir_ / "*.none", entries), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(FindFiles(dir_ / "missing/*.*", entries), ERROR_PATH_NOT_FOUND);
    // Here the parent exists but is a file, which gives the same error as a parent that is
    // missing.
    EXPECT_EQ(FindFiles(dir_ / "a.txt/*.*", entries), ERROR_PATH_NOT_FOUND);
}

TEST_F(Listing, NamesThatTheCodePageLacksComeBackWithQuestionMarks)
{
    // The name is six bytes but two characters, and the expected result has one question mark per
    // character. It is written as raw UTF-8 because code page 1253 cannot express it.
    std::ofstream(dir_.Path() + "/\xE6\x97\xA5\xE6\x9C\xAC.jp") << "x"; // two CJK characters in UTF-8
    std::vector<FileInfo> entries;
    ASSERT_EQ(FindFiles(dir_ / "*.jp", entries), 0u);
    EXPECT_EQ(Names(entries), std::vector<std::string>{"??.jp"});
    EXPECT_TRUE(entries[0].NameLossy);

    // A Greek name and a real question mark come back as they are.
    std::ofstream(dir_.Path() + "/" + Cp1253ToUtf8(G("Τιμή?.jp"))) << "x";
    ASSERT_EQ(FindFiles(dir_ / "*.jp", entries), 0u);
    // Two entries, not three: the second search replaces the earlier result. The question marks
    // sort before the Greek letter, so the new file is at index 1.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].Name, G("Τιμή?.jp"));
    EXPECT_FALSE(entries[1].NameLossy);
}

TEST_F(Listing, AttributesAndExistence)
{
    std::filesystem::permissions(Cp1253ToUtf8(dir_ / "c.log"), std::filesystem::perms(0444));
    EXPECT_EQ(GetFileAttributes(dir_ / "a.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes(dir_ / "c.log"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributes(dir_ / "sub"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributes(dir_ / "missing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The error tells which part is absent: the last name alone gives "file not found", a folder
    // on the way to it gives "path not found".
    EXPECT_EQ(GetFileAttributes(dir_ / "missing/x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    FileInfo info;
    ASSERT_EQ(GetFileAttributesEx(dir_ / G("τιμολόγιο_1.pdf"), info), 0u);
    EXPECT_EQ(info.Name, G("τιμολόγιο_1.pdf"));
    EXPECT_EQ(info.Size, 5u);

    // Unlike wildcard searches, these look-ups respect case. Each function also checks the kind of
    // entry, so a false result does not prove that the name is free.
    EXPECT_TRUE(FileExists(dir_ / G("Τιμολόγιο_2.PDF")));
    EXPECT_FALSE(FileExists(dir_ / G("τιμολόγιο_2.pdf"))) << "look-ups are exact";
    EXPECT_FALSE(FileExists(dir_ / "sub"));
    EXPECT_TRUE(DirectoryExists(dir_ / "sub"));
    EXPECT_FALSE(DirectoryExists(dir_ / "a.txt"));
    EXPECT_FALSE(DirectoryExists(dir_ / "missing"));
}
