// Where a document's files are, from its row, on a scratch catalog: the
// places a row can point at, the names of the catalog files of every kind,
// and the document's own entry read out of an archive that holds its
// signed copy and e-file beside it.
#include "support/documents/docfiles.h"

#include "platform/base/text.h"
#include "support/decode/gzipfile.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/zip_testutil.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// 2024-03-05 10:30.
const platform::TDateTime kCreated = 45356.4375;

// Builds a small catalog under the scratch folder. Files lie in a folder named after the day of
// kCreated, 20240305, and are named from station, sequence number and a closing 0, so sequence
// number 4 of station 1 gives 1_4_0 and the ending of its kind.
class DocFiles : public ::testing::Test {
protected:
    std::string Catalog() const { return scratch_ / "catalog"; }
    std::string Day() const { return Catalog() + "/20240305"; }
    // Gives back the full path, so that a test can compare it with the paths the tested functions
    // return. An existing file of that name gets the new bytes.
    std::string Put(const std::string& name, const std::string& bytes)
    {
        const std::string path = Day() + "/" + name;
        fs::create_directories(Day());
        WriteFileText(path, bytes);
        return path;
    }
    // GzipFile works on paths, so the bytes go through two scratch files, written anew on each
    // call. EXPECT is used since ASSERT cannot stand in a function that returns a value.
    std::string Gzip(const std::string& bytes)
    {
        WriteFileText(scratch_ / "plain", bytes);
        EXPECT_TRUE(GzipFile(platform::WideFrom1253(scratch_ / "plain"), platform::WideFrom1253(scratch_ / "packed")));
        return ReadFileText(scratch_ / "packed");
    }
    // The station is fixed at 1, so the sequence number alone decides the file name. A row with
    // neither bytes nor a filed size, as Row(9, 0), knows of no file; a filed size without bytes,
    // as Row(3, 0, false, 14), says the document was moved out of the row.
    static cDOCROW Row(std::int32_t seq_no, std::int32_t pdfzip, bool bytes = false, std::int64_t filed = 0)
    {
        cDOCROW row;
        row.StationId = 1;
        row.SeqNo = seq_no;
        row.Created = kCreated;
        row.PdfZip = pdfzip;
        row.HasBytes = bytes;
        row.FiledSize = filed;
        return row;
    }
    ScratchFolder scratch_;
};

} // namespace

TEST_F(DocFiles, TheRowSaysWhereTheFileIs)
{
    const std::string zip = Day() + "/1_3_0.zip";
    fs::create_directories(Day());
    WriteZip(zip, {{"1_3_0.pdf", "%PDF-1.4 three"}});
    Put("1_4_0.pdf", "%PDF-1.4 four");
    Put("1_9_0.pdf", "a stray file beside no archive");
    // The expected path is also given for Missing when a catalog is known, since it names the
    // place that was looked at. Row 5 has bytes, yet its kind 102 points outside and the catalog
    // is known, so the absent .xps counts; row 6 has the same sort of row without a catalog and
    // falls back on its bytes.
    struct Case {
        const char* what;
        cDOCROW row;
        std::string catalog;
        cDOCPLACE place;
        std::string path;
    } cases[] = {
        {"bytes in the row", Row(2, 0, true), Catalog(), cDOCPLACE::Row, ""},
        {"archived: no bytes, PDFZIP left at 0", Row(3, 0, false, 14), Catalog(), cDOCPLACE::Archive, zip},
        {"archived, even with a kind the row kept", Row(3, 1), Catalog(), cDOCPLACE::Archive, zip},
        {"a catalog file of its kind", Row(4, 100), Catalog(), cDOCPLACE::Catalog, Day() + "/1_4_0.pdf"},
        {"its catalog file missing", Row(5, 102, true), Catalog(), cDOCPLACE::Missing, Day() + "/1_5_0.xps"},
        {"outside, no catalog given: the row", Row(6, 100, true), "", cDOCPLACE::Row, ""},
        {"outside, no catalog, no bytes", Row(6, 100), "", cDOCPLACE::Missing, ""},
        {"filed out of the row, its archive gone", Row(7, 0, false, 14), Catalog(), cDOCPLACE::Missing,
         Day() + "/1_7_0.zip"},
        {"filed out of the row, no catalog", Row(7, 0, false, 14), "", cDOCPLACE::Missing, ""},
        // A stray file is no document's: only the archive says so.
        {"no file at all", Row(9, 0), Catalog(), cDOCPLACE::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cDOCFILES found = LocateDocumentFiles(c.row, c.catalog);
        EXPECT_EQ(found.Place, c.place);
        EXPECT_EQ(found.Path, c.path);
    }
}

TEST_F(DocFiles, EveryKindHasTheCatalogFileTheTableOfKindsGivesIt)
{
    struct Case {
        std::int32_t pdfzip;
        const char* name;
    } cases[] = {{100, "1_8_0.pdf"}, {101, "1_8_0.pdf.gz"}, {102, "1_8_0.xps"}, {103, "1_8_0.xps.gz"},
                 {104, "1_8_0"},     {108, "1_8_0"},        {109, "1_8_0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdfzip);
        // The name is worked out before the file exists, so it depends on the arguments alone. Of
        // the kinds 100 to 103 the odd ones are the packed forms of the even ones before them; the
        // other three kinds here have no ending.
        EXPECT_EQ(CatalogFileName(Catalog(), kCreated, 1, 8, c.pdfzip), Day() + "/" + c.name);
        const std::string file = Put(c.name, "x");
        const std::string zip = Put("1_8_0.zip", "archive");
        // ElementsAre checks the order too: the archive comes first, then the catalog file.
        EXPECT_THAT(DocumentFilesOnDisk(Row(8, c.pdfzip), Catalog()), ElementsAre(zip, file));
        // 104, 108 and 109 share the name 1_8_0, so each pass has to start without the file of the
        // one before. The archive may stay, as every pass expects it.
        fs::remove(file);
    }
    // A document kept in its row has no catalog file, only its archive.
    Put("1_8_0.pdf", "not its file");
    EXPECT_THAT(DocumentFilesOnDisk(Row(8, 0, true), Catalog()), ElementsAre(Day() + "/1_8_0.zip"));
    EXPECT_THAT(DocumentFilesOnDisk(Row(8, 0, true), ""), IsEmpty());
}

TEST_F(DocFiles, TheArchiveGivesTheDocumentsOwnEntryNeverItsSignedCopyOrEFile)
{
    const std::string pdf = "%PDF-1.4 the document";
    const std::string zip = Day() + "/1_3_0.zip";
    fs::create_directories(Day());
    // The signed copy and the e-file stand first and also begin with 1_3_0, so taking the first
    // entry with that beginning would give the wrong file. The document's own ending is in
    // capitals to show that its case does not matter.
    WriteZip(zip, {{"1_3_0.sign.pdf", "%PDF-1.4 signed"}, {"1_3_0_e.txt", "e-file"}, {"1_3_0.PDF", pdf}});
    const cDOCROW row = Row(3, 0);
    cDOCFILE file;
    std::string error;
    // LocateDocumentFiles has to run first, as its result tells where to read. The empty string
    // stands where the row's own bytes go, which an archived document does not need.
    ASSERT_TRUE(ReadDocumentFile(row, LocateDocumentFiles(row, Catalog()), "", file, error)) << error;
    EXPECT_EQ(file.Bytes, pdf);
    EXPECT_EQ(file.Kind, 0);

    // A packed entry keeps only ".gz": its content tells the kind. PDF and
    // XPS are handed over unpacked, anything else as kept.
    struct Case {
        std::string content;
        std::int32_t packed, handed;
        // Kinds 0 and 2 are plain PDF and XPS, 1 and 3 the same packed, and 9 is content that is
        // neither. The XPS sample is known by its first four bytes, those of a ZIP file; its
        // length of 7 is those four and "xps".
        bool unpacked;
    } cases[] = {{pdf, 1, 0, true}, {std::string("PK\x03\x04xps", 7), 3, 2, true}, {"a;b\r\n", 9, 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        const std::string packed = Gzip(c.content);
        WriteZip(zip, {{"1_3_0_e.txt", "e-file"}, {"1_3_0.gz", packed}});
        ASSERT_TRUE(ReadDocumentFile(row, LocateDocumentFiles(row, Catalog()), "", file, error)) << error;
        EXPECT_EQ(file.Kind, c.packed);
        EXPECT_EQ(file.Bytes, packed);
        // Unpacking succeeds for kind 9 as well, although it changes nothing: the bytes are then
        // still the packed ones.
        ASSERT_TRUE(UnpackDocumentFile(file, error)) << error;
        EXPECT_EQ(file.Kind, c.handed);
        EXPECT_EQ(file.Bytes, c.unpacked ? c.content : packed);
    }

    // An archive without the document's file, and an empty one.
    WriteZip(zip, {{"1_3_0_e.txt", "e-file"}});
    EXPECT_FALSE(ReadDocumentFile(row, LocateDocumentFiles(row, Catalog()), "", file, error));
    // The message names the document without an ending, since no entry with any fitting ending was
    // found.
    EXPECT_EQ(error, "File " + zip + " holds no document 1_3_0!");
    WriteZip(zip, {{"1_3_0.pdf", ""}});
    EXPECT_FALSE(ReadDocumentFile(row, LocateDocumentFiles(row, Catalog()), "", file, error));
    // An entry that is there but holds nothing gets another message than an entry that is not
    // there.
    EXPECT_EQ(error, "Empty file!");
}

TEST_F(DocFiles, TheRowsOwnBytesAndADamagedPackedFile)
{
    // With bytes in the row the kind is taken from PdfZip, here 1 for a packed PDF, and the bytes
    // are handed in by the caller.
    const cDOCROW row = Row(2, 1, true);
    cDOCFILE file;
    std::string error;
    ASSERT_TRUE(ReadDocumentFile(row, LocateDocumentFiles(row, Catalog()), Gzip("%PDF-1.4 two"), file, error));
    EXPECT_EQ(file.Kind, 1);
    ASSERT_TRUE(UnpackDocumentFile(file, error));
    EXPECT_EQ(file.Bytes, "%PDF-1.4 two");
    EXPECT_EQ(file.Kind, 0);

    // Only the first 20 bytes are kept, so the end of the gzip file with its check sum and length
    // is gone.
    file = cDOCFILE{Gzip("%PDF-1.4 two, and more to pack").substr(0, 20), 1};
    EXPECT_FALSE(UnpackDocumentFile(file, error));
    // A failed unpacking must leave the kind at 1, or the caller would take packed bytes for a
    // plain PDF.
    EXPECT_EQ(file.Kind, 1) << "unchanged";
    // HasBytes still sends the reader to the row, but the bytes handed in are empty.
    EXPECT_FALSE(ReadDocumentFile(row, LocateDocumentFiles(row, Catalog()), "", file, error)) << "no bytes after all";
    EXPECT_EQ(error, "Empty file!");
}
