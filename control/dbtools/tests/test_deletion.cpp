// The deletion of old records on documents that the database processor
// filed, with their archives, on the MariaDB server of the test services:
// by range and by property value, one transaction per run; the archive
// ZIPs and catalog files go only after the commit; nothing without a
// chosen station; the range offered is the chosen station's; the MS SQL
// statements.
#include "control/dbtools/deletion/delrecords.h"
#include "control/dbtools/tests/filed_testutil.h"

#include "platform/db/dbrecord.h"

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Fixture for deletions on really filed documents. A test calls FileDocs first and Model after it,
// because the model reads the stations and their ranges from the tables when it is shown.
class Deletion : public FiledDocsTest {
protected:
    // Documents 20, 21 and 23 carry CUST=A and 22 carries CUST=B, so a range and a property value
    // select different sets. Station 2 repeats number 21 and the property CUST=A, so a statement
    // that forgot the station would be noticed.
    void FileDocs()
    {
        File({{20, "CUST=A\r\n", "twenty", "%PDF-1.4 20"},
              {21, "CUST=A\r\n", "twenty one", "%PDF-1.4 21"},
              {22, "CUST=B\r\n", "twenty two", "%PDF-1.4 22"},
              {23, "CUST=A\r\n", "twenty three", "%PDF-1.4 23"}},
             true);
        // The archive keeps its files in a folder for each day. The day is taken from document 20
        // and used for all four, and the check below confirms that each ZIP is found there.
        day_ = Q("SELECT DATE_FORMAT(CREDAYTIME, '%Y%m%d') FROM ORVIK_MAIN WHERE SEQNO=20");
        for (int seqno : {20, 21, 22, 23})
            ASSERT_TRUE(fs::exists(Zip(seqno))) << Zip(seqno);
        // 22's PDF was moved out of the database into the catalog.
        db_->Run("UPDATE ORVIK_MAIN SET PDFZIP=100 WHERE STATIONID=1 AND SEQNO=22");
        WriteFileText(Archive() + "/" + day_ + "/1_22_0.pdf", "%PDF-1.4 22");
        // Another station's documents with the same numbers, and beyond.
        db_->Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, PDFZIP) VALUES (2, 5, 0), (2, 21, 0), (2, 900, 0)");
        db_->Run("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (2, 21, 'CUST', 'A')");
        // Station 1's names are indexed by filing; station 2's, entered by
        // hand, are indexed by hand.
        db_->Run("INSERT INTO ORVIK_PNAME (STATIONID, PNAME) VALUES (2, 'CUST')");
    }
    // Files are named station_number_0 inside the day's folder, so document 21 of station 1 is
    // "1_21_0.zip".
    std::string Zip(int seqno) const { return Archive() + "/" + day_ + "/1_" + std::to_string(seqno) + "_0.zip"; }
    // The rows left in ORVIK_MAIN as one sorted string of station/number, such as "1/20,1/23,2/5",
    // so that one comparison shows both what went and what stayed.
    std::string Left()
    {
        return Q("SELECT GROUP_CONCAT(CONCAT(STATIONID, '/', SEQNO) ORDER BY STATIONID, SEQNO) FROM ORVIK_MAIN");
    }
    // FormShow fills the station list, the chosen station and its range, so the tables must have
    // their rows before this is called.
    std::unique_ptr<cDELRECORDS> Model(cDBTOOLHOST host = {})
    {
        auto m = std::make_unique<cDELRECORDS>(Env(), std::move(host));
        m->FormShow();
        return m;
    }
    std::string day_;
    Answers answers_;
};

} // namespace

TEST_F(Deletion, RangeOfTheChosenStationWithItsFilesAfterTheCommit)
{
    FileDocs();
    // The flag is shared with the host, so the test can let the commit succeed later without
    // building a new model. The second Ok then repeats the same run with the same input.
    auto fail = std::make_shared<bool>(true);
    auto m = Model(FailingHost(fail));
    EXPECT_THAT(m->Stations, ElementsAre("1", "2"));
    EXPECT_EQ(m->Station, "1");
    EXPECT_EQ(m->From, "20") << "the chosen station's bounds";
    EXPECT_EQ(m->To, "23");
    m->Station = "2";
    // The bounds are read again for the station just set: numbers 5, 21 and 900 give 5 and 900.
    // Further down the station goes back to 1 without this call, because the range is then entered
    // by hand.
    m->fill_other_controls();
    EXPECT_EQ(m->From, "5");
    EXPECT_EQ(m->To, "900");

    m->Station = "1";
    m->From = "21";
    m->To = "22";
    // The commit fails: rows and files stay.
    EXPECT_FALSE(m->Ok());
    EXPECT_THAT(Messages().back(), HasSubstr("Lost connection to server during commit"));
    EXPECT_EQ(Left(), "1/20,1/21,1/22,1/23,2/5,2/21,2/900");
    EXPECT_TRUE(fs::exists(Zip(21)));
    EXPECT_TRUE(fs::exists(Zip(22)));
    EXPECT_TRUE(fs::exists(Archive() + "/" + day_ + "/1_22_0.pdf"));

    *fail = false;
    Messages().clear();
    ASSERT_TRUE(m->Ok());
    EXPECT_EQ(Left(), "1/20,1/23,2/5,2/21,2/900");
    EXPECT_EQ(Count("ORVIK_PROP", "STATIONID=1 AND SEQNO IN (21, 22)"), "0");
    EXPECT_EQ(Count("ORVIK_LEX", "STATIONID=1 AND SEQNO IN (21, 22)"), "0");
    // Station 2's property belongs to number 21, which lies inside the deleted range. It survives
    // only because the statements name the station too.
    EXPECT_EQ(Count("ORVIK_PROP", "STATIONID=2"), "1");
    EXPECT_FALSE(fs::exists(Zip(21)));
    EXPECT_FALSE(fs::exists(Zip(22)));
    EXPECT_FALSE(fs::exists(Archive() + "/" + day_ + "/1_22_0.pdf")) << "the catalog file of a deleted row";
    EXPECT_TRUE(fs::exists(Zip(20)));
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0], "You are about to delete records.\r\nAre you sure?");
    // Both documents have one property each, hence 2 in ORVIK_PROP. The number of lexicon rows
    // depends on how the texts were split into words, so any number is accepted there.
    EXPECT_THAT(Messages()[1], ::testing::MatchesRegex("Deleted 2 records in ORVIK_MAIN, 2 in ORVIK_PROP, [0-9]+ in "
                                                       "ORVIK_LEX\\."));
    EXPECT_EQ(m->Status, "Delete from disk (step 4/4)");
}

TEST_F(Deletion, CatalogFilesOfEveryKindGoWithTheirRows)
{
    // Named as the table of kinds names them: the packed ones end in
    // ".gz", ZIP and CSV files have no ending.
    FileDocs();
    const struct {
        int seqno;
        int kind;
        const char* ending;
    } cases[] = {{20, 101, ".pdf.gz"}, {21, 103, ".xps.gz"}, {22, 104, ""}, {23, 108, ""}};
    for (const auto& c : cases) {
        db_->Run("UPDATE ORVIK_MAIN SET PDFZIP=" + std::to_string(c.kind) + " WHERE STATIONID=1 AND SEQNO=" +
                 std::to_string(c.seqno));
        // Document 20 with kind 101 gets "1_20_0.pdf.gz", and document 22 with kind 104 plain
        // "1_22_0". The latter is a different file from the archive's "1_22_0.zip", and both have
        // to go.
        WriteFileText(Archive() + "/" + day_ + "/1_" + std::to_string(c.seqno) + "_0" + c.ending, "its file");
    }
    auto m = Model();
    m->Station = "1";
    m->From = "20";
    m->To = "23";
    ASSERT_TRUE(m->Ok());
    EXPECT_EQ(Left(), "2/5,2/21,2/900");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seqno);
        EXPECT_FALSE(fs::exists(Archive() + "/" + day_ + "/1_" + std::to_string(c.seqno) + "_0" + c.ending));
        EXPECT_FALSE(fs::exists(Zip(c.seqno)));
    }
}

TEST_F(Deletion, ByPropertyValueAsksThenDeletesEachDocument)
{
    FileDocs();
    auto m = Model();
    // Editing the property name sets the range to -1..0, which holds no document. A name without a
    // value can then not delete the range that was shown before.
    m->EditPNameChange();
    EXPECT_EQ(m->From, "-1");
    EXPECT_EQ(m->To, "0");
    m->PName = "CUST";
    m->PValue = "A";

    // No to "Delete 3 records?": rolled back, nothing deleted.
    Answers::Queue() = {platform::IDYES, platform::IDNO};
    // The first answer is for "Are you sure?", the second for the question with the count. That
    // question can come only after the search, so a No at this point has to end a run already
    // begun.
    EXPECT_FALSE(m->Ok());
    EXPECT_EQ(Messages().back(), "Delete 3 records?");
    EXPECT_EQ(Left(), "1/20,1/21,1/22,1/23,2/5,2/21,2/900");

    Messages().clear();
    ASSERT_TRUE(m->Ok());
    EXPECT_EQ(Left(), "1/22,2/5,2/21,2/900") << "station 2's CUST=A stays";
    for (int seqno : {20, 21, 23})
        EXPECT_FALSE(fs::exists(Zip(seqno))) << seqno;
    EXPECT_TRUE(fs::exists(Zip(22)));

    // Nothing found: an empty run is committed with an empty message.
    Messages().clear();
    m->PValue = "nobody";
    EXPECT_TRUE(m->Ok());
    // With no document found the question with the count is left out, and the last message is
    // empty. The run still counts as successful.
    EXPECT_THAT(Messages(), ElementsAre("You are about to delete records.\r\nAre you sure?", ""));

    // Only the name typed: the range -1..0 of the station, nothing.
    m->PValue.clear();
    m->EditPNameChange();
    EXPECT_TRUE(m->Ok());
    // PName still holds "CUST", but without a value the run goes by the range and not by the
    // property. The message with counts for the three tables shows this.
    EXPECT_EQ(Messages().back(), "Deleted 0 records in ORVIK_MAIN, 0 in ORVIK_PROP, 0 in ORVIK_LEX.");
}

TEST_F(Deletion, NothingWithoutAChosenStationOrAYes)
{
    FileDocs();
    auto m = Model();
    // The range 0..1000 covers the documents of both stations, so a run that went ahead without a
    // station would leave its mark in the rows compared at the end.
    m->From = "0";
    m->To = "1000";
    // An empty station and one that is not a number are refused alike, with the same message.
    for (const std::string station : {"", "one"}) {
        m->Station = station;
        EXPECT_FALSE(m->Ok());
        EXPECT_EQ(Messages().back(), "No station chosen: nothing deleted.");
    }
    m->Station = "1";
    Answers::Queue() = {platform::IDNO};
    EXPECT_FALSE(m->Ok());
    EXPECT_EQ(Left(), "1/20,1/21,1/22,1/23,2/5,2/21,2/900");
}

TEST_F(Deletion, MsSqlStatementsAreTheseTextsWithEveryValueBound)
{
    ImportRegistry("REGEDIT4\n\n" + Key("ADO\\1") +
                   "\"AdoAlias\"=\"Ms\"\n\"dbType\"=\"adomssql\"\n\"AdoCoStr\"=\"Driver={FreeTDS};Server=x;\"\n" +
                   "\"PdfDbCatalog\"=" + Reg(scratch_ / "cat") + "\n");
    auto rec = std::make_shared<platform::TDbRecorder>(platform::TDbEngine::MsSql);
    // The answers steer the run: station 3 exists, the property search finds document 8, and the
    // query for ORVIK_MAIN's layout has columns but no rows. Other statements get no rows from
    // here.
    rec->respond = [](const platform::TRecordedCall& call, platform::TDbResult& result) {
        if (call.text.rfind("SELECT DISTINCT(STATIONID)", 0) == 0)
            platform::SetTextRows(result, {"STATIONID"}, {{"3"}});
        else if (call.text.rfind("SELECT * FROM ORVIK_MAIN", 0) == 0)
            platform::SetTextRows(result, {"STATIONID", "SEQNO", "CREDAYTIME"}, {});
        else if (call.text.rfind("SELECT m.SEQNO", 0) == 0)
            platform::SetTextRows(result, {"SEQNO"}, {{"8"}});
    };
    cDBTOOLHOST host;
    host.NewConnection = [rec] { return std::make_unique<platform::TADOConnection>(platform::MakeRecordingDriver(rec)); };
    auto m = Model(host);
    // A quote and a trailing backslash would change the meaning of a statement if they were put
    // into its text. They must appear only among the bound values.
    m->PName = "O'Brien";
    m->PValue = "x\\";
    ASSERT_TRUE(m->Ok());
    const std::string range = " WHERE STATIONID=:STATIONID AND SEQNO BETWEEN :SEQNO1 AND :SEQNO2";
    // The SELECT of CREDAYTIME and PDFZIP comes before the deletes, because the names of the files
    // to remove depend on these values and the rows are gone afterwards.
    EXPECT_THAT(rec->Texts(),
                ElementsAre("SELECT DISTINCT(STATIONID) FROM ORVIK_PNAME ORDER BY STATIONID",
                            "SELECT MIN(SEQNO), MAX(SEQNO) FROM ORVIK_MAIN WHERE STATIONID=:STATIONID",
                            "SELECT m.SEQNO FROM ORVIK_MAIN m  LEFT JOIN ORVIK_PROP p ON (p.STATIONID=m.STATIONID AND "
                            "p.SEQNO=m.SEQNO AND p.PNAME=:PNAME)  WHERE m.STATIONID=:STATIONID AND p.PVALUE=:PVALUE ",
                            "SELECT * FROM ORVIK_MAIN WHERE 1=0",
                            "SELECT SEQNO, CREDAYTIME, PDFZIP FROM ORVIK_MAIN" + range, "DELETE FROM ORVIK_MAIN" + range,
                            "DELETE FROM ORVIK_PROP" + range, "DELETE FROM ORVIK_LEX" + range));
    // The checks in this loop apply only to statements that were sent. The exact list above
    // guarantees that both are among them.
    for (const auto& call : rec->calls) {
        if (call.text.rfind("SELECT m.SEQNO", 0) == 0) {
            EXPECT_THAT(call.values, ElementsAre(platform::TDbValue::MakeText("O'Brien"), platform::TDbValue::MakeInteger(3),
                                                 platform::TDbValue::MakeText("x\\")));
            EXPECT_EQ(call.timeout, cDELRECORDS::kPropertyTimeout);
        }
        if (call.text == "DELETE FROM ORVIK_MAIN" + range) {
            // A document found by its property is deleted with the same range statement, with its
            // number as both bounds: 8 to 8 for station 3.
            EXPECT_THAT(call.values, ElementsAre(platform::TDbValue::MakeInteger(3), platform::TDbValue::MakeInteger(8),
                                                 platform::TDbValue::MakeInteger(8)));
        }
    }
}

TEST_F(Deletion, ADocumentThatFailsInAPropertyRunRollsTheWholeRunBack)
{
    FileDocs();
    db_->Run("CREATE TRIGGER refuse23 BEFORE DELETE ON ORVIK_LEX FOR EACH ROW BEGIN IF OLD.SEQNO=23 THEN SIGNAL "
             "SQLSTATE '45000' SET MESSAGE_TEXT='refused for 23'; END IF; END");
    // The trigger fires for each lexicon row, so it can refuse document 23 only if that document
    // has some. Without this check the test could fail for the wrong reason.
    ASSERT_NE(Count("ORVIK_LEX", "STATIONID=1 AND SEQNO=23"), "0");
    auto m = Model();
    m->PName = "CUST";
    m->PValue = "A";
    EXPECT_FALSE(m->Ok());
    EXPECT_THAT(Messages().back(), HasSubstr("refused for 23"));
    EXPECT_EQ(Left(), "1/20,1/21,1/22,1/23,2/5,2/21,2/900") << "20 and 21 came back too";
    // The files of 20 and 21 must still be there although their rows had been deleted when 23 was
    // refused. Removing files document by document would lose them here, as a rollback does not
    // bring files back.
    for (int seqno : {20, 21, 23})
        EXPECT_TRUE(fs::exists(Zip(seqno))) << seqno;
}
