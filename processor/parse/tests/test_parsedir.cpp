// The parse-folder thread's pass driven directly on a parse folder, with
// the settings seeded in the registry: the move into the date folder, the
// hand-on of each kind of file, archives, the parser's documents, and what
// stays where.
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "processor/parse/parsedirthread.h"
#include "processor/tests/processor_fixture.h"
#include "support/parse/tests/parse_testutil.h"
#include "support/tests/zip_testutil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// An archive whose first entry is whole and whose second entry's
// compressed data is damaged: unpacking fails half-way.
void WriteDamagedZip(const std::string& path)
{
    std::string noise;
    // The arithmetic is unsigned and wraps, and each byte keeps bits 13 to 20 of the product. The
    // content must not shrink much: a plain run of 5000 equal bytes would deflate to less than the
    // 264 bytes that the damage below reaches into.
    for (int i = 0; i < 5000; ++i)
        noise += static_cast<char>((i * 2654435761u) >> 13);
    WriteZip(path, {{"good_a.txt", "fine"}, {"bad.bin", noise}});
    std::string bytes = ReadFileText(path);
    // The first hit is the name in the entry's local header, since the central directory at the
    // end of the archive repeats it later. 7 is the length of the name, and 200 bytes more lands
    // inside the compressed data.
    const std::size_t at = bytes.find("bad.bin") + 7 + 200;
    // XOR with a value other than zero changes each of the 64 bytes but not the file's length, so
    // the offsets in the central directory still hold and the archive opens. Only reading bad.bin
    // fails, after good_a.txt came out whole.
    for (std::size_t i = at; i < at + 64; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteFileText(path, bytes);
}

// The name of the current day's folder by local time, year first and padded with zeros: 1 May 2024
// gives "20240501". It is worked out anew at each call.
std::string Today()
{
    const platform::SYSTEMTIME now = platform::GetLocalTime();
    char text[16];
    std::snprintf(text, sizeof text, "%04u%02u%02u", unsigned(now.wYear), unsigned(now.wMonth), unsigned(now.wDay));
    return text;
}

// Seconds since the file was last written.
double AgeOf(const std::string& path)
{
    const auto written = fs::last_write_time(path);
    // Both times come from the file system's own clock, so they can be subtracted without
    // conversion.
    return std::chrono::duration<double>(fs::file_time_type::clock::now() - written).count();
}

// Seeds one definition, builds the environment from it and holds a thread object that mostly is
// never started: the tests call DoScanFolder themselves, so each pass runs to its end on the
// test's own thread and the folders can be checked right after it. Tests that need a running
// thread call Resume.
class ParseDir : public ProcessorTest {
protected:
    // Definition 7 (index 0) with its parse folder and database definition
    // 3; the files rest wait_seconds before they are handed on.
    void SeedDefinition(int wait_seconds, const std::vector<std::string>& more = {})
    {
        fs::create_directories(Parse());
        // A value belongs to the key named last before it, and those ahead of the first Key are
        // general settings. The list ends inside maps\7, so the lines a test adds in more fall
        // under that key unless they begin with a Key of their own; Key("") leads back to the top.
        std::vector<std::string> lines = {Sz("RdbmsTempDir", scratch_ / "rdbms"), Dw("ScanWaitTime", wait_seconds),
                                          Key("ADO\\3"), Key("maps\\7"), Sz("ScanFolder", Parse()),
                                          Dw("TxtDbPref", 3)};
        // Added last, so that a value given again replaces the default: a second TxtDbPref of 9
        // wins over the 3 above.
        lines.insert(lines.end(), more.begin(), more.end());
        Seed(lines);
        // The environment takes its settings from the registry, so it comes after Seed, and the
        // thread, which reads the environment, after both.
        Env();
        thread_ = std::make_unique<TParseDirThread>(0);
        // A running thread makes this folder itself before it scans. Here the passes are called
        // directly, so it has to be made by hand.
        ASSERT_TRUE(thread_->MakeFiscalFolder());
    }

    std::string Parse() const { return scratch_ / "parse"; }
    std::string Dated() const { return Parse() + "/" + Today(); }
    // The folder goes by the definition's number, 7, not by the index 0 that the thread is given.
    std::string Fiscal() const { return Spool() + "/7/tax"; }
    // Made up of RdbmsTempDir and the database definition that TxtDbPref names.
    std::string HandOff() const { return scratch_ / "rdbms/3"; }

    // A file dropped into the parse folder, written two hours ago.
    std::string Drop(const std::string& name, const std::string& bytes) const
    {
        const std::string path = Parse() + "/" + name;
        WriteFileText(path, bytes);
        // Has to follow the write, which would set the time to now. Two hours are 7200 seconds,
        // more than the longest wait used here (3600), so a file judged by its old time would be
        // handed on at once.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
        return path;
    }

    void TearDown() override
    {
        thread_.reset(); // before the environment it reads goes
        ProcessorTest::TearDown();
    }

    std::unique_ptr<TParseDirThread> thread_;
};

} // namespace

TEST_F(ParseDir, DroppedFilesAreStampedAndMovedIntoTodaysFolder)
{
    SeedDefinition(3600);
    Drop("a.pdf", "a");
    Drop("x.bin", "x");
    Drop("README", "no dot");
    // Moving files into the date folder does not count as handing them on, so the pass reports
    // false although it moved two.
    EXPECT_FALSE(thread_->DoScanFolder());
    EXPECT_EQ(FolderNames(Parse()), (std::vector<std::string>{Today(), "README"}));
    EXPECT_EQ(FolderNames(Dated()), (std::vector<std::string>{"a.pdf", "x.bin"}));
    // The rest counts from the move, not from the last write before it.
    EXPECT_LT(AgeOf(Dated() + "/a.pdf"), 60.0);
    // A second pass finds both files still resting and changes nothing.
    EXPECT_FALSE(thread_->DoScanFolder());
    EXPECT_TRUE(Exists(Parse() + "/README"));
    EXPECT_EQ(ReadFileText(Dated() + "/a.pdf"), "a");
}

TEST_F(ParseDir, ASecondDropOfANameThatWaitsTakesAFreeNameInsteadOfReplacingIt)
{
    // With an hour's rest the earlier files are still in the date folder when the next one of the
    // name arrives.
    SeedDefinition(3600);
    Drop("inv.pdf", "first");
    thread_->DoScanFolder();
    Drop("inv.pdf", "second");
    thread_->DoScanFolder();
    Drop("inv.pdf", "third");
    thread_->DoScanFolder();
    // Names are compared in byte order, where a space comes before a dot, so the numbered names
    // stand ahead of inv.pdf.
    EXPECT_EQ(FolderNames(Dated()), (std::vector<std::string>{"inv (2).pdf", "inv (3).pdf", "inv.pdf"}));
    EXPECT_EQ(ReadFileText(Dated() + "/inv.pdf"), "first");
    EXPECT_EQ(ReadFileText(Dated() + "/inv (2).pdf"), "second");
    EXPECT_EQ(ReadFileText(Dated() + "/inv (3).pdf"), "third");
    EXPECT_EQ(CountLog(Dated() + "/inv.pdf exists, " + Parse() + "/inv.pdf moved as " + Dated() + "/inv (2).pdf"), 1);
}

TEST_F(ParseDir, AFileItsWriterHoldsOpenStaysUntilItIsClosed)
{
    SeedDefinition(0);
    const std::string path = Drop("busy.pdf", "half");
    {
        platform::FileHandle writer;
        // Share mode 0 shuts out every other open while the handle lives, so the thread's own open
        // fails with error 32, a sharing violation. The handle goes at the end of this block, and
        // the pass after it can take the file.
        ASSERT_EQ(writer.Open(path, platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING), 0u);
        EXPECT_FALSE(thread_->DoScanFolder());
        EXPECT_FALSE(thread_->DoScanFolder());
        EXPECT_TRUE(Exists(path));
        // Reported once while it lasts, not at every pass.
        EXPECT_EQ(CountLog("TParseDirThread::MoveToInnerDir: CreateFile(OPEN " + path + ") error 32"), 1);
    }
    thread_->DoScanFolder();
    EXPECT_FALSE(Exists(path));
}

TEST_F(ParseDir, EachKindOfFileGoesItsWay)
{
    // With no rest required, a file is moved into the date folder and handed on within the same
    // pass.
    SeedDefinition(0);
    Drop("dev_a.txt", "signature");
    Drop("notes.txt", "n");
    Drop("data.csv", "1;2");
    Drop("17_240501_x.lia", "receipts");
    Drop("other.bin", "o");
    EXPECT_TRUE(thread_->DoScanFolder());
    // Both dev_a.txt and notes.txt are text files, but only the first goes to the fiscal folder:
    // the name decides, not the extension alone.
    EXPECT_EQ(FolderNames(Fiscal()), std::vector<std::string>{"dev_a.txt"});
    EXPECT_EQ(ReadFileText(Fiscal() + "/dev_a.txt"), "signature");
    EXPECT_EQ(FolderNames(Parse() + "/lianiki"), std::vector<std::string>{"17_240501_x.lia"});
    // Without a scan model a CSV file stays unread, and unannounced.
    EXPECT_EQ(FolderNames(Dated()), (std::vector<std::string>{"data.csv", "notes.txt", "other.bin"}));
    EXPECT_EQ(CountLog("About to process"), 0);
    // What stays does not count as handed on: the thread pauses.
    EXPECT_FALSE(thread_->DoScanFolder());
    EXPECT_EQ(FolderNames(Dated()), (std::vector<std::string>{"data.csv", "notes.txt", "other.bin"}));
}

TEST_F(ParseDir, AFiscalFileReplacesItsNamesakeInTheFiscalFolder)
{
    SeedDefinition(0);
    // Unlike a receipt, whose name must be free in its target folder, a fiscal file overwrites the
    // one already there.
    WriteFileText(Fiscal() + "/dev_a.txt", "older");
    Drop("dev_a.txt", "newer");
    EXPECT_TRUE(thread_->DoScanFolder());
    EXPECT_EQ(ReadFileText(Fiscal() + "/dev_a.txt"), "newer");
}

TEST_F(ParseDir, AReceiptNameStillTakenInLianikiHoldsBackItAndTheReceiptsAfterIt)
{
    SeedDefinition(0);
    const std::string receipts = Parse() + "/lianiki";
    fs::create_directories(receipts);
    WriteFileText(receipts + "/1_240501_a.lia", "not filed yet");
    // Receipts go in the order of their names: 0 finds its place free and leaves, 1 meets its
    // namesake, and 2 has to wait behind it although its own name is free.
    Drop("0_240501_a.lia", "zero");
    Drop("1_240501_a.lia", "one");
    Drop("2_240501_a.lia", "two");
    EXPECT_TRUE(thread_->DoScanFolder()); // the first one went
    EXPECT_FALSE(thread_->DoScanFolder());
    EXPECT_EQ(FolderNames(receipts), (std::vector<std::string>{"0_240501_a.lia", "1_240501_a.lia"}));
    EXPECT_EQ(ReadFileText(receipts + "/1_240501_a.lia"), "not filed yet");
    EXPECT_EQ(FolderNames(Dated()), (std::vector<std::string>{"1_240501_a.lia", "2_240501_a.lia"}));
    // Error 183 says that the target exists. Two passes ran into it, but it is logged once.
    EXPECT_EQ(CountLog("TParseDirThread::CollectAndProcess: MoveFileEx(" + Dated() + "/1_240501_a.lia -> " + receipts +
                       "/1_240501_a.lia) error 183"),
              1);

    // Once the database processor has filed the one there, both follow.
    fs::remove(receipts + "/1_240501_a.lia");
    EXPECT_TRUE(thread_->DoScanFolder());
    EXPECT_EQ(FolderNames(receipts), (std::vector<std::string>{"0_240501_a.lia", "1_240501_a.lia", "2_240501_a.lia"}));
    EXPECT_EQ(ReadFileText(receipts + "/1_240501_a.lia"), "one");
}

TEST_F(ParseDir, EmptyDateFoldersOfPastDaysGo)
{
    SeedDefinition(0);
    // Only the first is an empty past day. 20200102 holds a folder, 20200103 gets a file below,
    // 2020010 is one digit short and abcdefgh is no number.
    for (const char* folder : {"20200101", "20200102/unknown", "20200103", "2020010", "abcdefgh"})
        fs::create_directories(Parse() + "/" + folder);
    // Today's folder is made empty on purpose, to show that being empty is not enough for it to be
    // removed.
    fs::create_directories(Dated());
    WriteFileText(Parse() + "/20200103/notes.txt", "stays");
    thread_->DoScanFolder();
    // Gone: only the empty past day. A day that still holds what the
    // parser set aside, one with a file, today and other names stay.
    EXPECT_EQ(FolderNames(Parse()), (std::vector<std::string>{"2020010", "20200102", "20200103", Today(), "abcdefgh"}));
}

TEST_F(ParseDir, DocumentsAreParsedAndDeletedOrSetAside)
{
    SeedDefinition(0);
    MakeLinesPdf(Parse() + "/ST02-time.pdf", {{"10:30:15", "CUSTOMER"}});
    // Read before the pass, which deletes the document once it is handed off; the copy is compared
    // with these bytes later.
    const std::string pdf = ReadFileText(Parse() + "/ST02-time.pdf");
    Drop("junk.pdf", "%PDF-1.4\n1 0 obj broken");
    MakeLinesPdf(Parse() + "/word.pdf", {{"HELLO"}});
    EXPECT_TRUE(thread_->DoScanFolder());

    // The three files come sorted by name, so the checks below can go by position: properties,
    // text, then the copy of the document. The size is asserted first because they index into the
    // list.
    std::vector<std::string> set = FolderNames(HandOff());
    ASSERT_EQ(set.size(), 3u) << DayLog();
    EXPECT_EQ(set[0].substr(set[0].size() - 4), ".dbi");
    EXPECT_EQ(set[1].substr(set[1].size() - 4), ".dbt");
    EXPECT_EQ(set[2].substr(set[2].size() - 4), ".pdf");
    EXPECT_EQ(ReadFileText(HandOff() + "/" + set[2]), pdf);
    // rfind with start position 0 can only match at the very beginning, so a result of 0 means
    // that the file starts with this line.
    EXPECT_EQ(ReadFileText(HandOff() + "/" + set[0]).rfind(platform::G("Source=ΠΑΡΑΣΤΑΤΙΚΑ ΚΑΤΑΣΤ.\r\n"), 0), 0u);
    // Handed off: deleted. Damaged: unread. Not recognised: unknown.
    EXPECT_EQ(FolderNames(Dated()), (std::vector<std::string>{"unknown", "unread"}));
    EXPECT_EQ(FolderNames(Dated() + "/unread"), std::vector<std::string>{"junk.pdf"});
    EXPECT_EQ(FolderNames(Dated() + "/unknown"), std::vector<std::string>{"word.pdf"});
    // Documents are numbered in name order without regard to case: junk is 1, ST02-time 2 and word
    // 3. In byte order the capital S would have come first.
    EXPECT_TRUE(LogHasInOrder({"About to process " + Dated() + "/ST02-time.pdf, (2/3)",
                               "About to process " + Dated() + "/word.pdf, (3/3)"}));
    EXPECT_TRUE(LogHasInOrder({"About to process " + Dated() + "/junk.pdf, (1/3)", "Error reading PDF (7): "}));
    // Nothing else is left to hand on.
    EXPECT_FALSE(thread_->DoScanFolder());
}

TEST_F(ParseDir, ADocumentTheParserLeavesWaitingIsTriedAgainWithoutSpinningOrRepeatingItself)
{
    // Database definition 9 does not exist.
    SeedDefinition(0, {Key("maps\\7"), Dw("TxtDbPref", 9)});
    MakeLinesPdf(Parse() + "/ST02-time.pdf", {{"10:30:15"}});
    // A document left waiting does not count as handed on. Were the pass to report true, the
    // thread would go straight into the next one and try the same file without a pause.
    EXPECT_FALSE(thread_->DoScanFolder());
    EXPECT_FALSE(thread_->DoScanFolder());
    EXPECT_FALSE(thread_->DoScanFolder());
    EXPECT_EQ(FolderNames(Dated()), std::vector<std::string>{"ST02-time.pdf"});
    EXPECT_EQ(CountLog("About to process " + Dated() + "/ST02-time.pdf, (1/1)"), 1);
    EXPECT_FALSE(Exists(DataDir() + "/counter.dat"));
}

TEST_F(ParseDir, AnArchiveIsUnpackedIntoTheFiscalFolderAndDeleted)
{
    SeedDefinition(0);
    WriteZip(Parse() + "/pack.zip", {{"one_a.txt", "1"}, {"sub/two_b.txt", "2"}});
    EXPECT_TRUE(thread_->DoScanFolder());
    EXPECT_EQ(ReadFileText(Fiscal() + "/one_a.txt"), "1");
    // Folders inside the archive are kept, so sub is made below the fiscal folder.
    EXPECT_EQ(ReadFileText(Fiscal() + "/sub/two_b.txt"), "2");
    EXPECT_TRUE(FolderNames(Dated()).empty());
    // Nothing of the unpacking is left beside the fiscal folder.
    EXPECT_EQ(FolderNames(Spool() + "/7"), std::vector<std::string>{"tax"});
    EXPECT_EQ(CountLog("About to process " + Dated() + "/pack.zip, (1/1)"), 1);
}

TEST_F(ParseDir, AnArchiveThatDoesNotUnpackWholeGoesToErrorAndLeavesNothingBehind)
{
    // One way for an archive to fail: write puts it at the given path, reason is the text the log
    // must give for it, and what names the case in a failed check.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> write;
        const char* reason;
    };
    const Case cases[] = {
        {"not an archive", [](const std::string& p) { WriteFileText(p, "PK not really"); }, "Could not open"},
        {"damaged half-way", WriteDamagedZip, "UnzipItem error for bad.bin"},
        {"an entry outside the folder",
         [](const std::string& p) { WriteZip(p, {{"harmless_a.txt", "h"}, {"../../escaped_a.txt", "x"}}); },
         "would be written outside"},
    };
    SeedDefinition(0);
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        // The name is the same each time. It is free again because the pass before moved the
        // failed archive to the error folder.
        c.write(Parse() + "/pack.zip");
        thread_->DoScanFolder();
        // FreeFileName numbers from 2, so the cases leave pack.zip, pack (2).zip and pack (3).zip.
        const std::string kept = n == 1 ? "pack.zip" : "pack (" + std::to_string(n) + ").zip";
        EXPECT_TRUE(Exists(Dated() + "/error/" + kept)) << c.what;
        EXPECT_TRUE(FolderNames(Fiscal()).empty()) << c.what;
        // UnpackWhole stages the entries in tax.unzip beside tax, and that folder must be gone
        // after a failure too. In the damaged archive good_a.txt had already been unpacked there.
        EXPECT_EQ(FolderNames(Spool() + "/7"), std::vector<std::string>{"tax"}) << c.what;
        // Seen from the staging folder 7/tax.unzip, two steps up lead to the spool folder, so this
        // is where the entry would have landed.
        EXPECT_FALSE(Exists(Spool() + "/escaped_a.txt")) << c.what;
        // The count grows with each case: an archive that reaches the error folder is logged every
        // time, as the next one of its name is a different archive.
        EXPECT_EQ(CountLog("TParseDirThread::ProcessZipFile: ExtractZipFileTo(" + Dated() + "/pack.zip) error "), n)
            << c.what;
        EXPECT_TRUE(LogHasInOrder({"ExtractZipFileTo(" + Dated() + "/pack.zip) error ExtractZipFileTo: ", c.reason}))
            << c.what;
    }
    // Every failed archive of the name is kept.
    EXPECT_EQ(FolderNames(Dated() + "/error"), (std::vector<std::string>{"pack (2).zip", "pack (3).zip", "pack.zip"}));
}

// A few kilobytes of archive must not fill the disk: the settings bound
// what an archive unpacks to, in all and against its own size.
TEST_F(ParseDir, AnArchivePastTheUnpackingLimitsGoesToErrorUnpacked)
{
    // Key("") leads back from maps\7 to the general settings, where the limits belong. ZipLimits
    // shifts the megabytes by 20 bits, so 2 becomes the 2097152 bytes named in the expected
    // message.
    SeedDefinition(0, {Key(""), Dw("ZipMaxUnpackedMB", 2), Dw("ZipMaxRatio", 50)});
    std::string noise(3u << 20, ' ');
    // The generator below only shifts and XORs, so a start value of zero would give nothing but
    // zeros.
    std::uint32_t x = 88172645u;
    for (char& c : noise) {
        // The three steps run from left to right, each on the result of the one before. The bytes
        // they give hardly compress, which keeps big.zip well under the ratio limit.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    // Each archive breaks one limit only. The noise is 3145728 bytes, over the 2097152 allowed,
    // but about as large when packed. The zeros are 1572864 bytes, within that limit, but pack to
    // far less than a fiftieth of it, about 31457 bytes.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* reason;
    } cases[] = {
        {"big.zip", {{"big_a.txt", noise}}, "unpack to more than 2097152 bytes"},
        {"bomb.zip", {{"zeros_a.txt", std::string(3u << 19, '0')}}, "more than 50 times its size"},
    };
    for (const auto& c : cases) {
        WriteZip(Parse() + "/" + c.name, c.entries);
        thread_->DoScanFolder();
        EXPECT_TRUE(Exists(Dated() + "/error/" + c.name)) << c.name;
        EXPECT_TRUE(FolderNames(Fiscal()).empty()) << c.name;
        EXPECT_EQ(FolderNames(Spool() + "/7"), std::vector<std::string>{"tax"}) << c.name;
        EXPECT_TRUE(LogHasInOrder({"ExtractZipFileTo(" + Dated() + "/" + c.name + ") error ExtractZipFileTo: ",
                                   c.reason}))
            << c.name;
    }
}

TEST_F(ParseDir, AFiscalFolderThatCannotBeMadeEndsTheThread)
{
    fs::create_directories(Parse());
    // The definition's spool folder is a file, so "tax" cannot be made in it.
    WriteFileText(Spool() + "/7", "in the way");
    // Seeded by hand, because SeedDefinition would itself ask for the fiscal folder and fail
    // there.
    Seed({Dw("ScanWaitTime", 0), Key("maps\\7"), Sz("ScanFolder", Parse())});
    Env();
    Drop("a.pdf", "a");
    TParseDirThread thread(0);
    thread.Resume();
    // Nobody calls Terminate here: the thread has to end by itself within ten seconds. Waiting for
    // that also makes sure the log and the folder are final when they are checked.
    ASSERT_EQ(thread.WaitForEnd(10000), platform::WAIT_OBJECT_0);
    EXPECT_TRUE(LogHasInOrder({"Could not create folder: " + Spool() + "/7/tax", "Stopping scan for " + Parse()}));
    EXPECT_TRUE(Exists(Parse() + "/a.pdf"));
}

TEST_F(ParseDir, TheThreadServesItsFolderUntilAskedToEnd)
{
    SeedDefinition(0);
    Drop("dev_a.txt", "s");
    // Set before Resume, while no other thread can be reading it.
    thread_->IdleStepMs = 10;
    thread_->Resume();
    // The file is handed on by another thread, so the test polls for it every 10 milliseconds. The
    // steady clock keeps the 20 second limit free from changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Exists(Fiscal() + "/dev_a.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Exists(Fiscal() + "/dev_a.txt"));
    thread_->Terminate();
    EXPECT_EQ(thread_->WaitForEnd(10000), platform::WAIT_OBJECT_0);
}

TEST_F(ParseDir, WithAScanModelCsvFilesAreReadAndDeleted)
{
    const std::string models = scratch_ / "scanmeta";
    fs::create_directories(models);
    WriteFileText(models + "/csv.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scanmodel><profile name=\"r\">"
                                       "<rec><pgtyp>3</pgtyp><fieldname>Source</fieldname><filterstr>REPORT</filterstr>"
                                       "</rec></profile></scanmodel>\n");
    // ScanMetaDir is a general setting and ScanModel belongs to the definition, hence the two
    // keys.
    SeedDefinition(0, {Key(""), Sz("ScanMetaDir", models), Key("maps\\7"), Sz("ScanModel", "csv.xml")});
    Drop("report.csv", "a;b\r\n1;2\r\n");
    EXPECT_TRUE(thread_->DoScanFolder());
    EXPECT_TRUE(FolderNames(Dated()).empty());
    // Here the copy comes first, since .csv sorts before .dbi and .dbt, whereas the copy of a PDF
    // comes last.
    const std::vector<std::string> set = FolderNames(HandOff());
    ASSERT_EQ(set.size(), 3u) << DayLog();
    // The copy (".csv"), the properties (".dbi") and the text (".dbt").
    EXPECT_EQ(ReadFileText(HandOff() + "/" + set[0]), "a;b\r\n1;2\r\n");
    EXPECT_EQ(ReadFileText(HandOff() + "/" + set[1]).rfind("Source=REPORT\r\n", 0), 0u);
    EXPECT_EQ(CountLog("About to process " + Dated() + "/report.csv, (1/1)"), 1);
}

TEST_F(ParseDir, SymbolicLinksAreNotFollowed)
{
    SeedDefinition(0);
    // What lies outside the parse folder: a document, a fiscal file and a
    // folder of documents.
    const std::string outside = scratch_ / "outside";
    fs::create_directories(outside + "/docs");
    MakeLinesPdf(outside + "/secret.pdf", {{"10:30:15"}});
    WriteFileText(outside + "/dev_a.txt", "x");
    WriteFileText(outside + "/docs/other_a.txt", "y");
    fs::create_symlink(outside + "/secret.pdf", Parse() + "/secret.pdf");
    fs::create_directories(Dated());
    fs::create_symlink(outside + "/dev_a.txt", Dated() + "/dev_a.txt");
    // Named like the folder of a past day, so the tidying of date folders meets it as well as the
    // scan.
    fs::create_symlink(outside + "/docs", Parse() + "/20200101");
    // Moving a document in stamps it with the current time, so a changed time on the target would
    // show that the link had been followed.
    const auto before = fs::last_write_time(outside + "/secret.pdf");

    EXPECT_FALSE(thread_->DoScanFolder());
    EXPECT_FALSE(thread_->DoScanFolder());
    // is_symlink looks at the link itself, so these checks tell a link left in place from a file
    // or folder that took its name.
    EXPECT_TRUE(fs::is_symlink(Parse() + "/secret.pdf"));
    EXPECT_TRUE(fs::is_symlink(Dated() + "/dev_a.txt"));
    EXPECT_TRUE(fs::is_symlink(Parse() + "/20200101"));
    EXPECT_EQ(fs::last_write_time(outside + "/secret.pdf"), before);
    EXPECT_TRUE(Exists(outside + "/docs/other_a.txt"));
    EXPECT_TRUE(FolderNames(Fiscal()).empty());
    EXPECT_TRUE(FolderNames(HandOff()).empty());
    EXPECT_EQ(CountLog(Parse() + "/secret.pdf is a symbolic link; left in place"), 1);
    EXPECT_EQ(CountLog(Dated() + "/dev_a.txt is a symbolic link; left in place"), 1);
    EXPECT_EQ(CountLog(Parse() + "/20200101 is a symbolic link; left in place"), 1);
}
