// The transfer between two databases of the MariaDB server of the test
// services: documents of every kind with their properties and words, into
// the destination database or its catalog, with the source's copies
// deleted; what stays at the source when a copy cannot be whole; the
// taxation records of a range of days; the form's checks.
#include "control/dbtools/transfer/transferdb.h"
#include "control/dbtools/tests/dbtools_testutil.h"

#include "platform/base/text.h"
#include "platform/proc/application.h"
#include "support/decode/gzipfile.h"
#include "support/documents/blobsave.h"
#include "support/schema/schema.h"
#include "support/tests/zip_testutil.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Binary mode keeps the bytes as they are, so NULs, 0xff and line ends compare exactly; a path
// that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
// Creates the day directory of a catalog path on the way. The stream is a temporary that closes at
// the end of its statement, so the bytes are on disk before the caller goes on to read or transfer
// the file.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
// Goes through two fixed files in the scratch directory that the next call overwrites, so the
// result is handed back as bytes. Tests use the same bytes as the source's file and as the
// expected content, which shows whether a file was carried over packed.
std::string Gzip(const std::string& bytes, const std::string& scratch)
{
    WriteFile(scratch + "/plain", bytes);
    EXPECT_TRUE(GzipFile(platform::WideFrom1253(scratch + "/plain"), platform::WideFrom1253(scratch + "/packed")));
    return ReadFile(scratch + "/packed");
}

// 2024-03-05 10:30, as the programs file it.
const char* const kFiled = "2024-03-05 10:30:00";
// Counted in whole days, so it stands for midnight. With From and To both set to it, a document
// filed at 10:30 that day is in the range and one filed at 00:00 on 2024-03-06 is not.
const platform::TDateTime kDay = 45356; // 2024-03-05

// Fixture with two real databases of the same schema: the base fixture's Db() is the source, dest_
// the destination. Each has its own catalog directory. Tests fill the source, set the form's
// fields on model_, run Ok() and then look at both sides, since a transfer is right only if the
// copy is whole and the source lost exactly what was copied.
class Transfer : public DbToolTest {
protected:
    // The schemas and both definitions must exist before FormShow, which takes the source's
    // settings from them. The defaults left here are a transfer of documents for the single day
    // kDay, with deletion at the source and the destination's catalog in use; tests change only
    // what differs.
    void SetUp() override
    {
        DbToolTest::SetUp();
        dest_ = std::make_unique<TestDatabase>();
        ASSERT_TRUE(dest_->Ready());
        schema::MakeNewDatabase(Db().Admin(), schema::cENGINE::MySql);
        schema::MakeNewDatabase(dest_->Admin(), schema::cENGINE::MySql);
        src_cat_ = scratch_ / "srccat";
        dest_cat_ = scratch_ / "destcat";
        Define(1, "Source", "mysql", Db().AdoMySql(), src_cat_);
        Define(2, "Destination", "mysql", dest_->AdoMySql(), dest_cat_);
        model_ = std::make_unique<cTRANSFERDB>(Env(), Host());
        ASSERT_TRUE(model_->FormShow());
        EXPECT_EQ(model_->SrcCat, src_cat_);
        // The form's indexes count from 0, so 1 selects the definition numbered 2. Setting the
        // field does not replace the change event, so DestChanged is called as the form would call
        // it.
        model_->DestIndex = 1;
        model_->DestChanged(1);
        model_->From = kDay;
        model_->To = kDay;
        model_->Documents = true;
        model_->DeleteSource = true;
    }
    // The model goes first, because it was built on the base fixture's environment and host and
    // works with both databases.
    void TearDown() override
    {
        model_.reset();
        dest_.reset();
        DbToolTest::TearDown();
    }

    // A document at the source with its properties and words.
    void Document(int seqno, int kind, const std::string& file, const std::string& created = kFiled)
    {
        // The document's kind goes to PDFZIP. Below 100 the file's bytes are put into the row;
        // from 100 on PDFOUT is NULL and the file belongs in the catalog, where the test has to
        // write it itself or leave it missing on purpose. The file argument is ignored for those
        // kinds.
        platform::TADOQuery q(&Db().Admin());
        q.SetSQL("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME, DOCID, SRC, TEXTIN, PDFOUT, PDFZIP) VALUES "
                 "(1, :SEQNO, :CREATED, :DOCID, 'S1', :TEXTIN, :PDFOUT, :PDFZIP)");
        q.Parameters().ParamByName("SEQNO").SetInteger(seqno);
        q.Parameters().ParamByName("CREATED").SetString(created);
        q.Parameters().ParamByName("DOCID").SetString(platform::G("ΤΔΑ-") + std::to_string(seqno));
        q.Parameters().ParamByName("TEXTIN").SetBlob(Text(seqno));
        if (kind < 100)
            q.Parameters().ParamByName("PDFOUT").SetBlob(file);
        else
            q.Parameters().ParamByName("PDFOUT").SetNull(platform::ftBlob);
        q.Parameters().ParamByName("PDFZIP").SetInteger(kind);
        q.ExecSQL();
        // TOTAL is there twice on purpose: the source has three property rows per document, while
        // the destination is expected to have two, with the later value 12,40.
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                 {"TOTAL", "1"}, {"TOTAL", "12,40"}, {"DOCDATE", "2024-03-05"}}) {
            q.SetSQL("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (1, :SEQNO, :PNAME, :PVALUE)");
            q.Parameters().ParamByName("SEQNO").SetInteger(seqno);
            q.Parameters().ParamByName("PNAME").SetString(name);
            q.Parameters().ParamByName("PVALUE").SetString(value);
            q.ExecSQL();
        }
        // Words are shared between documents, so INSERT IGNORE adds each of them once and the link
        // looks up its WID by text. However many documents a test files, ORVIK_WORD has two rows.
        for (const std::string& word : {std::string("invoice"), platform::G("τιμολόγιο")}) {
            q.SetSQL("INSERT IGNORE INTO ORVIK_WORD (WSTR) VALUES (:W)");
            q.Parameters().ParamByName("W").SetString(word);
            q.ExecSQL();
            q.SetSQL("INSERT INTO ORVIK_LEX (WID, STATIONID, SEQNO) SELECT WID, 1, :SEQNO FROM ORVIK_WORD WHERE WSTR=:W");
            q.Parameters().ParamByName("SEQNO").SetInteger(seqno);
            q.Parameters().ParamByName("W").SetString(word);
            q.ExecSQL();
        }
        // A link whose word is gone.
        Db().Run("INSERT INTO ORVIK_LEX (WID, STATIONID, SEQNO) VALUES (99999, 1, " + std::to_string(seqno) + ")");
    }
    // The length 4 is needed: without it the string would end at the NUL and the last two bytes
    // would be lost. The text then proves that Greek letters, line ends, a NUL and 0xff all
    // survive the transfer.
    static std::string Text(int seqno)
    {
        return platform::G("ΤΙΜΟΛΟΓΙΟ ") + std::to_string(seqno) + std::string("\r\n\0\xff", 4);
    }
    // Builds the name from station 1 and the day of kFiled, so it fits only documents filed on
    // that day. For example, document 2 with ".pdf.gz" gives cat/20240305/1_2_0.pdf.gz.
    std::string CatalogFile(const std::string& cat, int seqno, const std::string& ext) const
    {
        return cat + "/20240305/1_" + std::to_string(seqno) + "_0" + ext;
    }
    // A missing row gives a marker text, so that it cannot be mistaken for a row whose column is
    // empty. The value is read as bytes, since the files and texts compared here are binary.
    std::string At(TestDatabase& db, int seqno, const std::string& column)
    {
        platform::TADOQuery q(&db.Admin());
        q.SetSQL("SELECT " + column + " FROM ORVIK_MAIN WHERE STATIONID=1 AND SEQNO=" + std::to_string(seqno));
        q.Open();
        return q.Eof() ? "<no row>" : q.Fields(0).AsBytes();
    }
    // Shows duplicates too: a name stored twice would appear twice in the result, so comparing the
    // whole string also checks that there is one row per name.
    std::string Props(TestDatabase& db, int seqno)
    {
        platform::TADOQuery q(&db.Admin());
        q.SetSQL("SELECT PNAME, PVALUE FROM ORVIK_PROP WHERE STATIONID=1 AND SEQNO=" + std::to_string(seqno) +
                 " ORDER BY PNAME");
        q.Open();
        std::string text;
        for (; !q.Eof(); q.Next())
            text += q.Fields(0).AsString() + "=" + q.Fields(1).AsString() + ";";
        return text;
    }
    // The inner join leaves out links whose word does not exist, so the dangling link that
    // Document() adds never shows here. Count() on ORVIK_LEX does see it.
    std::string Words(TestDatabase& db, int seqno)
    {
        platform::TADOQuery q(&db.Admin());
        q.SetSQL("SELECT W.WSTR FROM ORVIK_LEX L JOIN ORVIK_WORD W ON W.WID=L.WID WHERE L.STATIONID=1 AND L.SEQNO=" +
                 std::to_string(seqno) + " ORDER BY W.WSTR");
        q.Open();
        std::string text;
        for (; !q.Eof(); q.Next())
            text += q.Fields(0).AsString() + ";";
        return text;
    }
    // Works for the tables that have STATIONID and SEQNO. On the source's ORVIK_PROP an untouched
    // document counts 3, because of the double TOTAL.
    std::string Count(TestDatabase& db, const std::string& table, int seqno)
    {
        return db.Scalar("SELECT COUNT(*) FROM " + table + " WHERE STATIONID=1 AND SEQNO=" + std::to_string(seqno));
    }

    std::unique_ptr<TestDatabase> dest_;
    std::string src_cat_, dest_cat_;
    std::unique_ptr<cTRANSFERDB> model_;
};

const std::string kPdf = std::string("%PDF-1.4\n\0\x80\xff binary body\n%%EOF\n", 33);

} // namespace

TEST_F(Transfer, DocumentsOfEveryKindMoveIntoTheDestinationDatabase)
{
    const std::string packed = Gzip(kPdf, scratch_.Path());
    Document(1, 0, kPdf);                    // PDF in the row
    Document(2, 101, "");                    // gzip PDF in the source catalog
    WriteFile(CatalogFile(src_cat_, 2, ".pdf.gz"), packed);
    Document(3, 1, packed);                  // gzip PDF in the row
    Document(4, 8, "a;b\r\n1;2\r\n");        // CSV in the row
    Document(5, 0, kPdf, "2024-03-06 00:00:00"); // the day after the range
    // With no destination catalog the files go into the rows. Without this line they would become
    // files under dest_cat_, as in the next test.
    model_->DestCat.clear();
    model_->Ok();
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Messages().empty()) << Messages().front();

    // A file that comes from the source's catalog loses the 100 of its kind: 101 arrives as 1,
    // with the packed bytes unchanged. The kinds that were already in the row arrive as they were.
    struct Case {
        int seqno;
        std::string kind;
        std::string file;
    } cases[] = {{1, "0", kPdf}, {2, "1", packed}, {3, "1", packed}, {4, "8", "a;b\r\n1;2\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seqno);
        EXPECT_EQ(At(*dest_, c.seqno, "PDFZIP"), c.kind);
        EXPECT_EQ(At(*dest_, c.seqno, "PDFOUT"), c.file);
        EXPECT_EQ(At(*dest_, c.seqno, "TEXTIN"), Text(c.seqno));
        EXPECT_EQ(At(*dest_, c.seqno, "DOCID"), platform::G("ΤΔΑ-") + std::to_string(c.seqno));
        EXPECT_EQ(At(*dest_, c.seqno, "CREDAYTIME"), kFiled);
        EXPECT_EQ(At(*dest_, c.seqno, "SRC"), "S1");
        // One row per name, the later value.
        EXPECT_EQ(Props(*dest_, c.seqno), "DOCDATE=2024-03-05;TOTAL=12,40;");
        EXPECT_EQ(Words(*dest_, c.seqno), "invoice;" + platform::G("τιμολόγιο") + ";");
        for (const char* table : {"ORVIK_MAIN", "ORVIK_PROP", "ORVIK_LEX"})
            EXPECT_EQ(Count(Db(), table, c.seqno), "0") << table;
    }
    EXPECT_EQ(At(*dest_, 5, "PDFZIP"), "<no row>");
    // The document outside the range keeps its row although deletion at the source is on.
    EXPECT_EQ(Count(Db(), "ORVIK_MAIN", 5), "1");
    // The destination's name index lists the names, for its query window.
    EXPECT_EQ(dest_->Scalar("SELECT GROUP_CONCAT(CONCAT(STATIONID, ':', PNAME) ORDER BY PNAME) FROM ORVIK_PNAME"),
              "1:DOCDATE,1:TOTAL");
    // The source's catalog file goes with its row; the words stay, other
    // documents may have them.
    EXPECT_FALSE(std::filesystem::exists(CatalogFile(src_cat_, 2, ".pdf.gz")));
    // Document() adds the same two words for five documents, so 2 means that nothing was removed
    // here.
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_WORD"), "2");
    EXPECT_THAT(model_->Line1, HasSubstr("Processing record 4 of 4 (2024-03-05 10:30:00)"));
    EXPECT_FALSE(model_->ProgressVisible);
}

// DestCat stays set, so the files leave the rows. The kind gains 100 and a gzip PDF is unpacked on
// the way: 101 becomes 100 with the extension .pdf. Kind 9 becomes 109 with its bytes as they
// were; its content here is not real gzip, so an attempt to unpack it would fail.
TEST_F(Transfer, IntoTheDestinationCatalogFilesAreDecompressedAndEveryKindKeepsItsContent)
{
    const std::string packed = Gzip(kPdf, scratch_.Path());
    Document(1, 101, "");
    WriteFile(CatalogFile(src_cat_, 1, ".pdf.gz"), packed);
    Document(2, 2, "XPS-BYTES");
    Document(3, 9, "gzip csv bytes");
    Document(4, 0, "");  // no file: none is made for it
    model_->Ok();
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    struct Case {
        int seqno;
        std::string kind;
        std::string path;
        std::string content;
    } cases[] = {{1, "100", CatalogFile(dest_cat_, 1, ".pdf"), kPdf},
                 {2, "102", CatalogFile(dest_cat_, 2, ".xps"), "XPS-BYTES"},
                 {3, "109", CatalogFile(dest_cat_, 3, ""), "gzip csv bytes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seqno);
        EXPECT_EQ(At(*dest_, c.seqno, "PDFZIP"), c.kind);
        EXPECT_EQ(At(*dest_, c.seqno, "PDFOUT"), "");
        // An assertion that ends the test, because reading a missing file would only give an empty
        // string and a less clear failure.
        ASSERT_TRUE(std::filesystem::exists(c.path));
        EXPECT_EQ(ReadFile(c.path), c.content);
        EXPECT_EQ(Count(Db(), "ORVIK_MAIN", c.seqno), "0");
    }
}

TEST_F(Transfer, AnArchivedDocumentMovesWithItsWholeArchiveAndNothingStaysBehind)
{
    // Filed into its archive: no bytes in the row, PDFZIP left as it was,
    // and beside the PDF the signed copy and the fiscal device's e-file.
    Document(1, 0, "");
    // No bytes in the row together with a filled IMGSIZE is what tells a document filed into an
    // archive. Document 2 below has no bytes either, but its IMGSIZE is not set, and it moves as
    // text alone.
    Db().Run("UPDATE ORVIK_MAIN SET PDFOUT=NULL, IMGSIZE=33 WHERE SEQNO=1");
    const std::string zip = CatalogFile(src_cat_, 1, ".zip");
    std::filesystem::create_directories(std::filesystem::path(zip).parent_path());
    WriteZip(zip, {{"1_1_0.pdf", kPdf}, {"1_1_0.sign.pdf", "%PDF-1.4 signed"}, {"1_1_0_e.txt", "e-file"}});
    // Taken before the run, which deletes the source's archive. Comparing the bytes of the whole
    // zip covers the signed copy and the e-file as well as the PDF.
    const std::string archived = ReadFile(zip);
    // No file at all: its text alone.
    Document(2, 0, "");
    Db().Run("UPDATE ORVIK_MAIN SET PDFOUT=NULL WHERE SEQNO=2");
    model_->Ok();
    EXPECT_TRUE(Messages().empty()) << Messages().front();

    EXPECT_EQ(ReadFile(CatalogFile(dest_cat_, 1, ".zip")), archived) << "the whole archive";
    for (int seqno : {1, 2}) {
        SCOPED_TRACE(seqno);
        // PDFOUT IS NULL is asked in SQL to tell NULL from an empty value. The expected "0|1"
        // means that the kind stayed 0, not 100, even though a destination catalog is in use, and
        // that the row has no bytes.
        EXPECT_EQ(dest_->Scalar("SELECT CONCAT(PDFZIP, '|', PDFOUT IS NULL) FROM ORVIK_MAIN WHERE SEQNO=" +
                                std::to_string(seqno)),
                  "0|1");
        EXPECT_FALSE(std::filesystem::exists(CatalogFile(dest_cat_, seqno, ".pdf"))) << "no empty file";
        EXPECT_EQ(Count(Db(), "ORVIK_MAIN", seqno), "0");
    }
    EXPECT_EQ(At(*dest_, 1, "IMGSIZE"), "33");
    EXPECT_EQ(Props(*dest_, 1), "DOCDATE=2024-03-05;TOTAL=12,40;");
    EXPECT_FALSE(std::filesystem::exists(zip)) << "nothing of it stays behind";
    EXPECT_FALSE(std::filesystem::exists(CatalogFile(dest_cat_, 2, ".zip")));
}

// Two reasons to keep a document back: an archive that exists but has no catalog to go to, and an
// archive that the row implies but the disk does not have. Both are reported per document and the
// run goes on, which document 3 shows by arriving.
TEST_F(Transfer, AnArchivedDocumentStaysAtTheSourceWhereItsArchiveCannotGo)
{
    Document(1, 0, "");
    Db().Run("UPDATE ORVIK_MAIN SET PDFOUT=NULL, IMGSIZE=33 WHERE SEQNO=1");
    const std::string zip = CatalogFile(src_cat_, 1, ".zip");
    std::filesystem::create_directories(std::filesystem::path(zip).parent_path());
    WriteZip(zip, {{"1_1_0.pdf", kPdf}, {"1_1_0_e.txt", "e-file"}});
    // Filed out of its row, and its archive is not there.
    Document(2, 0, "");
    // The filled IMGSIZE makes the missing archive an error. With it unset the document would pass
    // as one that has only text, as in the test above, and be deleted at the source.
    Db().Run("UPDATE ORVIK_MAIN SET PDFOUT=NULL, IMGSIZE=33 WHERE SEQNO=2");
    Document(3, 0, kPdf);
    model_->DestCat.clear();
    model_->Ok();
    EXPECT_TRUE(SaidPart("The archive " + zip + " has no place at the destination (no catalog) - the document "
                         "stays at the source"));
    EXPECT_TRUE(SaidPart("stat() failed on " + CatalogFile(src_cat_, 2, ".zip") + " - the document stays at the source"));
    for (int seqno : {1, 2}) {
        SCOPED_TRACE(seqno);
        EXPECT_EQ(At(*dest_, seqno, "PDFZIP"), "<no row>");
        EXPECT_EQ(Count(Db(), "ORVIK_MAIN", seqno), "1");
        // All three rows, so the properties were not deleted ahead of the refused document either.
        EXPECT_EQ(Count(Db(), "ORVIK_PROP", seqno), "3");
    }
    EXPECT_TRUE(std::filesystem::exists(zip));
    EXPECT_EQ(At(*dest_, 3, "PDFOUT"), kPdf) << "the others go";
}

TEST_F(Transfer, ADocumentWhoseFileCannotBeTakenWholeStaysAtTheSource)
{
    Document(1, 0, kPdf);
    Document(2, 101, "");                   // its catalog file is missing
    Document(3, 103, "");                   // a damaged gzip XPS
    // Cuts the packed file to 20 bytes. A gzip header takes at least 10 of them, so the file
    // begins as proper gzip and fails while it is being unpacked, not at its first bytes.
    WriteFile(CatalogFile(src_cat_, 3, ".xps.gz"), Gzip(kPdf + kPdf, scratch_.Path()).substr(0, 20));
    // A good document after the two bad ones: it has to arrive, which shows that a file that
    // cannot be taken does not end the run.
    Document(4, 0, kPdf);
    model_->Ok();
    EXPECT_EQ(At(*dest_, 1, "PDFZIP"), "100");
    EXPECT_EQ(At(*dest_, 4, "PDFZIP"), "100");
    for (int seqno : {2, 3}) {
        SCOPED_TRACE(seqno);
        EXPECT_EQ(At(*dest_, seqno, "PDFZIP"), "<no row>");
        EXPECT_EQ(Count(Db(), "ORVIK_MAIN", seqno), "1");
        EXPECT_EQ(Count(Db(), "ORVIK_PROP", seqno), "3");
    }
    EXPECT_TRUE(SaidPart("stat() failed on " + CatalogFile(src_cat_, 2, ".pdf.gz")));
    EXPECT_TRUE(SaidPart("Failed to uncompress " + CatalogFile(src_cat_, 3, ".xps.gz")));
    // The third temporary file did not carry the damaged document's
    // neighbour into its place.
    EXPECT_FALSE(std::filesystem::exists(CatalogFile(dest_cat_, 3, ".xps")));
}

// Unlike a file that cannot be read, an error from the destination database ends the run. Document
// 1 stays moved, so it was committed by itself; document 2 is undone at the destination and
// untouched at the source; document 3 is never begun.
TEST_F(Transfer, AFailedTransactionKeepsTheDocumentAtTheSourceAndStops)
{
    Document(1, 0, kPdf);
    Document(2, 0, kPdf);
    // The destination refuses the second document's properties.
    dest_->Run("CREATE TRIGGER refuse BEFORE INSERT ON ORVIK_PROP FOR EACH ROW BEGIN IF NEW.SEQNO = 2 THEN SIGNAL "
               "SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");
    Document(3, 0, kPdf);
    model_->DestCat.clear();
    model_->Ok();
    EXPECT_EQ(Count(*dest_, "ORVIK_MAIN", 1), "1");
    EXPECT_EQ(Count(Db(), "ORVIK_MAIN", 1), "0");
    EXPECT_EQ(Count(*dest_, "ORVIK_MAIN", 2), "0") << "rolled back";
    EXPECT_EQ(Count(Db(), "ORVIK_MAIN", 2), "1");
    EXPECT_EQ(Count(Db(), "ORVIK_PROP", 2), "3");
    EXPECT_EQ(Count(Db(), "ORVIK_MAIN", 3), "1") << "the run stopped";
    EXPECT_EQ(Count(*dest_, "ORVIK_MAIN", 3), "0");
    EXPECT_TRUE(SaidPart("refused"));
    EXPECT_EQ(model_->Line2, "Transaction rolled back!");
}

TEST_F(Transfer, ExistingDocumentsAreSkippedUnlessOverwriteAndAbortStopsBetweenDocuments)
{
    Document(1, 0, kPdf);
    Document(2, 0, kPdf);
    Document(3, 0, kPdf);
    dest_->Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, PDFZIP, TEXTIN) VALUES (1, 1, 0, 'old')");
    model_->DestCat.clear();
    // Keeps the three documents at the source, so that the second run below finds them again.
    model_->DeleteSource = false;
    int seen = 0;
    // Called while the run is under way, possibly several times for one record, so the counter
    // lets Abort through only once. It is pressed when the progress line names record 2, with that
    // record already begun.
    model_->Progress.Pump = [&] {
        if (model_->Line1.find("Processing record 2 of") != std::string::npos && ++seen == 1)
            model_->Abort();
    };
    model_->Ok();
    EXPECT_EQ(At(*dest_, 1, "TEXTIN"), "old");
    // Record 2 was begun when "Abort" came: it is finished, 3 never starts.
    EXPECT_EQ(Count(*dest_, "ORVIK_MAIN", 2), "1");
    EXPECT_EQ(Count(*dest_, "ORVIK_MAIN", 3), "0");

    // The function refers to the local variable seen, while the model lives on until TearDown, so
    // it is taken off before the test ends.
    model_->Progress.Pump = nullptr;
    model_->Overwrite = true;
    model_->Ok();
    // The second run replaces the old row of document 1 with the source's text and adds document
    // 3, so the earlier Abort does not carry over into a new run.
    EXPECT_EQ(At(*dest_, 1, "TEXTIN"), Text(1));
    EXPECT_EQ(Props(*dest_, 1), "DOCDATE=2024-03-05;TOTAL=12,40;");
    EXPECT_EQ(Count(*dest_, "ORVIK_MAIN", 3), "1");
    EXPECT_EQ(Count(Db(), "ORVIK_MAIN", 1), "1") << "no deletion asked";
}

// Each case must give exactly one message and leave the source unconnected, so the messages are
// cleared before every round. Documents is still on from SetUp, and the overwrite case shows that
// taxation together with Overwrite is refused all the same.
TEST_F(Transfer, TheFormsChecksComeBeforeAnyConnection)
{
    struct Case {
        const char* what;
        int src, dest;
        bool overwrite, tax;
        std::string message;
    } cases[] = {
        {"same database", 0, 0, false, false, "Source and destination can not be identical!"},
        {"overwrite taxation", 0, 1, true, true, "Can not overwrite taxation records!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Messages().clear();
        model_->SrcIndex = c.src;
        model_->DestIndex = c.dest;
        model_->Overwrite = c.overwrite;
        model_->Taxation = c.tax;
        model_->Ok();
        EXPECT_THAT(Messages(), ElementsAre(c.message));
        EXPECT_FALSE(model_->Source().Connected());
    }
    // One definition only: the form says so and closes.
    env_.reset();
    PutSettings("", [](platform::TRegistry& r) { r.DeleteKey("ADO\\2"); });
    Messages().clear();
    // A new model is needed, since model_ took its definitions in SetUp, when there were still
    // two.
    cTRANSFERDB single(Env(), Host());
    EXPECT_FALSE(single.FormShow());
    EXPECT_THAT(Messages(), ElementsAre("Destination database data has not been defined!"));
}

// Cancel must leave every table in place: the count is compared with the number of table scripts
// in the schema, not with a fixed figure. Only OK drops them.
TEST_F(Transfer, DropAllDropsTheDestinationsDocumentTablesAfterConfirmation)
{
    MessageCatcher::Answer = platform::IDCANCEL;
    model_->DropAll();
    EXPECT_EQ(dest_->Admin().GetTableNames().size(), schema::TableScripts(schema::cENGINE::MySql).size());
    MessageCatcher::Answer = platform::IDOK;
    Messages().clear();
    model_->DropAll();
    EXPECT_EQ(Messages().back(), "Drop request completed!");
    std::vector<std::string> left;
    for (std::string t : dest_->Admin().GetTableNames()) {
        // Whether the server gives table names in lower case depends on its platform and settings,
        // so they are compared in upper case. The cast to unsigned char is needed because toupper
        // is undefined for negative values.
        for (char& ch : t)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        left.push_back(t);
    }
    // The tables that must survive. Those with the documents, properties, words and links are
    // absent from the list, so a new table in the schema makes this check fail until it is decided
    // on which side it belongs.
    EXPECT_THAT(left, ::testing::UnorderedElementsAre("ORVIK_EGRP", "ORVIK_EMAIL", "ORVIK_LEX2", "ORVIK_PNAME",
                                                      "ORVIK_SCANPATH", "ORVIK_SOURCE",
                                                      "ORVIK_SRC_PROP"));
    // The source keeps all its tables; the drop concerns the destination alone.
    EXPECT_EQ(Db().Admin().GetTableNames().size(), schema::TableScripts(schema::cENGINE::MySql).size());
}

// --- Taxation records --------------------------------------------------------

namespace {

// These two tables are not part of the schema that SetUp makes, so each test creates them at both
// sides. They share rid as their key and it is not an auto-increment column, so the transfer has
// to supply the numbers. InnoDB is needed for the rollback that a later test checks.
void TaxTables(TestDatabase& db)
{
    db.Run("CREATE TABLE localindex2 (rid INT NOT NULL PRIMARY KEY, s_authno VARCHAR(20), s_serial VARCHAR(20), "
           "s_yymmdd VARCHAR(6), s_hhmm VARCHAR(4), s_dayseq VARCHAR(10), s_genseq VARCHAR(10), s_digest VARCHAR(64), "
           "s_nextZ VARCHAR(10), psfname VARCHAR(100), orakey VARCHAR(20), sapkey VARCHAR(20), location VARCHAR(50)) "
           "ENGINE=InnoDb");
    db.Run("CREATE TABLE maindata2 (rid INT NOT NULL PRIMARY KEY, is_z INT, psfname VARCHAR(100), text_a LONGTEXT, "
           "text_b LONGTEXT, text_p LONGTEXT, text_i LONGBLOB, text_e LONGTEXT) ENGINE=InnoDb");
}

// Most values are derived from rid, so a record can be recognised after it gets a new number: rid
// 6 has G6, D6, ps6 and A6. The inserts name no columns and depend on the column order in
// TaxTables. Without body there is a localindex2 row and no maindata2 row.
void TaxRecord(TestDatabase& db, int rid, const std::string& yymmdd, const std::string& dayseq, bool body = true)
{
    const std::string r = std::to_string(rid);
    db.Run("INSERT INTO localindex2 VALUES (" + r + ", 'AUTH', 'SER1', '" + yymmdd + "', '1030', '" + dayseq +
           "', 'G" + r + "', 'D" + r + "', '7', 'ps" + r + "', 'o', 's', 'loc')");
    if (body)
        db.Run("INSERT INTO maindata2 VALUES (" + r + ", 1, 'ps" + r + "', 'A" + r + "', 'B', 'P', X'00FF10', 'E')");
}

} // namespace

TEST_F(Transfer, TaxationRecordsOfTheDayRangeGetNewNumbersAndKnownOnesAreSkipped)
{
    TaxTables(Db());
    TaxTables(*dest_);
    TaxRecord(Db(), 5, "231230", "1");  // before the range
    TaxRecord(Db(), 6, "231231", "2");
    TaxRecord(Db(), 7, "240101", "3", false); // no body
    TaxRecord(Db(), 8, "240101", "4");  // known at the destination
    TaxRecord(Db(), 9, "240102", "5");  // after the range
    // Has the serial, day, time and day sequence of source record 8, but another digest, general
    // sequence and file name. Record 8 still has to count as known, so those three do not decide
    // it.
    TaxRecord(*dest_, 10, "240101", "4");
    model_->Documents = false;
    model_->Taxation = true;
    // The range crosses the end of a year, so the six-digit days 231231 and 240101 must both be
    // taken, and 231230 and 240102 left.
    model_->From = 45291; // 2023-12-31
    model_->To = 45292;   // 2024-01-01
    model_->Ok();
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    // Record 10 was there before; 6 becomes 12 and 7 becomes 14, so new numbers go on from the
    // highest one in steps of two.
    EXPECT_EQ(dest_->Scalar("SELECT GROUP_CONCAT(rid ORDER BY rid) FROM localindex2"), "10,12,14");
    EXPECT_EQ(dest_->Scalar("SELECT CONCAT(s_dayseq, '|', s_digest, '|', psfname) FROM localindex2 WHERE rid=12"),
              "2|D6|ps6");
    // Joined without separators: is_z 1, text_a A6, then the bytes 00FF10 in hex, which shows that
    // the NUL in text_i did not cut it short.
    EXPECT_EQ(dest_->Scalar("SELECT CONCAT(is_z, text_a, HEX(text_i)) FROM maindata2 WHERE rid=12"), "1A600FF10");
    // Source record 7 had no body, and a maindata2 row is made for it with is_z 0. Its texts are
    // empty and not NULL, as CONCAT would otherwise give NULL.
    EXPECT_EQ(dest_->Scalar("SELECT CONCAT(is_z, '|', text_a, '|', text_e) FROM maindata2 WHERE rid=14"), "0||");
    // Deletion takes only what was copied: 6 and 7 are gone, the known 8 stays along with 5 and 9,
    // which are outside the range.
    EXPECT_EQ(Db().Scalar("SELECT GROUP_CONCAT(rid ORDER BY rid) FROM localindex2"), "5,8,9");
    EXPECT_EQ(Db().Scalar("SELECT GROUP_CONCAT(rid ORDER BY rid) FROM maindata2"), "5,8,9");
}

// Taxation records go as one unit, unlike documents. The third record is refused after two have
// been accepted, and the destination must end up with none while the source still has all three in
// both tables.
TEST_F(Transfer, AFailedTaxationRecordUndoesTheWholeRunAtBothDatabases)
{
    TaxTables(Db());
    TaxTables(*dest_);
    for (int rid = 1; rid <= 3; ++rid)
        TaxRecord(Db(), rid, "240305", std::to_string(rid));
    dest_->Run("CREATE TRIGGER refuse BEFORE INSERT ON maindata2 FOR EACH ROW BEGIN IF NEW.psfname = 'ps3' THEN "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no room'; END IF; END");
    model_->Documents = false;
    model_->Taxation = true;
    model_->Ok();
    EXPECT_TRUE(SaidPart("no room"));
    EXPECT_EQ(dest_->Scalar("SELECT COUNT(*) FROM localindex2"), "0");
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM localindex2"), "3");
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM maindata2"), "3");
}

TEST_F(Transfer, ATaxationRecordWhoseTextCannotBeReadStaysAtTheSource)
{
    TaxTables(Db());
    TaxTables(*dest_);
    for (int rid = 1; rid <= 3; ++rid)
        TaxRecord(Db(), rid, "240305", std::to_string(rid));
    // The second record's text_b cannot be read.
    model_->ReadTaxText = [](const platform::TField& field, platform::TMemoryStream& stream, std::string& error) {
        if (field.FieldName() == "text_b" && field.AsString() == "B2") {
            error = "unreadable";
            return false;
        }
        return SaveBlobToStream(field, stream, error);
    };
    // TaxRecord writes the same text_b for each record, so the second one is given its own value
    // for the reader above to recognise.
    Db().Run("UPDATE maindata2 SET text_b='B2' WHERE rid=2");
    model_->Documents = false;
    model_->Taxation = true;
    model_->Ok();
    EXPECT_TRUE(Said("ExportBlob text_b error: unreadable - the record stays at the source"));
    // A text that cannot be read costs only its own record, while a refused insert undoes the
    // whole run. Record 2 is absent from both destination tables and still in both source tables,
    // so no half record is left on either side.
    EXPECT_EQ(dest_->Scalar("SELECT GROUP_CONCAT(psfname ORDER BY rid) FROM localindex2"), "ps1,ps3");
    EXPECT_EQ(dest_->Scalar("SELECT GROUP_CONCAT(text_b ORDER BY rid) FROM maindata2"), "B,B");
    EXPECT_EQ(Db().Scalar("SELECT GROUP_CONCAT(rid) FROM localindex2"), "2");
    EXPECT_EQ(Db().Scalar("SELECT CONCAT(rid, text_b) FROM maindata2"), "2B2");
}
