// The "Query database" window's model on documents filed by the database
// processor itself (orvikdb started on the scratch root, fed hand-off
// files) on the MariaDB server of the test services: queries by words and
// properties combined with OR and AND, the no-data query, the actions on
// one document (text, properties and words, the PDF from its row and from
// the dated archive ZIP, the e-invoice resend) and the remake files.
#include "control/dbtools/query/querydb.h"
#include "control/dbtools/query/querydbform.h"
#include "control/dbtools/query/remake.h"

#include "dbprocessor/tests/orvikdb_testutil.h"
#include "desktop/tests/desktop_testutil.h"
#include "platform/base/text.h"
#include "support/decode/gzipfile.h"
#include "support/environ/environ.h"
#include "support/tests/message_catcher.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using platform::G;

namespace {

// Registered during static initialisation, so the Qt environment is known to googletest before
// main runs the tests. googletest takes ownership of the object; it must not be deleted here.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

// One document as FileDocuments() hands it over: Properties, Text and Pdf become separate files
// that share a name built from SeqNo. Found() and Select() later identify the document by the same
// number.
struct cDOC {
    int SeqNo;
    std::string Text;
    std::string Properties; // ".dbi" lines
    std::string Pdf;        // "" none; its name's ending by Ending
    // ".pdf.gz" makes FileDocuments() pack Pdf before it is dropped. Pdf itself holds the plain
    // bytes, so it is what an exported file has to match.
    const char* Ending = ".pdf";
};

// The documents of the tests: TOTAL as numbers (and one that is none),
// KIND as texts, words in their texts, two with a source.
const std::vector<cDOC>& Documents()
{
    // The TOTAL values tell a numeric comparison from a textual one: as texts "10" and "100" sort
    // before "9", and "9,5" has a decimal comma. Source lines do not become properties, so the
    // five documents make ten property rows. The counts awaited in FileDocuments() and the
    // expected lists of the tests depend on this table and must change with it.
    static const std::vector<cDOC> docs{
        {10, "alpha invoice ten", "Source=Sales\r\nTOTAL=9\r\nKIND=A\r\n", "%PDF-1.4 ten"},
        {11, "beta invoice eleven", "Source=Sales\r\nTOTAL=10\r\nKIND=B\r\n", "%PDF-1.4 eleven"},
        {12, "alpha receipt twelve", "TOTAL=100\r\nKIND=A\r\n", "%PDF-1.4 twelve"},
        {13, "gamma thirteen", "TOTAL=9,5\r\nKIND=B\r\n", "%PDF-1.4 thirteen", ".pdf.gz"},
        {14, "delta fourteen", "TOTAL=abc\r\nKIND=A\r\n", ""},
    };
    return docs;
}

// Goes through two files in the scratch folder because GzipFile() works on paths, not on bytes.
// The names are fixed, so the result is read back before another call can reuse them.
std::string Gzip(const std::string& bytes, const std::string& scratch)
{
    WriteFileText(scratch + "/plain", bytes);
    EXPECT_TRUE(GzipFile(platform::WideFrom1253(scratch + "/plain"), platform::WideFrom1253(scratch + "/packed")));
    return ReadFileText(scratch + "/packed");
}

// The fixture files nothing by itself. Each test starts with FileDocuments(), because the choice
// between archive and row storage has to be made before orvikdb starts; until then env_ and model_
// are null.
class Query : public OrvikdbTest {
protected:
    // The order matters: the model was built on *env_ and goes first, then the global pointer is
    // cleared so that it does not outlive the environment it points to, and the base fixture is
    // torn down last.
    void TearDown() override
    {
        model_.reset();
        if (TheEnviron == env_.get())
            TheEnviron = nullptr;
        env_.reset();
        OrvikdbTest::TearDown();
    }

    // Files the documents with orvikdb: with archive, their PDFs go into
    // the dated archive ZIPs of the catalog, else into their rows.
    void FileDocuments(bool archive)
    {
        // One alias with three print actions. "Copy" has a server to forward to, and "cp3" gets
        // its shown name from Aname; the remake test expects them as Master, Copy, Third. The
        // eight backslashes are escaped twice, once for C++ and once for the settings text, and
        // end up as the two of \\RDBMS.
        const std::string maps = Key("maps\\1") + "\"Alias\"=\"Invoices\"\n\n" + Key("maps\\1\\Master") +
                                 "\"Printer\"=\"Office\"\n\n" + Key("maps\\1\\Copy") +
                                 "\"ServerIp\"=\"\\\\\\\\RDBMS\"\n\"Printer\"=\"Office\"\n\n" +
                                 Key("maps\\1\\cp3") + "\"Printer\"=\"Third\"\n\"Aname\"=\"Third\"\n";
        // An empty PdfDbCatalog switches the archive off, which sends the PDFs into the PDFOUT
        // column and leaves the model's Catalog empty.
        Settings(maps, archive ? "" : "\"PdfDbCatalog\"=\"\"\n");
        Start();
        for (const cDOC& d : Documents()) {
            // The fixed zeros and a two-digit SeqNo give the ten-digit number of the file name: 13
            // becomes "!orvik_0000000013_0". A SeqNo of another length would need other padding.
            const std::string name = "!orvik_00000000" + std::to_string(d.SeqNo) + "_0";
            Drop(Spool() + "/1", name + ".dbi", d.Properties);
            Drop(Spool() + "/1", name + ".dbt", d.Text);
            // Document 14 has no Pdf and gets no file here, which makes it the one case of a
            // document without data. The text and properties go to the station's spool folder, the
            // PDF to the hand-off folder.
            if (!d.Pdf.empty())
                Drop(Handoff(), name + d.Ending,
                     std::string(d.Ending) == ".pdf.gz" ? Gzip(d.Pdf, scratch_.Path()) : d.Pdf);
        }
        // Gives document 10 alone a signature and recipients; the resend test expects both to
        // arrive in its dialog.
        Drop(Spool() + "/1", "!orvik_0000000010_0.dbe", "SIGNATURE=AB12==\r\nEMAIL=a@x.gr;b@y.gr\r\n");
        // orvikdb files the documents in its own time, so the wait covers each kind of row: 5
        // documents, 10 properties, 4 with a PDF and 1 signature. The PDF count accepts either
        // IMGSIZE or a filled PDFOUT, so that one condition serves both storage modes. ASSERT_TRUE
        // needs this function to return void.
        ASSERT_TRUE(WaitUntil([&] {
            return Q("SELECT COUNT(*) FROM ORVIK_MAIN") == "5" && Q("SELECT COUNT(*) FROM ORVIK_PROP") == "10" &&
                   Q("SELECT COUNT(*) FROM ORVIK_MAIN WHERE IMGSIZE > 0 OR LENGTH(PDFOUT) > 0") == "4" &&
                   Q("SELECT COUNT(*) FROM ORVIK_MAIN WHERE SIGNATURE IS NOT NULL") == "1";
        })) << DayLog();
        Stop();
        // The property-name index, as its rebuild makes it.
        db_->Run("INSERT INTO ORVIK_PNAME (STATIONID, PNAME) SELECT DISTINCT STATIONID, PNAME FROM ORVIK_PROP");
        // The global pointer is set before the model is constructed, and TearDown() takes it back
        // in the reverse order.
        env_ = std::make_unique<cENVIRON>();
        TheEnviron = env_.get();
        model_ = std::make_unique<cQUERYDB>(*env_, cDBTOOLHOST{});
        // The view's callbacks record their calls instead of starting a viewer or a file manager.
        // They capture the fixture, which is valid because TearDown() destroys the model first.
        model_->View.OpenDocument = [this](const std::string& f) { opened_.push_back(f); };
        model_->View.ShowInFolder = [this](const std::string& f) { shown_.push_back(f); };
        model_->View.ShowText = [this] { ++text_shown_; };
        model_->View.ShowInfo = [this] { ++info_shown_; };
        // Showing the form is the step that connects to the database and fills the station,
        // catalog and property lists which the tests read, hence the check right after it.
        model_->FormShow();
        ASSERT_TRUE(model_->Database().has_value());
    }

    // Valid only after FileDocuments() has run to its end, since it dereferences model_.
    cQUERYDB& M() { return *model_; }

    // The SEQNO of every row of the result, ascending.
    std::vector<int> Found()
    {
        std::vector<int> seqs;
        // SEQNO is column 1 in the ordinary result as well as in the no-data list, so the same
        // helper reads both.
        for (const auto& row : M().Result.Rows)
            seqs.push_back(std::atoi(row[1].c_str()));
        // Sorted so that the expectations don't depend on the order of the rows; newest-first
        // order is checked separately.
        std::sort(seqs.begin(), seqs.end());
        return seqs;
    }
    // Fills the grid row of a property the way a user would. Both bounds are written, so leaving
    // out "to" also clears an earlier one. A name that has no grid row fails the test instead of
    // silently running an unfiltered query.
    void Condition(const std::string& name, const std::string& from, const std::string& to = "")
    {
        for (cPROPFILTER& p : M().Properties)
            if (p.Name == name) {
                p.From = from;
                p.To = to;
                return;
            }
        ADD_FAILURE() << "no grid row " << name;
    }
    // Moves the current row to the document's row. A number that is not in the result leaves
    // Current as it was, so the query has to be run first.
    void Select(int seqno)
    {
        for (std::size_t i = 0; i < M().Result.Rows.size(); ++i)
            if (std::atoi(M().Result.Rows[i][1].c_str()) == seqno)
                M().Result.Current = static_cast<int>(i);
    }
    // The name of the day folder in the archive, taken from document 10 and used for the paths of
    // documents 11 and 14 too.
    std::string Day() { return Q("SELECT DATE_FORMAT(CREDAYTIME, '%Y%m%d') FROM ORVIK_MAIN WHERE SEQNO=10"); }

    // Declared before model_, so that the environment is destroyed after the model even if
    // TearDown() did not run.
    std::unique_ptr<cENVIRON> env_;
    std::unique_ptr<cQUERYDB> model_;
    std::vector<std::string> opened_, shown_;
    int text_shown_ = 0, info_shown_ = 0;
    // Collects message texts in a static list, which is why the tests clear MessageCatcher::Texts
    // between their steps.
    MessageCatcher catcher_;
};

// One row of the query table: the inputs go straight into the model's fields. Expected must be in
// ascending order, because Found() sorts.
struct cCASE {
    const char* What;
    bool And;
    std::string Word;
    std::vector<cPROPFILTER> Conditions;
    std::string Source;
    std::string SeqFrom, SeqTo;
    std::vector<int> Expected;
};

} // namespace

TEST_F(Query, WordsAndPropertiesWithOrAndAnd)
{
    FileDocuments(true);
    std::vector<std::string> names;
    for (const cPROPFILTER& p : M().Properties)
        names.push_back(p.Name);
    // Source is absent from the names although two documents were filed with it: it is a filter of
    // its own, not a property.
    EXPECT_THAT(names, ElementsAre("KIND", "TOTAL"));
    EXPECT_EQ(M().Catalog, Archive());
    EXPECT_THAT(M().Stations, ElementsAre("1"));

    // TOTAL from 9 to 10 finds 9, 9,5 and 10, with the bounds in either order; from 9,2 to 99.5 it
    // drops 9 and 100, so comma and point both serve as decimal sign. Value From alone asks for an
    // exact match, Value To alone is ignored. OR joins the property conditions among themselves,
    // while the word still narrows: "alpha" with TOTAL 100 gives 12, not 10 and 12. "NULL" as
    // source asks for documents without one. The quote cases must match as plain values; read as
    // SQL, their OR would bring rows.
    const std::vector<cCASE> cases{
        {"no filter", false, "", {}, "", "", "", {10, 11, 12, 13, 14}},
        {"numbers 9 to 10", false, "", {{"TOTAL", "9", "10"}}, "", "", "", {10, 11, 13}},
        {"numbers 10 to 9", false, "", {{"TOTAL", "10", "9"}}, "", "", "", {10, 11, 13}},
        {"decimal bounds", false, "", {{"TOTAL", "9,2", "99.5"}}, "", "", "", {11, 13}},
        {"exact value", false, "", {{"TOTAL", "9", ""}}, "", "", "", {10}},
        {"only Value To", false, "", {{"TOTAL", "", "9"}}, "", "", "", {10, 11, 12, 13, 14}},
        {"text range", false, "", {{"KIND", "B", "A"}}, "", "", "", {10, 11, 12, 13, 14}},
        {"either condition", false, "", {{"TOTAL", "100", ""}, {"KIND", "B", ""}}, "", "", "", {11, 12, 13}},
        {"both conditions", true, "", {{"TOTAL", "9", "10"}, {"KIND", "B", ""}}, "", "", "", {11, 13}},
        {"no document has both", true, "", {{"TOTAL", "100", ""}, {"KIND", "B", ""}}, "", "", "", {}},
        {"word", false, "alpha", {}, "", "", "", {10, 12}},
        {"word with AND", true, "alpha", {{"KIND", "A", ""}}, "", "", "", {10, 12}},
        {"word and property with OR", false, "alpha", {{"TOTAL", "100", ""}}, "", "", "", {12}},
        {"source", false, "", {}, "Sales", "", "", {10, 11}},
        {"no source", true, "", {}, "NULL", "", "", {12, 13, 14}},
        {"sequence bounds", false, "", {}, "", "11", "13", {11, 12, 13}},
        {"quote in a word", false, "x' OR '1'='1", {}, "", "", "", {}},
        {"quote in a source", true, "", {}, "' OR 1=1 -- ", "", "", {}},
        {"quote in a value", false, "", {{"KIND", "A' OR 'x'='x", ""}}, "", "", "", {}},
    };
    for (const cCASE& c : cases) {
        SCOPED_TRACE(c.What);
        // Reloading the names gives fresh grid rows. Otherwise the conditions of one case would
        // still filter the next.
        M().LoadPropertyNames();
        M().AndMode = c.And;
        M().Word = c.Word;
        for (const cPROPFILTER& p : c.Conditions)
            Condition(p.Name, p.From, p.To);
        M().Source = c.Source;
        M().SeqFromText = c.SeqFrom;
        M().SeqToText = c.SeqTo;
        M().RunQuery();
        // On a mismatch the failure shows the SQL that was run.
        EXPECT_EQ(Found(), c.Expected) << M().QueryInfo;
        EXPECT_THAT(M().ResultHint, HasSubstr("got " + std::to_string(c.Expected.size()) + " records"));
    }
    // Checked once after the loop: no case may have raised a message, including those with quotes,
    // where broken SQL would surface as an error.
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{});

    // The columns, newest first; the count of all documents.
    M().LoadPropertyNames();
    // The last case left Word empty and AndMode off, so with these fields cleared the query has no
    // filter besides the dates.
    M().Source.clear();
    M().SeqFromText = M().SeqToText = "";
    M().RunQuery();
    EXPECT_THAT(M().Result.Columns, ElementsAre("STATIONID", "SEQNO", "CREDAYTIME", "PDFZIP", "TLEN", "PDFLEN"));
    ASSERT_EQ(M().Result.Rows.size(), 5u);
    // Newest first puts document 10, the first one filed, into the last row.
    EXPECT_EQ(M().Result.Rows.back()[1], "10");
    // TLEN is the length of the text: 17 for "alpha invoice ten".
    EXPECT_EQ(M().Result.Rows.back()[4], std::to_string(Documents()[0].Text.size()));
    M().CountRecords();
    EXPECT_EQ(M().RecordsCaption, "5 records");
    EXPECT_THAT(M().QueryInfo, HasSubstr("Time for count = "));

    // Tomorrow on: nothing; the value picker's list.
    M().FromDate += 1;
    // The documents were filed today, so a start date one day later excludes all of them.
    M().RunQuery();
    EXPECT_EQ(Found(), std::vector<int>{});
    // The values come in text order, hence "100" before "9". The second argument is a LIKE
    // pattern, where empty means no restriction; a property name with a quote in it simply has no
    // values.
    EXPECT_THAT(M().LoadValues("TOTAL", ""), ElementsAre("10", "100", "9", "9,5", "abc"));
    EXPECT_THAT(M().LoadValues("TOTAL", "9%"), ElementsAre("9", "9,5"));
    EXPECT_THAT(M().LoadValues("TOTAL'", "9%"), ElementsAre());

    // A station chosen: only its names; an unknown one: none.
    M().StationChanged("1");
    // Choosing a station reloads Properties from the name index, so the grid offers what that
    // station has stored.
    EXPECT_EQ(M().Properties.size(), 2u);
    M().StationChanged("7");
    EXPECT_EQ(M().Properties.size(), 0u);
}

// The PDFs are filed into the rows here, so a row without one is a document without data: just 14,
// which was handed over without a PDF.
TEST_F(Query, NoDataListsTheDocumentsWithoutTheirFileInTheRow)
{
    FileDocuments(false);
    M().RunNoData();
    EXPECT_EQ(Found(), std::vector<int>{14});
    EXPECT_FALSE(M().PdfEnabled);
    EXPECT_THAT(M().Result.Columns, ElementsAre("STATIONID", "SEQNO", "CREDAYTIME", "TLEN", "PDFLEN"));
    // Either of these would empty an ordinary query, so an unchanged result shows that the no-data
    // query leaves them out.
    M().Word = "nothing";
    M().Properties[0].From = "nothing";
    M().RunNoData();
    EXPECT_EQ(Found(), std::vector<int>{14}) << "only the dates count";
    // The date is the one filter that does apply: from tomorrow on, document 14 is gone too.
    M().FromDate += 1;
    M().RunNoData();
    EXPECT_EQ(Found(), std::vector<int>{});
}

TEST_F(Query, TextPropertiesAndWordsOfADocument)
{
    FileDocuments(true);
    M().RunQuery();
    Select(10);
    M().ShowDocumentText();
    EXPECT_EQ(M().DocText.Caption, "Document Text for 1/10");
    EXPECT_EQ(M().DocText.Text, "alpha invoice ten");
    EXPECT_EQ(text_shown_, 1);

    // Again on the same row: shown again without a new read.
    db_->Run("UPDATE ORVIK_MAIN SET TEXTIN='changed' WHERE SEQNO=10");
    // The row was changed behind the model's back, so the old text proves that it came from
    // memory. The window is still asked to show itself, which is why the counter goes up.
    M().ShowDocumentText();
    EXPECT_EQ(text_shown_, 2);
    EXPECT_EQ(M().DocText.Text, "alpha invoice ten");
    // Another row while the text window is open: read.
    M().View.TextVisible = [] { return true; };
    Select(11);
    // A click on a cell refreshes whichever of the two windows reports itself visible; with the
    // text window open it reads the newly selected document.
    M().CellClick();
    EXPECT_EQ(M().DocText.Text, "beta invoice eleven");

    // The visibility answers are swapped, so the next click has to fill DocInfo instead of
    // DocText.
    M().View.TextVisible = [] { return false; };
    M().View.InfoVisible = [] { return true; };
    Select(12);
    M().CellClick();
    EXPECT_EQ(M().DocInfo.Caption, "Document Info for 1/12");
    EXPECT_THAT(M().DocInfo.Properties,
                ElementsAre(std::pair<std::string, std::string>{"KIND", "A"},
                            std::pair<std::string, std::string>{"TOTAL", "100"}));
    // The words as the index keeps them (normalised).
    std::string words;
    // Joined with the same separator as the GROUP_CONCAT below, so that content and order are
    // compared in one go.
    for (const std::string& w : M().DocInfo.Words)
        words += (words.empty() ? "" : "|") + w;
    EXPECT_EQ(M().DocInfo.Words.size(), 3u);
    EXPECT_EQ(words, Q("SELECT GROUP_CONCAT(W.WSTR ORDER BY W.WSTR SEPARATOR '|') FROM ORVIK_LEX L "
                       "JOIN ORVIK_WORD W ON W.WID=L.WID WHERE L.SEQNO=12"));
    EXPECT_EQ(info_shown_, 1);

    // Check() does nothing but say that it isn't supported, and it empties the query info left by
    // the last query.
    M().Check();
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"Procedure not supported!"});
    EXPECT_EQ(M().QueryInfo, "");
    MessageCatcher::Texts.clear();

    // A row of station 0 is no document.
    M().Result.Rows[0][0] = "0";
    // The first row now claims station 0, so asking for its text must end in the message rather
    // than in a read.
    M().Result.Current = 0;
    M().ShowDocumentText();
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"Please select a row first!"});
}

// Follows a document out of the archive: the file is written to a folder of the window's own,
// handed to OpenDocument (true) or ShowInFolder (false), and removed with the folder by
// FormClose().
TEST_F(Query, FilesFromTheArchiveZipIntoAPrivateFolderGoneWithTheWindow)
{
    FileDocuments(true);
    M().RunQuery();
    Select(10);
    M().ExportOrViewFile(true);
    ASSERT_EQ(opened_.size(), 1u) << ::testing::PrintToString(MessageCatcher::Texts);
    EXPECT_EQ(ReadFileText(opened_[0]), "%PDF-1.4 ten");
    EXPECT_EQ(fs::path(opened_[0]).extension(), ".pdf");
    // Kept for the end of the test, where the whole folder has to be gone.
    const std::string folder = fs::path(opened_[0]).parent_path();
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // Only the owner may enter: exported documents must not be readable for other users of the
    // machine. The mask leaves out the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // "Export file": the file manager gets the file.
    Select(13);
    M().ExportOrViewFile(false);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(ReadFileText(shown_[0]), "%PDF-1.4 thirteen") << "a packed one is handed over unpacked";
    EXPECT_EQ(fs::path(shown_[0]).extension(), ".pdf");

    // A document of no archive: the pattern that found nothing.
    Select(14);
    // The name looked for is station, sequence number and 0 with any ending, in the folder of the
    // day. The first message names that pattern, the second reports that the export as a whole
    // gave up.
    M().ExportOrViewFile(true);
    EXPECT_EQ(MessageCatcher::Texts,
              (std::vector<std::string>{"File " + Archive() + "/" + Day() + "/1_14_0.* does not exist! Error 2",
                                        "Can not open output file!"}));
    EXPECT_EQ(opened_.size(), 1u);

    // Stored outside the database (PDFZIP 102): from the catalog while one
    // is set, else from the row.
    MessageCatcher::Texts.clear();
    // Row and catalog get different contents, so the text of the exported file tells which of the
    // two it was read from.
    db_->Run("UPDATE ORVIK_MAIN SET PDFZIP=102, PDFOUT='xps in the row' WHERE SEQNO=11");
    WriteFileText(Archive() + "/" + Day() + "/1_11_0.xps", "xps in the catalog");
    Select(11);
    M().ExportOrViewFile(true);
    ASSERT_EQ(opened_.size(), 2u) << ::testing::PrintToString(MessageCatcher::Texts);
    EXPECT_EQ(ReadFileText(opened_[1]), "xps in the catalog");
    // The ending is that of the file found in the catalog, not a fixed ".pdf".
    EXPECT_EQ(fs::path(opened_[1]).extension(), ".xps");
    // Same row, same storage type: clearing the catalog alone must switch the source to PDFOUT.
    M().Catalog.clear();
    M().ExportOrViewFile(true);
    ASSERT_EQ(opened_.size(), 3u) << ::testing::PrintToString(MessageCatcher::Texts);
    EXPECT_EQ(ReadFileText(opened_[2]), "xps in the row");

    M().FormClose();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Query, FilesFromTheRowDecompressedAndAnEmptyOneRefused)
{
    FileDocuments(false);
    EXPECT_EQ(M().Catalog, "");
    M().RunQuery();
    Select(11);
    M().ExportOrViewFile(true);
    Select(13);
    M().ExportOrViewFile(true);
    ASSERT_EQ(opened_.size(), 2u) << ::testing::PrintToString(MessageCatcher::Texts);
    EXPECT_EQ(ReadFileText(opened_[0]), "%PDF-1.4 eleven");
    EXPECT_EQ(ReadFileText(opened_[1]), "%PDF-1.4 thirteen");
    EXPECT_EQ(fs::path(opened_[1]).extension(), ".pdf");
    const std::string folder = fs::path(opened_[0]).parent_path();
    // The folder is listed as a whole, since a packed copy left beside the opened files would not
    // show up in opened_.
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        files.insert(e.path().string());
    EXPECT_EQ(files, (std::set<std::string>{opened_[0], opened_[1]})) << "the packed copy is gone";

    Select(14);
    M().ExportOrViewFile(true);
    EXPECT_EQ(MessageCatcher::Texts, (std::vector<std::string>{"Empty file!", "Can not open output file!"}));
    // The refused document must not leave an empty file behind: the folder still holds the two
    // from before.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

    // A catalog typed for a document whose file is in its row: the row.
    M().Catalog = scratch_ / "elsewhere";
    // Document 14 is still selected, and a typed catalog does not change that its row is empty. It
    // adds nothing to shown_, so the single entry checked below comes from document 11.
    M().ExportOrViewFile(false);
    Select(11);
    M().ExportOrViewFile(false);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(ReadFileText(shown_[0]), "%PDF-1.4 eleven");
}

// The resend writes two files with the same base name: the recipient list (.snd) and the job
// (.bx3). The list comes first, so that a job is not there before its recipients are.
TEST_F(Query, EinvoiceResendWritesTheListThenTheJobInTheMailFolder)
{
    FileDocuments(true);
    const std::string mail = scratch_ / "einv/ABC12345678/mail";
    fs::create_directories(mail);
    const std::string target = mail + "/0001000000122612171030ABC12345678.bx3";
    std::string got;
    // Stands in for the resend dialog: it notes what the model passes in, fills in the target and
    // the recipients, and returns true for "confirmed".
    M().EinvDialog = [&](const std::string& signature, const std::string& recipients, const std::string& text,
                         cEINVCHOICE& choice) {
        got = signature + "|" + recipients + "|" + text;
        choice.Target = target;
        choice.Recipients = {"a@x.gr", "c@z.gr"};
        return true;
    };
    M().RunQuery();
    Select(10);
    M().ResendEinvoice();
    // Signature and recipients come from the ".dbe" file, the text from the document itself.
    EXPECT_EQ(got, "AB12==|a@x.gr;b@y.gr|alpha invoice ten");
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"Done!"});
    EXPECT_EQ(ReadFileText(target), Q("SELECT TEXTIN FROM ORVIK_MAIN WHERE SEQNO=10"));
    // One recipient per line with CRLF, taken from the dialog's choice and not from the addresses
    // stored with the document.
    EXPECT_EQ(ReadFileText(mail + "/0001000000122612171030ABC12345678.snd"), "a@x.gr\r\nc@z.gr\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(mail), fs::directory_iterator()), 2) << "no work file left";

    // Sent again: the job and its list replaced.
    MessageCatcher::Texts.clear();
    M().ResendEinvoice();
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"Done!"});
    EXPECT_EQ(std::distance(fs::directory_iterator(mail), fs::directory_iterator()), 2);

    // A job that cannot be made leaves no recipient list behind.
    MessageCatcher::Texts.clear();
    // Both files are removed and the target name is then taken by a directory with something in
    // it, which a rename cannot replace. The list is written before the job fails, so its absence
    // afterwards shows that it was taken back.
    fs::remove(target);
    fs::remove(mail + "/0001000000122612171030ABC12345678.snd");
    fs::create_directories(target + "/taken");
    M().ResendEinvoice();
    ASSERT_EQ(MessageCatcher::Texts.size(), 1u);
    // The number of the system error is left open; only the text before it is fixed.
    EXPECT_THAT(MessageCatcher::Texts[0], HasSubstr("Failed to make file " + target + ": system error "));
    EXPECT_FALSE(fs::exists(mail + "/0001000000122612171030ABC12345678.snd"));
    fs::remove_all(target);

    // A target outside a mail folder, or not a job: refused.
    for (const std::string& bad : {scratch_ / "einv/x.bx3", mail + "/../x.bx3", mail + "/x.txt"}) {
        // The first target does not lie in a folder named mail, the second leaves it again through
        // "..", the third has the wrong ending. Each has to be turned down with the same message.
        MessageCatcher::Texts.clear();
        M().EinvDialog = [&](const std::string&, const std::string&, const std::string&, cEINVCHOICE& choice) {
            choice.Target = bad;
            return true;
        };
        M().ResendEinvoice();
        EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"Failed to make file " + bad + ": system error 123"})
            << bad;
    }
    // Cancelled: nothing.
    MessageCatcher::Texts.clear();
    // Also replaces the last dialog of the loop, whose reference to "bad" has ended with it.
    M().EinvDialog = [](const std::string&, const std::string&, const std::string&, cEINVCHOICE&) { return false; };
    M().ResendEinvoice();
    EXPECT_TRUE(MessageCatcher::Texts.empty());
}

TEST_F(Query, RemakeFilesForEveryPrintActionOfTheDefinition)
{
    FileDocuments(true);
    cREMAKEDIALOG dialog(*env_);
    ASSERT_TRUE(dialog.FormShow());
    EXPECT_THAT(dialog.StringIds, ElementsAre("Invoices"));
    // The order is that of the print actions in the settings, and "cp3" appears under its Aname.
    // The index in this list decides the position used below.
    EXPECT_THAT(dialog.Types, ElementsAre("Master", "Copy", "Third"));
    // "Master" has no server to forward to; "Copy", chosen next, shows its server together with
    // the database name.
    EXPECT_EQ(dialog.Forward, "(No data)");
    EXPECT_EQ(dialog.Printer, "Office");
    dialog.OnComboChanged(1);
    EXPECT_EQ(dialog.Forward, "\\\\RDBMS Main");
    EXPECT_EQ(dialog.DbFolder, root_ + "/rdbms/1");
    dialog.OnComboChanged(2);
    // Position() counts from 1 while the combo index counts from 0: index 2 is position 3.
    EXPECT_EQ(dialog.Position(), 3);
    EXPECT_TRUE(dialog.Ok());

    M().RunQuery();
    // The argument is an upper limit; with five rows, asking for 100 gives five keys.
    std::vector<cDOCKEY> keys = M().FirstKeys(100);
    EXPECT_EQ(keys.size(), 5u);
    // A row of station 0 is skipped without using up the limit: row 0 is taken, row 1 skipped, row
    // 2 taken, and the walk stops with Current at 3.
    M().Result.Rows[1][0] = "0";
    keys = M().FirstKeys(2);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(M().Result.Current, 3) << "left where the walk stopped";

    const std::vector<std::string> made = M().RemakeKeys(keys, dialog.Alias(), dialog.Position());
    // The name is made of station and sequence number, and the position becomes the last character
    // of the ending: position 3 gives ".tx3".
    const std::string first = Spool() + "/1/!orvik_1-" + std::to_string(keys[0].SeqNo) + ".tx3";
    ASSERT_EQ(made.size(), 2u) << ::testing::PrintToString(MessageCatcher::Texts);
    EXPECT_EQ(made[0], first);
    EXPECT_EQ(ReadFileText(first),
              Q("SELECT TEXTIN FROM ORVIK_MAIN WHERE SEQNO=" + std::to_string(keys[0].SeqNo)));

    // The same again while the first files wait: each refused, kept.
    WriteFileText(first + ".mark", "");
    // Unlike the resend, a remake does not replace a file that is already there. Every key is
    // refused with a message of its own, and the returned list stays empty.
    EXPECT_TRUE(M().RemakeKeys(keys, dialog.Alias(), dialog.Position()).empty());
    ASSERT_EQ(MessageCatcher::Texts.size(), 2u);
    EXPECT_EQ(MessageCatcher::Texts[0], "Failed to make file " + first + ": system error 80");
    EXPECT_EQ(ReadFileText(first), Q("SELECT TEXTIN FROM ORVIK_MAIN WHERE SEQNO=" + std::to_string(keys[0].SeqNo)));

    MessageCatcher::Texts.clear();
    // The alias has three print actions, so position 4 does not exist; an empty alias fails the
    // same way. Each call gives one message, not one per key.
    EXPECT_TRUE(M().RemakeKeys(keys, dialog.Alias(), 4).empty());
    EXPECT_TRUE(M().RemakeKeys(keys, "", 1).empty());
    EXPECT_EQ(MessageCatcher::Texts, (std::vector<std::string>{"No selections...", "No selections..."}));
}

TEST_F(Query, LinksPlantedUnderTheNextNamesAreNeverWrittenThrough)
{
    // A local user who may write the spool and mail folders plants links
    // under the names the remake and the resend write next; every file is
    // made by an exclusive create or a rename, so nothing reaches where
    // the links point.
    FileDocuments(true);
    const std::string victims = scratch_ / "victims";
    fs::create_directories(victims);
    // The link's target does not exist. A plain open for writing would follow the link and create
    // it, so an empty victims folder at the end is proof enough for all four links.
    const auto plant = [&](const std::string& at, const std::string& victim) {
        fs::create_symlink(victims + "/" + victim, at);
    };

    // The remake: the ".tx" file itself and the name it comes in under.
    cREMAKEDIALOG dialog(*env_);
    ASSERT_TRUE(dialog.FormShow());
    M().RunQuery();
    const std::vector<cDOCKEY> keys = M().FirstKeys(2);
    ASSERT_EQ(keys.size(), 2u);
    const std::string folder = Spool() + "/1/";
    const std::string first = "!orvik_1-" + std::to_string(keys[0].SeqNo) + ".tx1";
    const std::string second = "!orvik_1-" + std::to_string(keys[1].SeqNo) + ".tx1";
    fs::create_directories(folder);
    // The two keys cover two steps of the same write: the first link sits on the final name, the
    // second on the name the file has while it is being written.
    plant(folder + first, "remade");
    plant(folder + "." + second + ".part", "part");
    MessageCatcher::Texts.clear();
    // Both remakes must fail, one message each, with the first link left in place and no final
    // file for the second.
    EXPECT_TRUE(M().RemakeKeys(keys, dialog.Alias(), 1).empty());
    EXPECT_EQ(MessageCatcher::Texts.size(), 2u);
    // is_symlink() looks at the link itself; exists() would follow it and answer false for a
    // missing target.
    EXPECT_TRUE(fs::is_symlink(folder + first));
    EXPECT_FALSE(fs::exists(folder + second));

    // The resend: the recipient list and the job's incoming name.
    const std::string mail = scratch_ / "einv/ABC12345678/mail";
    fs::create_directories(mail);
    const std::string base = mail + "/0001000000122612171030ABC12345678";
    // Again one link on a final name, here the list's, and one on the name the job has before its
    // rename.
    plant(base + ".snd", "list");
    plant(mail + "/.0001000000122612171030ABC12345678.bx3.part", "job");
    M().EinvDialog = [&](const std::string&, const std::string&, const std::string&, cEINVCHOICE& choice) {
        choice.Target = base + ".bx3";
        choice.Recipients = {"a@x.gr"};
        return true;
    };
    Select(10);
    MessageCatcher::Texts.clear();
    M().ResendEinvoice();
    // The resend replaces what it finds, so it succeeds here where the remake refuses: the links
    // give way to regular files with the right contents.
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"Done!"});
    EXPECT_FALSE(fs::is_symlink(base + ".snd"));
    EXPECT_EQ(ReadFileText(base + ".snd"), "a@x.gr\r\n");
    EXPECT_EQ(ReadFileText(base + ".bx3"), Q("SELECT TEXTIN FROM ORVIK_MAIN WHERE SEQNO=10"));

    EXPECT_TRUE(fs::is_empty(victims)) << "something was written through a link";
}

// The windows offscreen over the same documents: the filters, a query with
// the word and a range typed into the grid, the result with the storage
// type texts, the text and info windows, the value picker and the remake
// dialog, each photographed.
TEST_F(Query, WindowsOffscreen)
{
    FileDocuments(true);
    // The form has a Model of its own, separate from the fixture's M(). The empty host gives it no
    // resend dialog, which disables the resend button.
    TQueryDbForm form(*env_, cDBTOOLHOST{});
    form.show();
    ASSERT_EQ(form.ComboBoxDb->currentText(), "Main");
    // One row for the word and one for each property name, KIND and TOTAL.
    ASSERT_EQ(form.StringGrid1->rowCount(), 3);
    EXPECT_EQ(form.StringGrid1->item(0, 0)->text(), "ANY WORD and...");
    EXPECT_EQ(form.StringGrid1->item(2, 0)->text(), "TOTAL");
    EXPECT_EQ(form.EditCatalog->text().toStdString(), Archive());
    EXPECT_TRUE(form.RadioOr->isChecked());
    // Columns 1 and 2 are Value From and Value To. The bounds are typed in reverse and must still
    // find the three documents 10, 11 and 13.
    form.StringGrid1->item(2, 1)->setText("10");
    form.StringGrid1->item(2, 2)->setText("9");
    form.StringGrid1->setCurrentCell(2, 1);
    desktop_test::SavePicture(&form, "filters");

    QTest::mouseClick(form.BitBtnOk, Qt::LeftButton);
    EXPECT_EQ(form.PageControl1->currentIndex(), 1);
    ASSERT_EQ(form.DBGrid1->rowCount(), 3);
    EXPECT_EQ(form.DBGrid1->horizontalHeaderItem(3)->text(), "PDFZIP");
    // The grid shows the storage type as a text, where the result itself holds a number.
    EXPECT_EQ(form.DBGrid1->item(0, 3)->text(), "PDF");
    EXPECT_FALSE(form.BitBtnEinv->isEnabled()) << "no resend dialog given";
    EXPECT_THAT(form.DBGrid1->toolTip().toStdString(), HasSubstr("got 3 records"));
    // The last row is the oldest document, 10, which the text and info windows below have to show.
    form.DBGrid1->setCurrentCell(2, 0);
    desktop_test::SavePicture(&form, "result");

    QTest::mouseClick(form.BitBtnTxt, Qt::LeftButton);
    ASSERT_TRUE(form.TextForm->isVisible());
    EXPECT_EQ(form.TextForm->windowTitle(), "Document Text for 1/10");
    EXPECT_EQ(form.TextForm->Memo1->toPlainText(), "alpha invoice ten");
    desktop_test::SavePicture(form.TextForm, "text");
    form.TextForm->hide();

    QTest::mouseClick(form.BitBtnInfo, Qt::LeftButton);
    ASSERT_TRUE(form.InfoForm->isVisible());
    EXPECT_EQ(form.InfoForm->GridProps->rowCount(), 2);
    // Properties are listed by name, so row 1 is TOTAL.
    EXPECT_EQ(form.InfoForm->GridProps->item(1, 1)->text(), "9");
    desktop_test::SavePicture(form.InfoForm, "info");
    form.InfoForm->PageControl1->setCurrentIndex(1);
    desktop_test::SavePicture(form.InfoForm, "words");
    // A click on another row refreshes the open info window.
    form.DBGrid1->setCurrentCell(0, 0);
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the table widget.
    QTest::mouseClick(form.DBGrid1->viewport(), Qt::LeftButton, {},
                      form.DBGrid1->visualItemRect(form.DBGrid1->item(0, 1)).center());
    EXPECT_EQ(form.InfoForm->windowTitle(), "Document Info for 1/" + form.DBGrid1->item(0, 1)->text());
    form.InfoForm->hide();

    form.PageControl1->setCurrentIndex(2);
    EXPECT_TRUE(form.MemoInfo->toPlainText().startsWith("SELECT T1.STATIONID"));
    desktop_test::SavePicture(&form, "queryinfo");

    // The value picker for TOTAL, with its stored values.
    form.SearchForm->SetProperty("TOTAL");
    // The property is set before the window is shown, so title and value list are those of TOTAL.
    form.SearchForm->show();
    EXPECT_EQ(form.SearchForm->windowTitle(), "Search criteria TOTAL");
    EXPECT_EQ(form.SearchForm->Grid->rowCount(), 5);
    form.SearchForm->EditFilter->setText("1%");
    QTest::mouseClick(form.SearchForm->BitBtnGo, Qt::LeftButton);
    // "1%" leaves 10 and 100 of the five values.
    EXPECT_EQ(form.SearchForm->Grid->rowCount(), 2);
    desktop_test::SavePicture(form.SearchForm, "search");
    form.SearchForm->hide();

    form.RemakeForm->show();
    EXPECT_EQ(form.RemakeForm->ComboStrId->currentText(), "Invoices");
    EXPECT_EQ(form.RemakeForm->ComboType->count(), 3);
    form.RemakeForm->ComboType->setCurrentIndex(1);
    EXPECT_EQ(form.RemakeForm->EditForward->text(), "\\\\RDBMS Main");
    desktop_test::SavePicture(form.RemakeForm, "remake");
    form.RemakeForm->hide();

    // "Current record" through the dialog, confirmed.
    form.DBGrid1->setCurrentCell(0, 0);
    // Queued before the action is triggered, because the dialog then waits for an answer: the
    // click is delivered by the event loop that runs while it is open.
    QTimer::singleShot(0, form.RemakeForm, [&] { form.RemakeForm->BitBtnOk->click(); });
    form.RemakeMenu->actions()[0]->trigger();
    // The ending ".tx1" stands for the first print action, although the second was chosen when the
    // dialog was last open: each showing starts again at the first.
    EXPECT_TRUE(fs::exists(Spool() + "/1/!orvik_1-" + form.DBGrid1->item(0, 1)->text().toStdString() + ".tx1"))
        << ::testing::PrintToString(MessageCatcher::Texts);

    // Closed: the result and the connection go.
    form.close();
    EXPECT_FALSE(form.Model.Connection().Connected());
    EXPECT_EQ(form.DBGrid1->rowCount(), 0);
}
