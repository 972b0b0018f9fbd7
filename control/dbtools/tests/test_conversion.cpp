// The conversion between PDFOUT and the PDF/XPS catalog on documents that
// the database processor filed on the MariaDB server of the test
// services: export and import, with and without "Delete data when done",
// gzip-compressed and unsupported kinds, missing files, and a commit that
// fails in either direction (the row keeps its bytes, the file stays).
#include "control/dbtools/conversion/convertdb.h"
#include "control/dbtools/query/querydb.h"
#include "control/dbtools/tests/filed_testutil.h"
#include "control/widgets/messageignore.h"

#include "platform/base/text.h"
#include "platform/db/dbrecord.h"
#include "platform/proc/application.h"
#include "support/decode/gzipfile.h"
#include "support/documents/archive.h"

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Bytes a text column would not keep: a zero, 0xFF, a lone CR.
const char kPdf10Bytes[] = "%PDF-1.4 ten\0\xff\r end";
// The length is given because the bytes contain a zero, at which a plain C string would end; minus
// one leaves out the closing terminator.
const std::string kPdf10(kPdf10Bytes, sizeof kPdf10Bytes - 1);
const std::string kPdf11 = "%PDF-1.4 eleven, packed";

class Conversion : public FiledDocsTest {
protected:
    // Files one document for each case: 10 a plain PDF, 11 gzip-compressed (PDFZIP 1), 12 without
    // a file, 13 marked as a kind the conversion refuses (PDFZIP 4). 11 is filed with a
    // placeholder first and its row is then overwritten with packed bytes.
    void FileDocs()
    {
        File({{10, "", "ten", kPdf10}, {11, "", "eleven", "placeholder"}, {12, "", "twelve", ""},
              {13, "", "thirteen", "zip"}},
             false);
        // 11 is kept gzip-compressed, 13 as a ZIP.
        const std::string plain = scratch_ / "plain";
        const std::string packed = scratch_ / "packed";
        WriteFileText(plain, kPdf11);
        ASSERT_TRUE(GzipFile(platform::WideFrom1253(plain), platform::WideFrom1253(packed)));
        platform::TADOQuery q(&db_->Admin());
        q.SetSQL("UPDATE ORVIK_MAIN SET PDFOUT=:PDFOUT, PDFZIP=1 WHERE SEQNO=11");
        q.Parameters().ParamByName("PDFOUT").SetBlob(FileBytes(packed));
        q.ExecSQL();
        db_->Run("UPDATE ORVIK_MAIN SET PDFZIP=4 WHERE SEQNO=13");
        // The catalog folder is named after the day the row was created, so the day is read from
        // the row and not from the clock.
        day_ = Q("SELECT DATE_FORMAT(CREDAYTIME, '%Y%m%d') FROM ORVIK_MAIN WHERE SEQNO=10");
        catalog_ = scratch_ / "catalog";
    }
    // FormShow loads the catalog from the settings, so the test's own folder is set after it. Now
    // counts days with the time as a fraction: floor gives midnight today, and one less starts the
    // range at midnight yesterday.
    std::unique_ptr<cCONVERTDB> Model(cDBTOOLHOST host = {})
    {
        auto m = std::make_unique<cCONVERTDB>(Env(), std::move(host));
        m->FormShow();
        m->Catalog = catalog_;
        m->From = std::floor(platform::Now()) - 1;
        return m;
    }
    // For document 10 and the day 20240305 this gives 20240305/1_10_0.pdf below the catalog; the
    // leading 1 is the station.
    std::string CatalogFile(int seqno, const std::string& ending = ".pdf") const
    {
        return catalog_ + "/" + day_ + "/1_" + std::to_string(seqno) + "_0" + ending;
    }
    // Shows a row as PDFZIP and the bytes in hex, such as 100|NULL. IFNULL is needed because
    // CONCAT returns NULL as soon as one argument is NULL.
    std::string Row(int seqno)
    {
        return Q("SELECT CONCAT(PDFZIP, '|', IFNULL(HEX(PDFOUT), 'NULL')) FROM ORVIK_MAIN WHERE SEQNO=" +
                 std::to_string(seqno));
    }
    // Upper-case digits, to match the server's HEX(). The loop variable is unsigned so that 0xFF
    // splits into 15 and 15 and gives FF; a negative char would index before the table.
    static std::string Hex(const std::string& bytes)
    {
        static const char* digits = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }
    std::string day_, catalog_;
};

} // namespace

TEST_F(Conversion, ExportWritesUncompressedFilesAndChangesNothingWithoutDelete)
{
    FileDocs();
    const std::string before10 = Row(10), before11 = Row(11);
    auto m = Model();
    EXPECT_EQ(m->Catalog, catalog_);
    m->Ok();
    EXPECT_THAT(Messages(), ElementsAre("PDFZIP 4 not supported!", "Job finished"));
    EXPECT_EQ(FileBytes(CatalogFile(10)), kPdf10);
    EXPECT_EQ(FileBytes(CatalogFile(11)), kPdf11) << "unpacked";
    EXPECT_FALSE(fs::exists(CatalogFile(13))) << "a ZIP has no catalog file";
    EXPECT_FALSE(fs::exists(CatalogFile(12))) << "nothing to export, nothing written";
    EXPECT_EQ(Row(10), before10);
    EXPECT_EQ(Row(11), before11);
    // Four rows are read but only 10 and 11 yield a file: 12 has no content and 13 is refused.
    EXPECT_EQ(m->Converted, 2);
    EXPECT_EQ(m->Line1, "Processing record 4 of 4");
}

TEST_F(Conversion, BothWaysWithDeleteAndAFailedCommitThatKeepsRowAndFile)
{
    FileDocs();
    // The driver shares this flag, so changing *fail later switches the commit of connections made
    // from this host.
    auto fail = std::make_shared<bool>(true);
    auto m = Model(FailingHost(fail));
    m->DeleteWhenDone = true;

    // Export: the files are written, the rows keep their bytes.
    const std::string before10 = Row(10);
    m->Ok();
    EXPECT_THAT(Messages(), ::testing::Contains(HasSubstr("Lost connection to server during commit")));
    EXPECT_EQ(Row(10), before10);
    EXPECT_EQ(FileBytes(CatalogFile(10)), kPdf10);

    *fail = false;
    Messages().clear();
    m->Ok();
    EXPECT_THAT(Messages(), ElementsAre("PDFZIP 4 not supported!", "Job finished"));
    // Adding 100 to PDFZIP marks a row whose file lies in the catalog: 0 becomes 100.
    EXPECT_EQ(Row(10), "100|NULL");
    EXPECT_EQ(Row(11), "100|NULL") << "PDFZIP 1 becomes 100";
    EXPECT_EQ(Row(12), "0|NULL") << "nothing to export";

    // Import with a commit that fails: the rows stay outside the database
    // and the files stay where they are.
    *fail = true;
    Messages().clear();
    m->Export = false;
    m->Ok();
    EXPECT_EQ(Row(10), "100|NULL");
    EXPECT_TRUE(fs::exists(CatalogFile(10)));
    EXPECT_TRUE(fs::exists(CatalogFile(11)));

    *fail = false;
    Messages().clear();
    m->Ok();
    // The ZIP message is absent now: an import selects rows with PDFZIP of 100 or more, and 13
    // still has 4.
    EXPECT_THAT(Messages(), ElementsAre("Job finished"));
    // Taking 100 off again gives 0, and the hex shows that the zero, 0xFF and the lone CR survived
    // the round trip.
    EXPECT_EQ(Row(10), "0|" + Hex(kPdf10)) << "bound as bytes";
    EXPECT_EQ(Row(11), "0|" + Hex(kPdf11)) << "stored uncompressed";
    EXPECT_FALSE(fs::exists(CatalogFile(10)));
    EXPECT_FALSE(fs::exists(CatalogFile(11)));
}

TEST_F(Conversion, AnArchivedDocumentIsExportedFromItsArchiveAndNothingEmptyIsWritten)
{
    // Filed into their archives: 30 with its PDF, 31 with no file at all.
    File({{30, "", "thirty", kPdf10}, {31, "", "thirty one", ""}}, true);
    day_ = Q("SELECT DATE_FORMAT(CREDAYTIME, '%Y%m%d') FROM ORVIK_MAIN WHERE SEQNO=30");
    catalog_ = Archive();
    const std::string zip = catalog_ + "/" + day_ + "/1_30_0.zip";
    ASSERT_TRUE(fs::exists(zip));
    // With catalog filing the row has no bytes, yet its PDFZIP is below 100, so the export still
    // selects it and must find the PDF in the ZIP.
    ASSERT_EQ(Row(30), "0|NULL") << "filing leaves PDFZIP as it was";

    auto m = Model();
    m->Ok();
    EXPECT_THAT(Messages(), ElementsAre("Job finished"));
    EXPECT_EQ(FileBytes(CatalogFile(30)), kPdf10) << "taken from its archive";
    EXPECT_FALSE(fs::exists(CatalogFile(31))) << "no empty file in place of a document that has none";
    EXPECT_EQ(m->Converted, 1);

    // The query window still shows it, from its archive.
    cQUERYDB query(Env(), cDBTOOLHOST{});
    query.FormShow();
    EXPECT_EQ(query.Catalog, catalog_);
    std::string file;
    ASSERT_TRUE(query.ExportDocumentFile({1, 30}, cQUERYDB::cEXPORTMODE::Document, file))
        << ::testing::PrintToString(Messages());
    EXPECT_EQ(FileBytes(file), kPdf10);

    // Out of the row and back: unchanged, and the archive stays with it.
    Messages().clear();
    // The second export runs over a file that the first already wrote. After it the row counts as
    // exported, and the import brings the bytes into PDFOUT, which was NULL after filing.
    m->DeleteWhenDone = true;
    m->Ok();
    EXPECT_EQ(Row(30), "100|NULL");
    m->Export = false;
    m->Ok();
    EXPECT_THAT(Messages(), ElementsAre("Job finished", "Job finished"));
    EXPECT_EQ(Row(30), "0|" + Hex(kPdf10));
    EXPECT_FALSE(fs::exists(CatalogFile(30)));
    EXPECT_TRUE(fs::exists(zip));
    query.FormClose();
}

TEST_F(Conversion, ImportAsksAboutMissingFilesUntilIgnoreAll)
{
    FileDocs();
    // Marks rows as exported without writing files: 100 stands for a .pdf and 102 for an .xps in
    // the catalog.
    db_->Run("UPDATE ORVIK_MAIN SET PDFZIP=100, PDFOUT=NULL WHERE SEQNO IN (10, 11)");
    db_->Run("UPDATE ORVIK_MAIN SET PDFZIP=102, PDFOUT=NULL WHERE SEQNO=12");
    fs::create_directories(catalog_);
    auto m = Model();
    m->Export = false;
    std::vector<std::string> asked;
    // Answers are taken in turn; when none is left, each further question gets a single ignore, so
    // an unexpected one shows up in asked and does not end the run.
    std::deque<int> answers{ABORT_RESULT};
    m->AskAbortIgnore = [&](const std::string& text) {
        asked.push_back(text);
        const int a = answers.empty() ? IGNORE_ONE_RESULT : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return a;
    };
    m->Ok();
    EXPECT_THAT(asked, ElementsAre("Could not find directory " + catalog_ + "/" + day_)) << "Abort ends the run";

    fs::create_directories(catalog_ + "/" + day_);
    asked.clear();
    answers = {IGNORE_ALL_RESULT};
    m->Ok();
    EXPECT_THAT(asked, ElementsAre("File does not exist: " + CatalogFile(10))) << "then silently";

    // One file there: that row alone is converted; without "Delete data
    // when done" its file stays.
    WriteFileText(CatalogFile(12, ".xps"), "xps bytes");
    asked.clear();
    // Ignore All held for the earlier run only: 10 and 11 are asked about again.
    answers = {IGNORE_ONE_RESULT, IGNORE_ONE_RESULT};
    m->Ok();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(Row(12), "2|" + Hex("xps bytes"));
    EXPECT_TRUE(fs::exists(CatalogFile(12, ".xps")));
}

TEST_F(Conversion, RunChecksWhatItNeedsFirst)
{
    ImportRegistry("REGEDIT4\n\n" + Key("ADO\\1") + "\"AdoAlias\"=\"Main\"\n\"dbType\"=\"mysql\"\n\"AdoCoStr\"=\"\"\n" +
                   "\"PdfDbCatalog\"=" + Reg(scratch_ / "cat") + "\n");
    cCONVERTDB m(Env(), cDBTOOLHOST{});
    m.FormShow();
    EXPECT_EQ(m.Catalog, scratch_ / "cat");
    m.Export = false;
    // Four runs, one message each: an import with a folder that is not there, an import and an
    // export with a blank name, and an export that can create its folder. The blank name is
    // trimmed, so the third message ends after the word directory.
    m.Ok();
    m.Catalog = "  ";
    m.Ok();
    m.Export = true;
    m.Ok();
    m.Catalog = scratch_ / "made";
    m.Ok();
    EXPECT_THAT(Messages(), ElementsAre("Import directory does not exist!", "Import directory does not exist!",
                                        "Could not find or create directory ", "Connection string not defined!"));
    EXPECT_TRUE(fs::is_directory(scratch_ / "made")) << "made for an export";
}

TEST_F(Conversion, AbortOnTheProgressWindowEndsTheRunBetweenRows)
{
    FileDocs();
    auto m = Model();
    int rows = 0;
    // Pump runs once per row, after the progress line is set and before the row is converted. The
    // abort on the second call therefore leaves document 11 unwritten while Line1 already reads 2
    // of 4.
    m->Progress.Pump = [&] {
        if (++rows == 2)
            m->Abort();
    };
    m->Ok();
    EXPECT_TRUE(fs::exists(CatalogFile(10)));
    EXPECT_FALSE(fs::exists(CatalogFile(11))) << "not reached";
    EXPECT_EQ(m->Line1, "Processing record 2 of 4");
    EXPECT_EQ(Messages().back(), "Job finished");
}

TEST_F(Conversion, MsSqlStatementsAreTheseTextsWithThePdfBoundAsBytes)
{
    catalog_ = scratch_ / "catalog";
    ImportRegistry("REGEDIT4\n\n" + Key("ADO\\1") +
                   "\"AdoAlias\"=\"Ms\"\n\"dbType\"=\"adomssql\"\n\"AdoCoStr\"=\"Driver={FreeTDS};Server=x;\"\n" +
                   "\"PdfDbCatalog\"=" + Reg(catalog_) + "\n");
    const platform::TDateTime filed = 45356.4375; // 2024-03-05 10:30
    auto rec = std::make_shared<platform::TDbRecorder>(platform::TDbEngine::MsSql);
    // Captured by reference, so raising it to 100 later makes the same fake server offer the row
    // to the import.
    int pdfzip = 0;
    rec->respond = [&](const platform::TRecordedCall& call, platform::TDbResult& result) {
        if (call.text == "SELECT * FROM ORVIK_MAIN WHERE 1=0") {
            platform::SetTextRows(result, {"STATIONID", "SEQNO", "CREDAYTIME", "PDFZIP", "PDFOUT"}, {});
        } else if (call.text.rfind("SELECT STATIONID, SEQNO, CREDAYTIME", 0) == 0) {
            result.has_rows = true;
            result.columns = {{"STATIONID", platform::ftInteger}, {"SEQNO", platform::ftInteger},
                              {"CREDAYTIME", platform::ftDateTime}, {"PDFZIP", platform::ftInteger}};
            result.rows = {{platform::TDbValue::MakeInteger(1), platform::TDbValue::MakeInteger(7),
                            platform::TDbValue::MakeDateTime(filed), platform::TDbValue::MakeInteger(pdfzip)}};
        } else if (call.text.find("SELECT PDFOUT FROM ORVIK_MAIN") == 0) {
            result.has_rows = true;
            result.columns = {{"PDFOUT", platform::ftBlob}};
            result.rows = {{platform::TDbValue::MakeBytes(kPdf10)}};
        }
    };
    cDBTOOLHOST host;
    host.NewConnection = [rec] { return std::make_unique<platform::TADOConnection>(platform::MakeRecordingDriver(rec)); };
    cCONVERTDB m(Env(), host);
    m.FormShow();
    // From and To name the same day. The upper bound is sent as 45357, so 45356.4375, which is
    // 10:30 that day, still falls inside.
    m.From = 45356;
    m.To = 45356;
    m.DeleteWhenDone = true;
    m.Ok();
    const std::string file = catalog_ + "/20240305/1_7_0.pdf";
    EXPECT_EQ(FileBytes(file), kPdf10);
    const std::string key = " WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO";
    // PDFOUT is read before the UPDATE clears it; the runs of spaces are part of the compared
    // text.
    EXPECT_THAT(rec->Texts(),
                ElementsAre("SELECT * FROM ORVIK_MAIN WHERE 1=0",
                            "SELECT STATIONID, SEQNO, CREDAYTIME, PDFZIP FROM ORVIK_MAIN  WHERE CREDAYTIME>=:DATEFROM "
                            "AND CREDAYTIME<:DATETO AND PDFZIP<100",
                            "SELECT PDFOUT FROM ORVIK_MAIN           WHERE STATIONID = :STATIONID AND SEQNO = :SEQNO ",
                            "UPDATE ORVIK_MAIN SET PDFZIP=:PDFZIP, PDFOUT=NULL " + key));
    for (const auto& call : rec->calls)
        if (call.text.rfind("SELECT STATIONID", 0) == 0) {
            EXPECT_THAT(call.values, ElementsAre(platform::TDbValue::MakeDateTime(45356),
                                                 platform::TDbValue::MakeDateTime(45357)))
                << "the day after To, exclusive";
        }

    rec->calls.clear();
    pdfzip = 100;
    m.Export = false;
    m.Ok();
    // After the UPDATE the import reads PDFOUT back; the fake server answers with the same bytes
    // as for the export.
    EXPECT_THAT(rec->Texts(),
                ElementsAre("SELECT * FROM ORVIK_MAIN WHERE 1=0",
                            "SELECT STATIONID, SEQNO, CREDAYTIME, PDFZIP FROM ORVIK_MAIN  WHERE CREDAYTIME>=:DATEFROM "
                            "AND CREDAYTIME<:DATETO AND PDFZIP>=100",
                            "UPDATE ORVIK_MAIN SET PDFZIP=:PDFZIP, PDFOUT=:PDFOUT " + key,
                            "SELECT PDFOUT FROM ORVIK_MAIN" + key));
    for (const auto& call : rec->calls)
        if (call.text.rfind("UPDATE", 0) == 0) {
            // In placeholder order: PDFZIP back from 100 to 0, the bytes of the file, then station
            // 1 and number 7 for the key.
            EXPECT_THAT(call.values, ElementsAre(platform::TDbValue::MakeInteger(0), platform::TDbValue::MakeBytes(kPdf10),
                                                 platform::TDbValue::MakeInteger(1), platform::TDbValue::MakeInteger(7)));
        }
    EXPECT_FALSE(fs::exists(file)) << "deleted after the commit";
}
