// The collection of a spool folder: which names a pass takes, which files
// of further input types are moved to random ".txt" names, and what it
// leaves alone.
#include "platform/fs/file.h"
#include "processor/folder/procdirthread.h"
#include "processor/folder/spoolnames.h"
#include "processor/tests/processor_fixture.h"

#include <filesystem>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <utime.h>

namespace {

class Collect : public ProcessorTest {
protected:
    // One definition numbered 1 whose further input types are others.
    std::unique_ptr<TProcDirThread> Thread(const std::string& others)
    {
        Seed({Key("maps\\1"), Sz("FileTypesOther", others), Key("maps\\1\\Master"), Sz("Printer", "lp")});
        Env();
        return std::make_unique<TProcDirThread>(0);
    }

    std::set<std::string> CollectNames(TProcDirThread& thread)
    {
        std::set<std::string> names;
        EXPECT_TRUE(thread.GetTxFiles(Folder(1) + "/", platform::WideFrom1253(Others()), names));
        return names;
    }
    std::string Others() const { return others_; }
    std::string others_;
};

bool IsRandomTxt(const std::string& name)
{
    static const std::regex random("[1-9][0-9]{0,9}\\.txt");
    if (!std::regex_match(name, random))
        return false;
    const long long n = std::stoll(name);
    return n >= 1 && n < 2000000000;
}

} // namespace

TEST_F(Collect, FolderContentsAndTheNamesAPassTakes)
{
    struct Case {
        const char* others;
        std::vector<std::string> files;      // made in the spool folder
        std::vector<std::string> as_is;      // collected under their own names
        std::vector<std::string> renamed;    // collected under random ".txt" names
    } cases[] = {
        // Job and working files as they are; raw companions, notes and
        // names without a dot never.
        {"",
         {"orvik_0000000042.txt", "orvik_0000000043.sc2", "!orvik_1.tx1", "!orvik_1.tx12", "!orvik_1.txx",
          "!orvik_1.bin1", "orvik_0000000042.tno", "README", "x.t", "x.s", "y.tx", "z.sc", "U.TXT", "V.SC3"},
         {"!orvik_1.tx1", "!orvik_1.tx12", "!orvik_1.txx", "U.TXT", "V.SC3", "orvik_0000000042.txt",
          "orvik_0000000043.sc2", "y.tx", "z.sc"},
         {}},
        // Entries are not trimmed: " .Dat" gains a dot before its blank.
        {"prn; .Dat", {"a.prn", "b.dat", "c.PRN"}, {}, {"a.prn", "c.PRN"}},
        {"prn;.Dat", {"a.prn", "b.dat"}, {}, {"a.prn", "b.dat"}},
        // A separator at the end stands for the names that end in a dot.
        {"PRN;", {"a.prn", "b.", "c.doc"}, {}, {"a.prn", "b."}},
        {",PDF", {"scan.pdf", "scan.pdfx"}, {}, {"scan.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.others);
        std::filesystem::remove_all(Spool());
        others_ = c.others;
        auto thread = Thread(c.others);
        const std::string folder = Folder(1);
        for (const std::string& name : c.files)
            WriteFileText(folder + "/" + name, name);
        std::filesystem::create_directories(folder + "/a.txt"); // a folder is no job

        const std::set<std::string> names = CollectNames(*thread);
        std::set<std::string> expected(c.as_is.begin(), c.as_is.end());
        std::set<std::string> randoms;
        for (const std::string& name : names)
            if (!expected.count(name))
                randoms.insert(name);
        for (const std::string& name : c.as_is)
            EXPECT_TRUE(names.count(name)) << name;
        EXPECT_EQ(randoms.size(), c.renamed.size());
        for (const std::string& name : randoms)
            EXPECT_TRUE(IsRandomTxt(name)) << name;
        // The renamed files keep their bytes, under the new names only.
        std::set<std::string> contents;
        for (const std::string& name : randoms)
            contents.insert(ReadFileText(folder + "/" + name));
        for (const std::string& name : c.renamed) {
            EXPECT_TRUE(contents.count(name)) << name;
            EXPECT_FALSE(Exists(folder + "/" + name)) << name;
        }
        thread.reset();
        ResetEnv();
    }
}

TEST_F(Collect, ByteOrderPutsPreparedFilesFirst)
{
    auto thread = Thread("");
    const std::string folder = Folder(1);
    for (const char* name : {"b.txt", "!a.tx2", "A.txt", "!a.tx1", "1.txt", "!a.txx"})
        WriteFileText(folder + "/" + name, "x");
    const std::set<std::string> names = CollectNames(*thread);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"!a.tx1", "!a.tx2", "!a.txx", "1.txt", "A.txt", "b.txt"}));
}

TEST_F(Collect, FileWrittenInTheFutureWaitsForTheClock)
{
    auto thread = Thread("");
    const std::string folder = Folder(1);
    WriteFileText(folder + "/later.txt", "x");
    WriteFileText(folder + "/now.txt", "x");
    struct utimbuf times {};
    times.actime = times.modtime = time(nullptr) + 3600;
    ASSERT_EQ(utime((folder + "/later.txt").c_str(), &times), 0);
    EXPECT_EQ(CollectNames(*thread), (std::set<std::string>{"now.txt"}));
}

TEST_F(Collect, NameWithoutACodePageFormIsLeftInPlaceAndReportedOnce)
{
    auto thread = Thread("");
    const std::string folder = Folder(1);
    const std::string cjk = folder + "/\xE6\x97\xA5\xE6\x9C\xAC.txt"; // two CJK characters, UTF-8
    WriteFileText(cjk, "job");
    WriteFileText(folder + "/ok.txt", "job");
    // Nothing happens to it, however many passes see it: not collected,
    // not deleted (not even with printing off), one line.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(CollectNames(*thread), (std::set<std::string>{"ok.txt"}));
    EXPECT_TRUE(Exists(cjk));
    EXPECT_EQ(CountLog("code page 1253 lacks"), 1);
}

TEST_F(Collect, MissingFolderIsNoListingAndNoLine)
{
    auto thread = Thread("");
    std::set<std::string> names;
    EXPECT_FALSE(thread->GetTxFiles(Spool() + "/77/", u"", names));
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(CountLog("FindFirstFile"), 0);
}

TEST(SpoolNames, ExtensionsNumbersAndCompanions)
{
    EXPECT_EQ(ExtractFileExt("a/b.c/orvik_1.TXT"), ".TXT");
    EXPECT_EQ(ExtractFileExt("a/b.c/README"), "");
    EXPECT_EQ(ChangeFileExt("/s/1/!x.sc2", ".bin2"), "/s/1/!x.bin2");
    EXPECT_EQ(ChangeFileExt("/s/1.d/x", ".txx"), "/s/1.d/x.txx");
    struct {
        const char* ext;
        int number;
    } numbers[] = {{".tx", 0}, {".tx1", 1}, {".tx12", 12}, {".TX3", 3}, {".txa", 0}, {".tx+4", 4}, {".tx-2", -2},
                   {".tx7b", 7}, {".tx99999999999", 0}};
    for (const auto& n : numbers)
        EXPECT_EQ(NumberAfter(n.ext, 3), n.number) << n.ext;
    EXPECT_TRUE(EndsWithNoCase(platform::G("!Α.SC2"), ".sc2"));
    EXPECT_FALSE(EndsWithNoCase("!x.sc12", ".sc2"));
}

TEST_F(Collect, CompanionsOfEveryActionNumberAndNoOthers)
{
    const std::string folder = Folder(1);
    for (const char* name : {"!x.bin1", "!x.BIN2", "!x.bin10", "!x.bin", "!x.binA", "!x.bin0", "!X.bin3",
                             "!x.tx1", "!xy.bin4", "!x.bin5.old"})
        WriteFileText(folder + "/" + name, name);
    std::filesystem::create_directories(folder + "/!x.bin6");
    std::vector<std::string> found;
    for (const cCOMPANION& c : ListCompanions(folder + "/!x.tx1"))
        found.push_back(std::to_string(c.Action) + " " + ExtractFileName(c.Path));
    EXPECT_EQ(found, (std::vector<std::string>{"1 !x.bin1", "2 !x.BIN2", "10 !x.bin10"}));
}
