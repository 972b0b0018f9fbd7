// The signature image thread's pass against MariaDB and real archives:
// pictures drawn onto the last page of an archived PDF (checked by rendering
// the page with poppler), the rows that record it, what is refused, and the
// retail receipts of a branch and day merged into one archived PDF.
#include "dbprocessor/signatures/addsignaturethread.h"

#include "platform/base/text.h"
#include "platform/tests/pdf_fixture.h"
#include "support/database/connections.h"
#include "support/documents/zipwriter.h"
#include "support/tests/db_testutil.h"
#include "support/tests/pdf_pages.h"
#include "support/tests/zip_testutil.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using pdf_fixture::TextRun;

// Table of picture names and what ParseSignatureName makes of them. The text before the first
// underscore is the station and the next part the sequence number, so 12_345_b.png gives 12 and
// 345 and the third part is ignored. A part that is not a number counts as 0 and the name is still
// taken, while a name with no underscore is refused.
TEST(SignatureNames, StationAndSequenceNumber)
{
    // The station and seq_no of a refused row are only fillers; the loop below compares them just
    // when taken is true.
    struct Case {
        const char* name;
        bool taken;
        std::int32_t station, seq_no;
    };
    const Case cases[] = {
        {"12_345.png", true, 12, 345}, {"12_345_b.png", true, 12, 345}, {"x_7.png", true, 0, 7},
        {"12_abc.png", true, 12, 0},   {"12.png", false, 0, 0},         {"abc.png", false, 0, 0},
        {"1.2_3.png", false, 0, 0},
        // Beyond 32 bits: no document, never the one at the clamped number.
        {"1_99999999999.png", false, 0, 0}, {"99999999999_5.png", false, 0, 0}, {"1_2147483647.png", true, 1, 2147483647},
    };
    for (const Case& c : cases) {
        // Starting at -1 makes an expected 0 meaningful: x_7.png passes only if the parser really
        // wrote 0 into station.
        std::int32_t station = -1, seq_no = -1;
        EXPECT_EQ(ParseSignatureName(c.name, station, seq_no), c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(station, c.station) << c.name;
            EXPECT_EQ(seq_no, c.seq_no) << c.name;
        }
    }
}

// A receipt name is branch, day as yymmdd, and a third part that only has to be there. Branch 12
// and day 250131 yield the document date 2025-01-31, the document id LIANIKI.12.250131 and the
// archive item 12.250131.pdf, which the receipt tests further down rely on.
TEST(ReceiptNames, BranchDayAndWhatTheyGive)
{
    sRECEIPTNAME r;
    ASSERT_TRUE(ParseReceiptName("12_250131_1.lia", r));
    EXPECT_EQ(r.Branch, 12);
    EXPECT_EQ(r.Day, 250131);
    EXPECT_EQ(r.DocDate, "2025-01-31");
    EXPECT_EQ(r.DocId, "LIANIKI.12.250131");
    EXPECT_EQ(r.ItemName, "12.250131.pdf");
    // Day is a number, but the id and the item name keep the leading zero of 050131, so the day
    // stays six digits wide there.
    ASSERT_TRUE(ParseReceiptName("7_050131_a.lia", r));
    EXPECT_EQ(r.DocId, "LIANIKI.7.050131");
    EXPECT_EQ(r.ItemName, "7.050131.pdf");
    EXPECT_EQ(r.DocDate, "2005-01-31");
    // Letters in place of the branch are not refused; they give branch 0.
    ASSERT_TRUE(ParseReceiptName("b_250131_x.lia", r));
    EXPECT_EQ(r.Branch, 0);
    // In turn: no third part, no day at all, a day of four digits, letters inside the day, 31
    // February, month 13, and a branch beyond 32 bits.
    for (const char* bad : {"12_250131.lia", "12.lia", "12_2501_1.lia", "3_25AB31_x.lia", "3_250231_x.lia",
                            "3_251301_x.lia", "99999999999_250131_x.lia"})
        EXPECT_FALSE(ParseReceiptName(bad, r)) << bad;
}

namespace {

// Fixture that gives a test its own tables, archive folder and picture folder and one database
// source pointing at them. A test puts a document and a picture in place, calls Thread().Pass()
// directly, and then reads the archive, the tables and the day's log, so no timing of a running
// thread is involved.
class SignatureThread : public DbWorkerTest {
protected:
    void SetUp() override
    {
        // The base goes first because the database and scratch_ used below come from it.
        DbWorkerTest::SetUp();
        MakeDocumentTables();
        Load("mailtables.sql");
        CheckFilesMy(Db().Admin());
        archive_ = scratch_ / "archive";
        pictures_ = scratch_ / "pictures";
        temp_ = scratch_ / "tmp";
        fs::create_directories(pictures_);
        fs::create_directories(temp_);
        // RestWaitTime of 60 seconds is the limit that Receipt gets past by dating its files 90
        // seconds back.
        PutSettings("", [&](platform::TRegistry& r) {
            r.WriteInteger("StationId", 1);
            r.WriteString("TempAscii", scratch_ / "spool");
            r.WriteInteger("RestWaitTime", 60);
        });
        // The position and height are millimetres. The pixel checks of the first thread test are
        // worked out from 10, 20 and 15, so changing one of them here means recalculating those
        // points.
        PutSettings("ADO\\1", [&](platform::TRegistry& r) {
            r.WriteString("AdoAlias", "Main");
            r.WriteString("dbType", "mysql");
            r.WriteString("AdoCoStr", Db().AdoMySql());
            r.WriteString("PdfDbCatalog", archive_);
            r.WriteString("DexImgReloadDir", pictures_);
            r.WriteInteger("DexImgPosX", 10);
            r.WriteInteger("DexImgPosY", 20);
            r.WriteInteger("DexImgHeight", 15);
        });
    }
    void TearDown() override
    {
        // The thread was built on Env(), so it is destroyed before the base takes its environment
        // down.
        thread_.reset();
        DbWorkerTest::TearDown();
    }

    AddSignatureThread& Thread()
    {
        // Built on first use, so a test can still change settings before the thread exists. Later
        // calls return the same object, which lets a test run several passes on one thread.
        if (!thread_)
            thread_ = std::make_unique<AddSignatureThread>(Env(), sources_);
        return *thread_;
    }

    // The document row and its archive holding the entries (name -> bytes).
    std::string Document(std::int32_t station, std::int32_t seq_no,
                         const std::vector<std::pair<std::string, std::string>>& entries)
    {
        // The fixed creation time decides the archive's day folder: 2026-01-15 becomes 20260115,
        // and station 12 with number 345 becomes 12_345_0.zip inside it.
        Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME) VALUES (" + std::to_string(station) + ", " +
                 std::to_string(seq_no) + ", '2026-01-15 10:00:00')");
        const std::string folder = archive_ + "/20260115";
        fs::create_directories(folder);
        ZipEntryMap map;
        int n = 0;
        for (const auto& [name, bytes] : entries) {
            // The zip writer takes files, not bytes, so the content goes to a numbered scratch
            // file first. The map then pairs the name inside the archive with the path of that
            // file.
            const std::string source = scratch_ / ("entry" + std::to_string(++n));
            WriteFileText(source, bytes);
            map[platform::WideFrom1253(name)] = platform::WideFrom1253(source);
        }
        const std::string zip = folder + "/" + std::to_string(station) + "_" + std::to_string(seq_no) + "_0.zip";
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a string.
        EXPECT_TRUE(CreateZipFile(platform::WideFrom1253(zip), map, error)) << error;
        return zip;
    }

    // A PDF of pages with the given texts, as bytes.
    std::string PdfBytes(const std::vector<std::string>& texts)
    {
        // One page per text. The text starts at 300 points from the left, well to the right of the
        // area where the picture is drawn, which ends near 156, so it does not disturb the colour
        // checks.
        std::vector<std::vector<TextRun>> pages;
        for (const std::string& t : texts)
            pages.push_back({TextRun{300, 400, t}});
        // The same scratch file is overwritten by the next call; callers keep the returned bytes,
        // not the path.
        const std::string path = scratch_ / "made.pdf";
        pdf_fixture::MakePdf(path, pages);
        return ReadFileText(path);
    }

    // Gives the content of the first entry with that name. A missing entry and an empty one both
    // come back as an empty string, so tests check the names with ZipNames as well.
    std::string Entry(const std::string& zip, const std::string& name)
    {
        for (const ZipItem& item : ReadZip(zip)) {
            if (item.name == name)
                return item.data;
        }
        return {};
    }

    std::string Q(const std::string& sql) { return Db().Scalar(sql); }

    std::string archive_, pictures_, temp_;
    cSRCCACHE sources_;
    std::unique_ptr<AddSignatureThread> thread_;
};

} // namespace

// The full path of a good picture: signed copy added, rows written, picture removed, nothing left
// behind, and then the same document refused a second time.
TEST_F(SignatureThread, PictureIsDrawnOntoTheLastPageOfTheArchivedPdf)
{
    // Sends temporary files to a folder of the test's own, so that the loop near the end can tell
    // whether the pass left one behind.
    EnvVar tmpdir("TMPDIR", temp_.c_str());
    const std::string pdf = PdfBytes({"page one", "page two"});
    const std::string zip = Document(12, 345, {{"12_345_0.pdf", pdf}, {"12_345_0.dbt", "text"}});
    const std::string picture = pictures_ + "/12_345.png";
    pdf_fixture::MakePng(picture, 300, 100, 0x0000FF);

    Thread().Pass();

    // The signed copy is a new entry at the end, named by putting .sign before the extension. The
    // .dbt entry stands first although it was passed second, because the archive is built in name
    // order.
    EXPECT_THAT(ZipNames(zip), ElementsAre("12_345_0.dbt", "12_345_0.pdf", "12_345_0.sign.pdf"));
    EXPECT_EQ(Entry(zip, "12_345_0.pdf"), pdf) << "the unsigned document stays as it was";
    const std::string signed_pdf = scratch_ / "signed.pdf";
    WriteFileText(signed_pdf, Entry(zip, "12_345_0.sign.pdf"));
    ASSERT_EQ(PdfPageCountWithPoppler(signed_pdf), 2);
    // 10 mm from the left, 20 mm from the top, 15 mm high: 28.35, 56.69 and
    // 42.52 points; 300 x 100 pixels make it 127.56 points wide.
    const RenderedPage last = RenderPdfPageWithPoppler(signed_pdf, 2);
    // The picture covers 28.35 to 155.91 across and 56.69 to 99.21 down, with one pixel to the
    // point. The first two points lie just inside opposite corners; the next four lie just outside
    // the left, right, upper and lower edge, so a wrong position or size fails at least one of
    // them.
    EXPECT_TRUE(last.Near(30, 58, 0x0000FF)) << std::hex << last.Pixel(30, 58);
    EXPECT_TRUE(last.Near(154, 97, 0x0000FF)) << std::hex << last.Pixel(154, 97);
    EXPECT_TRUE(last.Near(26, 78, 0xFFFFFF));
    EXPECT_TRUE(last.Near(160, 78, 0xFFFFFF));
    EXPECT_TRUE(last.Near(90, 54, 0xFFFFFF));
    EXPECT_TRUE(last.Near(90, 101, 0xFFFFFF));
    // The middle of that area is still white on page one, so only the last page was drawn on.
    EXPECT_TRUE(RenderPdfPageWithPoppler(signed_pdf, 1).Near(90, 78, 0xFFFFFF));

    EXPECT_FALSE(fs::exists(picture));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_PROP WHERE STATIONID=12 AND SEQNO=345 AND PNAME='SIGNED'"), "1");
    // Only the year is compared, since the exact second of signing is not known to the test.
    EXPECT_EQ(Q("SELECT LEFT(PVALUE, 4) FROM ORVIK_PROP WHERE PNAME='SIGNED'"),
              platform::FormatSystemTime(platform::GetLocalTime()).substr(0, 4));
    // CONCAT_WS folds the row into one text to compare. It skips NULL columns, so a value that was
    // not written shortens the text and fails the check.
    EXPECT_EQ(Q("SELECT CONCAT_WS('|', STATIONID, SEQNO, ACTION, USERID) FROM orvik_changelog"),
              "12|345|1|Desktop User");
    for (const auto& left : fs::directory_iterator(temp_)) {
        if (left.is_regular_file())
            ADD_FAILURE() << "left in the temporary folder: " << left.path();
    }
    EXPECT_TRUE(UnzipTestOk(zip));

    // A second picture for the same document is refused and stays.
    pdf_fixture::MakePng(picture, 30, 10, 0xFF0000);
    // The entry 12_345_0.sign.pdf from the first pass is still in the archive, and the refusal
    // must neither delete the new picture nor add a second change log row.
    Thread().Pass();
    EXPECT_THAT(DayLog(), HasSubstr("AddSignatureThread::UpdateZipAddPng: Already signed: " + zip));
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM orvik_changelog"), "1");
}

// With several PDF entries the position in the archive decides, not the name of the picture. The
// extension is matched in any case, so A.PDF qualifies and its copy is called A.sign.pdf.
TEST_F(SignatureThread, FirstPdfEntryInArchiveOrderIsSigned)
{
    // Document supplies the row and the path; its empty archive is then replaced. Creating with
    // one entry and appending the other fixes their order, which a single map would leave to its
    // own sorting.
    const std::string zip = Document(1, 2, {});
    // Entries in this order: A.PDF then B.pdf.
    std::string error;
    const std::string a = scratch_ / "a.pdf";
    WriteFileText(a, PdfBytes({"A"}));
    ASSERT_TRUE(CreateZipFile(platform::WideFrom1253(zip), {{u"A.PDF", platform::WideFrom1253(a)}}, error));
    ASSERT_TRUE(AppendFilesToZip(platform::WideFrom1253(zip), {{u"B.pdf", platform::WideFrom1253(a)}}, error));
    pdf_fixture::MakePng(pictures_ + "/1_2.png", 20, 20, 0);
    Thread().Pass();
    EXPECT_THAT(ZipNames(zip), ElementsAre("A.PDF", "B.pdf", "A.sign.pdf"));
}

// Six pictures that cannot be used, handled in one pass: a refusal must not stop the others, and
// the files must survive it.
TEST_F(SignatureThread, WhatIsRefusedLeavesThePicture)
{
    // Neither .xps nor .pdf.gz counts as a PDF entry, although the second name contains .pdf.
    const std::string xps_only = Document(1, 10, {{"1_10_0.xps", "PK xps"}, {"1_10_0.pdf.gz", "gz"}});
    pdf_fixture::MakePng(pictures_ + "/1_10.png", 20, 20, 0);
    pdf_fixture::MakePng(pictures_ + "/1_11.png", 20, 20, 0); // no row
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME) VALUES (1, 12, '2026-01-16 10:00:00')");
    pdf_fixture::MakePng(pictures_ + "/1_12.png", 20, 20, 0); // no archive
    // Without a creation time there is no day folder to look in, and the pass reports this with
    // the same message as a missing row.
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO) VALUES (1, 13)");
    pdf_fixture::MakePng(pictures_ + "/1_13.png", 20, 20, 0); // no creation time
    pdf_fixture::MakePng(pictures_ + "/12.png", 20, 20, 0);   // no key at all
    pdf_fixture::MakePng(pictures_ + "/x_7.png", 20, 20, 0);
    Thread().Pass();

    const std::string log = DayLog();
    EXPECT_THAT(log, HasSubstr("AddSignatureThread::UpdateZipAddPng: Could not find PDF into " + xps_only));
    EXPECT_THAT(log, HasSubstr("AddSignatureThread::CheckForSignature: Could not find main record for 1/11"));
    // The path in the message shows how the archive is located: creation day 2026-01-16, station 1
    // and number 12.
    EXPECT_THAT(log, HasSubstr("Could not open ZIP file " + archive_ + "/20260116/1_12_0.zip"));
    EXPECT_THAT(log, HasSubstr("Could not find main record for 1/13"));
    EXPECT_THAT(log, HasSubstr("Could not find main record for 0/7"));
    // 12.png is refused by its name before any lookup, so no search for 0/0 is logged. x_7.png
    // does pass the name check, as station 0, and therefore appears as 0/7 above.
    EXPECT_THAT(log, Not(HasSubstr("for 0/0")));
    for (const char* name : {"1_10.png", "1_11.png", "1_12.png", "1_13.png", "12.png", "x_7.png"})
        EXPECT_TRUE(fs::exists(pictures_ + "/" + name)) << name;
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_PROP"), "0");
}

// A height of 0 switches the source off. Document, archive and picture are otherwise fit for
// signing, so only the setting can explain that nothing happens.
TEST_F(SignatureThread, SourceWithoutAPictureHeightIsNeverLookedAt)
{
    PutSettings("ADO\\1", [](platform::TRegistry& r) { r.WriteInteger("DexImgHeight", 0); });
    const std::string zip = Document(1, 20, {{"1_20_0.pdf", PdfBytes({"x"})}});
    pdf_fixture::MakePng(pictures_ + "/1_20.png", 20, 20, 0);
    Thread().Pass();
    EXPECT_THAT(ZipNames(zip), ElementsAre("1_20_0.pdf"));
    EXPECT_TRUE(fs::exists(pictures_ + "/1_20.png"));
}

// The database side fails first and works later. The failed pass must leave the archive byte for
// byte as it was, and keep the picture so that a later pass can try again.
TEST_F(SignatureThread, PictureIsDeletedOnlyAfterTheArchiveAndTheDatabaseTookIt)
{
    const std::string pdf = PdfBytes({"one"});
    const std::string zip = Document(3, 30, {{"3_30_0.pdf", pdf}});
    // Kept as raw bytes, because a comparison of entry names alone would miss an archive that was
    // rewritten with the same entries.
    const std::string before = ReadFileText(zip);
    const std::string picture = pictures_ + "/3_30.png";
    pdf_fixture::MakePng(picture, 20, 20, 0);
    // The change log cannot take the row.
    Db().Run("DROP TABLE orvik_changelog");
    Thread().Pass();
    EXPECT_THAT(DayLog(), HasSubstr("AddSignatureThread::UpdateDatabase: Error: "));
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_EQ(ReadFileText(zip), before) << "no signed copy without its rows";
    // Only the change log table is missing, yet the SIGNED row is absent too: the two rows are
    // kept together or not at all.
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_PROP WHERE PNAME='SIGNED'"), "0");

    // Once the database takes it, the document is signed and the picture goes.
    Db().Run("CREATE TABLE orvik_changelog (STATIONID INT, SEQNO INT, ACTION INT, USERID VARCHAR(50), ACTIONDATE "
             "DATETIME)");
    // The same thread object succeeds now, so a failed picture is not remembered as done and no
    // restart is needed.
    Thread().Pass();
    EXPECT_FALSE(fs::exists(picture));
    EXPECT_THAT(ZipNames(zip), ElementsAre("3_30_0.pdf", "3_30_0.sign.pdf"));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_PROP WHERE PNAME='SIGNED'"), "1");
}

// The counterpart of the test before: here the database would take the rows but the archive fails,
// and no rows may remain.
TEST_F(SignatureThread, ArchiveThatCannotBeRewrittenKeepsThePictureAndTheRowsOut)
{
    const std::string zip = Document(4, 40, {{"4_40_0.pdf", PdfBytes({"one"})}});
    const std::string picture = pictures_ + "/4_40.png";
    pdf_fixture::MakePng(picture, 20, 20, 0);
    // A folder where the rebuilt archive would be written first.
    fs::create_directories(zip + "2");
    // The new archive is prepared under the archive's own name with a 2 appended. A folder of that
    // name makes the step fail without any change to permissions.
    Thread().Pass();
    EXPECT_THAT(DayLog(), HasSubstr("AddSignatureThread::UpdateZipAddPng: Could not add signed PDF into " + zip));
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_PROP WHERE PNAME='SIGNED'"), "0");
    EXPECT_EQ(Q("SELECT COUNT(*) FROM orvik_changelog"), "0");
}

// ------------------------------------------------------- retail receipts

namespace {

// Adds a scan folder to the signature fixture. Receipts are expected in its subfolder lianiki, and
// the archive and database source set up by the base receive them.
class Receipts : public SignatureThread {
protected:
    void SetUp() override
    {
        // The base creates scratch_ and the settings of source 1 that the definition below builds
        // on.
        SignatureThread::SetUp();
        scan_ = scratch_ / "scan";
        receipts_ = scan_ + "/lianiki";
        fs::create_directories(receipts_);
        PutSettings("maps\\1", [&](platform::TRegistry& r) {
            r.WriteInteger("TxtDbPref", 1);
            r.WriteString("ScanFolder", scan_);
        });
    }

    // A receipt file that has rested.
    std::string Receipt(const std::string& name, const std::vector<std::string>& pages)
    {
        const std::string path = receipts_ + "/" + name;
        WriteFileText(path, PdfBytes(pages));
        // Dated 90 seconds back, past the 60 seconds of RestWaitTime, so the next pass takes the
        // file at once.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(90));
        return path;
    }
    // Cuts the dashes out of the formatted local time: a text starting 2025-01-31 gives 20250131,
    // the form of the archive's day folders.
    std::string Today() const
    {
        const std::string t = platform::FormatSystemTime(platform::GetLocalTime());
        return t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2);
    }

    std::string scan_, receipts_;
};

} // namespace

// The first receipt creates the row and the archive, the second extends the same item, and another
// branch starts a document of its own.
TEST_F(Receipts, ReceiptsOfABranchAndDayBecomeOnePdf)
{
    const std::string first = Receipt("12_250131_1.lia", {"R1a", "R1b"});
    // Read before the pass because the file is deleted by it. With a single receipt, the recorded
    // image size is that of the file itself.
    const std::uint64_t first_size = fs::file_size(first);
    Thread().Pass();

    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(Q("SELECT CONCAT_WS('|', STATIONID, BRANCHID, DOCID, SRC, LEFT(DOCDATE, 10), IMGSIZE) FROM ORVIK_MAIN"),
              "1|12|LIANIKI.12.250131|LIANIKI|2025-01-31|" + std::to_string(first_size));
    const std::string seq_no = Q("SELECT SEQNO FROM ORVIK_MAIN");
    EXPECT_NE(seq_no, "0");
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_SOURCE WHERE SRC='LIANIKI' AND STATIONID=1"), "1");
    // A new document is filed under the day it was archived, not under the receipt day 2025-01-31.
    // The sequence number has to be read from the row, as the test cannot know it beforehand.
    const std::string zip = archive_ + "/" + Today() + "/1_" + seq_no + "_0.zip";
    ASSERT_THAT(ZipNames(zip), ElementsAre("12.250131.pdf"));

    const std::string second = Receipt("12_250131_2.lia", {"R2"});
    Thread().Pass();
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN"), "1") << "no second row";
    ASSERT_THAT(ZipNames(zip), ElementsAre("12.250131.pdf"));
    const std::string merged = scratch_ / "merged.pdf";
    WriteFileText(merged, Entry(zip, "12.250131.pdf"));
    // Two pages from the first receipt and one from the second make 3, and the pages checked below
    // stay in order of arrival.
    ASSERT_EQ(PdfPageCountWithPoppler(merged), 3);
    EXPECT_THAT(PdfPageTextWithPoppler(merged, 1), HasSubstr("R1a"));
    EXPECT_THAT(PdfPageTextWithPoppler(merged, 2), HasSubstr("R1b"));
    EXPECT_THAT(PdfPageTextWithPoppler(merged, 3), HasSubstr("R2"));
    EXPECT_EQ(Q("SELECT IMGSIZE FROM ORVIK_MAIN"), std::to_string(fs::file_size(merged)))
        << "the size follows what the archive holds";

    // Another branch of the same day is a document of its own.
    Receipt("7_250131_1.lia", {"B7"});
    Thread().Pass();
    // DOCID is sorted as text, which puts 12 ahead of 7.
    EXPECT_EQ(Q("SELECT GROUP_CONCAT(DOCID ORDER BY DOCID) FROM ORVIK_MAIN"), "LIANIKI.12.250131,LIANIKI.7.250131");
}

// A receipt with an unusable name is logged and left where it is.
TEST_F(Receipts, NamesThatAreNoBranchAndDayStayAndSpendNoNumber)
{
    const std::string no_day = Receipt("12_250131.lia", {"x"});
    const std::string no_date = Receipt("3_25AB31_x.lia", {"x"});
    Thread().Pass();
    EXPECT_THAT(DayLog(), HasSubstr("AddSignatureThread::ProcessLiaFiles: Filename not good: 12_250131.lia"));
    EXPECT_THAT(DayLog(), HasSubstr("Filename not good: 3_25AB31_x.lia"));
    EXPECT_TRUE(fs::exists(no_day));
    EXPECT_TRUE(fs::exists(no_date));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN"), "0");
    // The counter file does not exist yet, which shows that the name is checked before a number is
    // drawn; a bad file seen on every pass would otherwise use up numbers.
    EXPECT_FALSE(fs::exists(DataDir() + "/counter.dat")) << "no sequence number drawn";
}

// Written by hand instead of through Receipt, so the file is fresh and younger than 60 seconds.
// The first pass must leave it alone; once dated back, the same file is taken.
TEST_F(Receipts, ReceiptThatHasNotRestedWaits)
{
    const std::string path = receipts_ + "/5_260101_1.lia";
    WriteFileText(path, PdfBytes({"fresh"}));
    Thread().Pass();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN"), "0");
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(90));
    Thread().Pass();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Q("SELECT DOCID FROM ORVIK_MAIN"), "LIANIKI.5.260101");
}

// The receipt is good and has rested, so the ScanModel setting alone keeps it from being taken.
TEST_F(Receipts, DefinitionWithAScanModelIsNotScanned)
{
    PutSettings("maps\\1", [](platform::TRegistry& r) { r.WriteString("ScanModel", "model.xml"); });
    const std::string path = Receipt("5_260101_1.lia", {"x"});
    Thread().Pass();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN"), "0");
}

// The existing row is found by its document id LIANIKI.9.260101, and its creation day and number
// 77 lead to the archive, so no new document is made.
TEST_F(Receipts, ArchiveWithoutTheItemGetsItBesideTheOthers)
{
    // The row exists (an earlier archive update failed) and its archive holds
    // something else.
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, DOCID, CREDAYTIME, SRC) VALUES (1, 77, 'LIANIKI.9.260101', "
             "'2026-01-15 09:00:00', 'LIANIKI')");
    fs::create_directories(archive_ + "/20260115");
    const std::string existing = archive_ + "/20260115/1_77_0.zip";
    std::string error;
    const std::string other = scratch_ / "other.txt";
    WriteFileText(other, "other");
    ASSERT_TRUE(CreateZipFile(platform::WideFrom1253(existing), {{u"note.txt", platform::WideFrom1253(other)}}, error));
    const std::string path = Receipt("9_260101_1.lia", {"late"});
    Thread().Pass();
    // The failed search for the item is logged, but it does not end the work: the receipt is then
    // added as a new item.
    EXPECT_THAT(DayLog(), HasSubstr("AddSignatureThread::UpdateZipExtendPdf: GetZipItem(-1) error: "));
    EXPECT_THAT(ZipNames(existing), ElementsAre("note.txt", "9.260101.pdf"));
    EXPECT_FALSE(fs::exists(path));
    // The row was inserted without a size, so this value can only come from the pass.
    EXPECT_EQ(Q("SELECT IMGSIZE FROM ORVIK_MAIN WHERE SEQNO=77"), std::to_string(Entry(existing, "9.260101.pdf").size()));
}
