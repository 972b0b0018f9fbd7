// The archive writer: archives made and rebuilt, read back with the
// system's zip reader and checked by Info-ZIP's "unzip -t"; the lock that
// serialises writers of one archive across threads and programs.
#include "support/documents/zipwriter.h"

#include "platform/base/text.h"
#include "platform/proc/process.h"
#include "platform/tests/scratch.h"
#include "support/documents/archive.h"
#include "support/tests/zip_testutil.h"

#include <gmock/gmock.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// The writer takes paths and entry names as UTF-16, while the tests keep theirs as 1253 text.
std::u16string W(const std::string& s)
{
    return platform::WideFrom1253(s);
}

// The DOS date and time of a local time, as the headers keep it.
unsigned long DosDate(int year, int month, int day, int hour, int minute, int second)
{
    // The date fills the upper 16 bits, the time the lower. 2021-03-04 gives 41 << 9 | 3 << 5 | 4
    // = 21092, and 05:06:08 gives 5 << 11 | 6 << 5 | 4 = 10436. Seconds are halved, so an odd
    // second cannot be kept.
    return (static_cast<unsigned long>(((year - 1980) << 9) | (month << 5) | day) << 16) |
           static_cast<unsigned long>((hour << 11) | (minute << 5) | (second / 2));
}

// Archives and source files share one scratch folder per test, so nothing a test leaves behind
// reaches the next one.
class ZipWriter : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder_ / name; }

    // A source file with the text, named in the scratch folder.
    std::string Source(const std::string& name, const std::string& text)
    {
        // The prefix keeps a source apart from an archive or other file of the same name in the
        // folder. Calling this twice with one name overwrites the first text.
        const std::string path = folder_ / ("src_" + name);
        WriteFileText(path, text);
        return path;
    }

    // An archive made with Info-ZIP's own tool, entries in the given order.
    void MakeWithZipTool(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        // The files are staged in a folder of their own and zip runs inside it, so the entries
        // carry bare names without a path. The order of the arguments becomes the order of the
        // entries.
        const std::string stage = folder_ / "stage";
        fs::create_directories(stage);
        std::vector<std::string> argv{"zip", "-q", "-X", archive};
        for (const auto& [name, text] : entries) {
            WriteFileText(stage + "/" + name, text);
            argv.push_back(name);
        }
        platform::Process zip;
        platform::ProcessOptions options;
        options.WorkingFolder = stage;
        ASSERT_EQ(zip.Start(argv, options), 0u) << "zip (Debian package zip) cannot be started";
        ASSERT_EQ(zip.Wait(30000), platform::WAIT_OBJECT_0);
        ASSERT_EQ(zip.ExitCode(), 0u);
        // The stage is emptied so that the next archive is built from its own files only.
        fs::remove_all(stage);
    }

    ScratchFolder folder_;
};

} // namespace

TEST_F(ZipWriter, TableOfArchivesMadeAndRebuilt)
{
    struct Case {
        const char* name;
        // What lies at the archive's path before: nothing, a 0-byte file or
        // an archive with these entries (name, text).
        enum { None, Empty, Archive } before;
        std::vector<std::pair<std::string, std::string>> old_entries;
        // The map: entry name -> text of its source ("" with missing: no file).
        std::vector<std::pair<std::string, std::string>> add;
        // When set, every map entry points to a path that does not exist.
        bool missing_source;
        bool ok;
        // Compared only when the call is expected to fail.
        std::string error;
        std::vector<std::string> names;            // entries afterwards, in order
        std::vector<std::string> texts;            // their texts
        // 0 is stored, 8 is deflated.
        std::vector<int> methods;                  // how each is stored
    };
    // In the entry order case the old archive holds c, a, b. "B" replaces "b", so c and a are kept
    // in place and A2, B, d follow in map order. Kept entries come back as 8 even where zip had
    // stored them, as it does with the short text in the last case: the rebuild compresses them
    // again.
    const Case cases[] = {
        {"create", Case::None, {}, {{"b.txt", "bee"}, {"a.pdf", "%PDF-1.4 a"}}, false, true, "",
         {"a.pdf", "b.txt"}, {"%PDF-1.4 a", "bee"}, {8, 8}},
        {"append keeps old entries in their order", Case::Archive, {{"y.txt", "why"}, {"x.txt", "ex"}},
         {{"z.txt", "zed"}}, false, true, "", {"y.txt", "x.txt", "z.txt"}, {"why", "ex", "zed"}, {8, 8, 8}},
        {"replacement ignores case, takes the new name, goes last", Case::Archive,
         {{"DOC.PDF", "old"}, {"note.txt", "n"}}, {{"doc.pdf", "new"}}, false, true, "",
         {"note.txt", "doc.pdf"}, {"n", "new"}, {8, 8}},
        {"a 0-byte file is made anew", Case::Empty, {}, {{"a.txt", "aa"}}, false, true, "", {"a.txt"}, {"aa"}, {8}},
        {"stored or deflated by the name's ending", Case::None, {},
         {{"a.gz", "g"}, {"b.TGZ", "t"}, {"c.txt", "c"}, {"d.Zip", "z"}, {"e.pdf", "p"}, {"f.Z", "u"}, {"g.lzh", "l"}},
         false, true, "", {"a.gz", "b.TGZ", "c.txt", "d.Zip", "e.pdf", "f.Z", "g.lzh"},
         {"g", "t", "c", "z", "p", "u", "l"}, {0, 0, 8, 0, 8, 0, 0}},
        {"entry order: kept in old order, then new in map order", Case::Archive,
         {{"c", "1"}, {"a", "2"}, {"b", "3"}}, {{"d", "4"}, {"B", "5"}, {"A2", "6"}}, false, true, "",
         {"c", "a", "A2", "B", "d"}, {"1", "2", "6", "5", "4"}, {8, 8, 8, 8, 8}},
        {"missing source: error 2, archive unchanged", Case::Archive, {{"x.txt", "ex"}}, {{"m.txt", ""}}, true,
         false, "AppendFilesToZip: CreateFile (entry) error: 2", {"x.txt"}, {"ex"}, {0}}, // as zip stored it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = Path("case.zip");
        // All cases use the same path, so the archive of the case before and a possible "2" beside
        // it must go first.
        fs::remove(archive);
        fs::remove(archive + "2");
        if (c.before == Case::Empty)
            WriteFileText(archive, "");
        if (c.before == Case::Archive)
            MakeWithZipTool(archive, c.old_entries);
        // Kept for the failing case, where the archive must stay the same byte for byte.
        const std::string before = ReadFileText(archive);

        ZipEntryMap map;
        for (const auto& [name, text] : c.add)
            map[W(name)] = W(c.missing_source ? Path("no_such_file") : Source(name, text));
        // A successful call must leave the caller's error text alone; the marker shows whether it
        // was written to.
        std::string error = "untouched";
        EXPECT_EQ(AddFilesToZip(W(archive), map, error), c.ok);
        EXPECT_EQ(error, c.ok ? "untouched" : c.error);
        // Neither the rebuilt copy nor the lock file may stay behind, on success or on failure.
        EXPECT_FALSE(fs::exists(archive + "2"));
        EXPECT_FALSE(fs::exists(archive + ".lck"));
        if (!c.ok) {
            EXPECT_EQ(ReadFileText(archive), before);
        }

        const std::vector<ZipItem> items = ReadZip(archive);
        std::vector<std::string> names, texts;
        std::vector<int> methods;
        for (const ZipItem& item : items) {
            names.push_back(item.name);
            texts.push_back(item.data);
            methods.push_back(item.method);
        }
        EXPECT_THAT(names, ElementsAreArray(c.names));
        EXPECT_THAT(texts, ElementsAreArray(c.texts));
        EXPECT_THAT(methods, ElementsAreArray(c.methods));
        // Info-ZIP checks the archive independently of the reader used above, including the CRC of
        // each entry.
        std::string verdict;
        EXPECT_TRUE(UnzipTestOk(archive, &verdict)) << verdict;
    }
}

TEST_F(ZipWriter, IncompressibleEntriesOfAFewMegabytesAreAddedToAnExistingArchive)
{
    // The rebuild was allowed the old size, the new sizes and 1,024 bytes:
    // a scanned PDF of a few megabytes, which deflate makes a little
    // larger, never fitted, and its filing failed at every cycle.
    std::mt19937 random(4711);
    // Random bytes do not compress, which is what makes these entries grow under deflate. The
    // fixed seed gives the same bytes on each run.
    auto noise = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> old_entries;
        bool old_stored; // the old archive keeps its entries stored
        std::vector<std::pair<std::string, std::string>> add;
    };
    // With one byte of text each, these entries are nearly all headers. A ZIP archive holds each
    // name twice, beside 30 and 46 bytes of fixed headers, so a name of 32 characters costs 140
    // bytes; 400 entries come to about 55,000 bytes that the text sizes do not show.
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 400; ++i)
        many.push_back({"entry_with_a_longer_name_" + std::to_string(i) + ".txt", "x"});
    const Case cases[] = {
        {"a scanned PDF into the archive of its text", {{"1_7_0.txt", "text"}}, false, {{"1_7_0.pdf", noise(3700000)}}},
        {"a kept stored entry deflated again", {{"scan.pdf", noise(4000000)}}, true, {{"sign.png", "png"}}},
        {"several of them at once", {{"a.pdf", noise(1500000)}}, true,
         {{"b.pdf", noise(2500000)}, {"c.pdf", noise(2000000)}}},
        {"many small kept entries", many, false, {{"last.pdf", noise(100000)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = Path("big.zip");
        fs::remove(archive);
        const std::string stage = folder_ / "stage";
        fs::create_directories(stage);
        std::vector<std::string> argv{"zip", "-q", "-X"};
        // -0 makes zip store without compression, so the old archive is about as large as its
        // contents and the rebuild has to deflate bytes that do not shrink.
        if (c.old_stored)
            argv.push_back("-0");
        argv.push_back(archive);
        for (const auto& [name, bytes] : c.old_entries) {
            WriteFileText(stage + "/" + name, bytes);
            argv.push_back(name);
        }
        platform::Process zip;
        platform::ProcessOptions options;
        options.WorkingFolder = stage;
        ASSERT_EQ(zip.Start(argv, options), 0u);
        ASSERT_EQ(zip.Wait(60000), platform::WAIT_OBJECT_0);
        ASSERT_EQ(zip.ExitCode(), 0u);
        fs::remove_all(stage);

        ZipEntryMap map;
        for (const auto& [name, bytes] : c.add)
            map[W(name)] = W(Source(name, bytes));
        std::string error;
        ASSERT_TRUE(AddFilesToZip(W(archive), map, error)) << error;
        // Starts from the old entries and lets the added ones overwrite or extend them. Comparing
        // whole maps catches a lost, an extra and a damaged entry alike, but not a changed order.
        std::map<std::string, std::string> expected(c.old_entries.begin(), c.old_entries.end());
        for (const auto& entry : c.add)
            expected[entry.first] = entry.second;
        std::map<std::string, std::string> found;
        for (const ZipItem& item : ReadZip(archive))
            found[item.name] = item.data;
        // A plain comparison with only the two counts as message keeps megabytes of random bytes
        // out of the test output.
        EXPECT_TRUE(found == expected) << found.size() << " entries of " << expected.size();
        std::string verdict;
        EXPECT_TRUE(UnzipTestOk(archive, &verdict)) << verdict;
    }
}

TEST_F(ZipWriter, EntriesCarryTheFileTimeAndKeptOnesTheTimeOfTheRebuild)
{
    const std::string source = Source("old.txt", "old");
    // 2021-03-04 05:06:08 local time.
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so 121 and 2 mean March 2021.
    tm.tm_year = 121;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 5;
    tm.tm_min = 6;
    tm.tm_sec = 8;
    // -1 leaves it to mktime to find out whether summer time applies on that date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // The file clock may have another epoch than the system clock, so the time is converted before
    // it is set.
    fs::last_write_time(source, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(t)));
    const std::string archive = Path("t.zip");
    std::string error;
    ASSERT_TRUE(CreateZipFile(W(archive), {{u"old.txt", W(source)}}, error)) << error;
    // The second is even, so it survives the two-second steps of the DOS time and the value can be
    // compared exactly.
    EXPECT_EQ(ReadZip(archive).at(0).dos_date, DosDate(2021, 3, 4, 5, 6, 8));

    ASSERT_TRUE(AddFilesToZip(W(archive), {{u"new.txt", W(Source("new.txt", "n"))}}, error)) << error;
    const std::vector<ZipItem> items = ReadZip(archive);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "old.txt");
    EXPECT_NE(items[0].dos_date, DosDate(2021, 3, 4, 5, 6, 8)) << "a kept entry gets the time of the rebuild";
    // The year since 1980 lies in the top 7 bits, above 16 bits of time and 9 of month and day.
    // 2021 is 41 there, and the year of the rebuild must be greater.
    EXPECT_GT(items[0].dos_date >> 25, 2021u - 1980u);
}

TEST_F(ZipWriter, FolderIsRefused)
{
    // The folder bears the very name the archive would have, and the error must name it by its
    // full path.
    fs::create_directories(Path("a_folder.zip"));
    std::string error;
    EXPECT_FALSE(AddFilesToZip(W(Path("a_folder.zip")), {{u"a.txt", W(Source("a.txt", "a"))}}, error));
    EXPECT_EQ(error, "AddFilesToZip: File is a directory: " + Path("a_folder.zip"));
}

TEST_F(ZipWriter, FailedMoveKeepsTheRebuiltArchiveBesideTheOldOne)
{
    ASSERT_EQ(geteuid(), 0u) << "the test makes the archive immutable (chattr), which takes root";
    const std::string archive = Path("m.zip");
    std::string error;
    ASSERT_TRUE(CreateZipFile(W(archive), {{u"a.txt", W(Source("a.txt", "a"))}}, error));
    const std::string before = ReadFileText(archive);

    // The assertions return without a value, so the lambda has to return void.
    auto chattr = [&](const char* flag) {
        platform::Process p;
        ASSERT_EQ(p.Start({"chattr", flag, archive}), 0u);
        ASSERT_EQ(p.Wait(10000), platform::WAIT_OBJECT_0);
        ASSERT_EQ(p.ExitCode(), 0u) << "chattr " << flag;
    };
    // An immutable file cannot be replaced by a rename, not even by root. The folder stays
    // writable, so the rebuild itself succeeds and only the final move fails.
    chattr("+i");
    EXPECT_FALSE(AddFilesToZip(W(archive), {{u"b.txt", W(Source("b.txt", "b"))}}, error));
    // The flag must come off before anything else: the later rebuild has to replace this file and
    // the scratch folder has to be removable.
    chattr("-i");
    EXPECT_THAT(error, HasSubstr("AppendFilesToZip: MoveFileEx error "));
    EXPECT_EQ(ReadFileText(archive), before);
    ASSERT_TRUE(fs::exists(archive + "2"));
    // The copy beside the archive is complete, with the kept and the new entry, although the call
    // reported a failure.
    EXPECT_THAT(ZipNames(archive + "2"), ElementsAreArray({"a.txt", "b.txt"}));

    // The next rebuild writes its own "<archive>2" over the old one.
    ASSERT_TRUE(AddFilesToZip(W(archive), {{u"c.txt", W(Source("c.txt", "c"))}}, error)) << error;
    EXPECT_FALSE(fs::exists(archive + "2"));
    // "b.txt" is missing because the rebuild starts from the archive itself and not from the copy
    // left by the failed move.
    EXPECT_THAT(ZipNames(archive), ElementsAreArray({"a.txt", "c.txt"}));
    EXPECT_TRUE(UnzipTestOk(archive));
}

TEST_F(ZipWriter, WritersInTwoProgramsAndInThreadsLoseNoEntry)
{
    const std::string archive = Path("shared.zip");
    platform::Process a, b;
    // Both programs and the threads below start on an archive that does not exist yet, so its
    // creation is contested as well as its rebuilds.
    ASSERT_EQ(a.Start({TestHelperProgram("support_helper_zipwriter"), archive, "a", "15"}), 0u);
    ASSERT_EQ(b.Start({TestHelperProgram("support_helper_zipwriter"), archive, "b", "15"}), 0u);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // only read and can be shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // The names differ across threads and rounds, so no writer replaces another's
                // entry or overwrites its source file.
                const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i) + ".txt";
                std::string error;
                EXPECT_TRUE(AddFilesToZip(W(archive), {{W(name), W(Source(name, name))}}, error)) << error;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    ASSERT_EQ(a.Wait(60000), platform::WAIT_OBJECT_0);
    ASSERT_EQ(b.Wait(60000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(a.ExitCode(), 0u);
    EXPECT_EQ(b.ExitCode(), 0u);
    // 15 entries from each program and 3 * 5 from the threads make 45. Two writers rebuilding from
    // the same old archive would lose the entry of the one that finished first.
    EXPECT_EQ(ZipNames(archive).size(), 45u);
    EXPECT_TRUE(UnzipTestOk(archive));
    EXPECT_FALSE(fs::exists(archive + ".lck"));
}

TEST_F(ZipWriter, LockHeldByAnotherWriterMakesTheWriterWaitThenGiveUp)
{
    const std::string archive = Path("held.zip");
    // The lock is held by the same thread that calls the writer below, so the test also shows that
    // holding it does not let a thread in a second time.
    cARCHIVELOCK held(archive, 1000);
    ASSERT_TRUE(held.Locked());
    // The timeout is shared by all writers in the program. It is put back right after the call,
    // before the checks, so later tests wait as long as usual.
    const unsigned saved = ArchiveLockTimeoutMs;
    ArchiveLockTimeoutMs = 200;
    std::string error;
    EXPECT_FALSE(AddFilesToZip(W(archive), {{u"a.txt", W(Source("a.txt", "a"))}}, error));
    ArchiveLockTimeoutMs = saved;
    EXPECT_EQ(error, "AddFilesToZip: Could not lock archive, error 33");
    // The lock is taken before anything is written, so giving up leaves no archive behind.
    EXPECT_FALSE(fs::exists(archive));
}

// The path is root, day folder, then the two numbers and a 0 joined by underscores. A slash at the
// end of the root is not doubled.
TEST(ArchiveNames, PathFromItsParts)
{
    EXPECT_EQ(ArchivePath("/arch", "20240131", 12, 345), "/arch/20240131/12_345_0.zip");
    EXPECT_EQ(ArchivePath("/arch/", "20240131", 1, 7), "/arch/20240131/1_7_0.zip");
    EXPECT_TRUE(IsArchiveDay("20240131"));
    // A day is exactly eight digits: the list has seven, nine, a letter in the last place, a path
    // and an empty text. The day becomes a folder name, so a value such as "../../x" would lead
    // out of the archive root.
    for (const char* bad : {"2024013", "202401311", "2024013x", "../../x", ""})
        EXPECT_FALSE(IsArchiveDay(bad)) << bad;
}

TEST_F(ZipWriter, FindZipItemByNameWithOrWithoutCase)
{
    const std::string archive = Path("f.zip");
    std::string error;
    ASSERT_TRUE(CreateZipFile(W(archive), {{u"One.txt", W(Source("1", "one"))}, {u"two.pdf", W(Source("2", "two"))}},
                              error));
    HZIP hz = OpenZipFile(archive, nullptr);
    ASSERT_NE(hz, nullptr);
    // A value the search cannot return here, so the check below shows that the index was really
    // set.
    int index = 99;
    sZIPENTRY ze;
    // The third argument set to true ignores case. The entry found reports the name as the archive
    // spells it, not as it was asked for.
    EXPECT_EQ(FindZipItem(hz, "TWO.PDF", true, &index, &ze), ZR_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(ze.Name, "two.pdf");
    EXPECT_EQ(ze.UncompressedSize, 3);
    // The index and entry still hold the hit from before. A miss must reset both, so that a caller
    // who overlooks the result does not go on with the old entry.
    EXPECT_EQ(FindZipItem(hz, "TWO.PDF", false, &index, &ze), static_cast<ZRESULT>(ZR_NOTFOUND));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(ze.Index, -1);
    EXPECT_TRUE(ze.Name.empty());
    // The result of the last search is also kept in this shared variable, besides being returned.
    EXPECT_EQ(LastUnzipResult.load(), static_cast<ZRESULT>(ZR_NOTFOUND));
    EXPECT_EQ(FindZipItem(hz, "One.txt", false, &index, &ze), ZR_OK);
    EXPECT_EQ(index, 0);
    CloseZip(hz);
    // A null handle is answered with an error code and is not dereferenced.
    EXPECT_EQ(FindZipItem(nullptr, "x", true, &index, &ze), static_cast<ZRESULT>(ZR_ARGS));
    TZipHandle writer;
    // With this flag the handle counts as one for writing, and a search in it is refused. No
    // archive needs to be open for that.
    writer.Flag = 2;
    EXPECT_EQ(FindZipItem(&writer, "x", true, &index, &ze), static_cast<ZRESULT>(ZR_ZMODE));
}
