// The clean-up tools on documents that the database processor filed on the
// MariaDB server of the test services: the property and word-index rows of
// documents that are gone, and the property rows of neglected names (a name
// with a quote, one ending in a backslash) in batches, per station; what
// they refuse before any statement runs; their MS SQL statements.
#include "control/dbtools/cleanup/cleanorphans.h"
#include "control/dbtools/cleanup/neglected.h"
#include "control/dbtools/tests/filed_testutil.h"

#include "platform/db/dbrecord.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class Cleanup : public FiledDocsTest {
protected:
    // Files three documents for station 1 with no file attached. They give eight property rows (4,
    // 2 and 2) and nine word-index rows, three words per document; the counts in the tests rest on
    // these numbers.
    void FileThree()
    {
        File({{1, "TOTAL=1\r\nO'Brien=a\r\nPATH\\=b\r\nKEEP=k\r\n", "first invoice Athens", ""},
              {2, "TOTAL=2\r\nO'Brien=c\r\n", "second invoice Patras", ""},
              {3, "TOTAL=3\r\nKEEP=k\r\n", "third invoice Volos", ""}},
             false);
    }
    // Lists a station's rows as one sorted string such as 1:KEEP|3:TOTAL, so that a single
    // comparison shows both lost and surviving rows. GROUP_CONCAT gives NULL when no row matches,
    // which IFNULL turns into an empty string.
    std::string Names(int station, const std::string& table = "ORVIK_PROP")
    {
        return Q("SELECT IFNULL(GROUP_CONCAT(CONCAT(SEQNO, ':', PNAME) ORDER BY SEQNO, PNAME SEPARATOR '|'), '') FROM " +
                 table + " WHERE STATIONID=" + std::to_string(station));
    }
    // Drops the time of day, which differs between runs, so the log can be compared as fixed text.
    // Each line must have at least nine characters, else substr throws.
    std::vector<std::string> LogTexts(const cNEGLECTED& n)
    {
        std::vector<std::string> texts;
        for (const std::string& line : n.Log)
            texts.push_back(line.substr(9)); // past "hh:mm:ss "
        return texts;
    }
};

} // namespace

TEST_F(Cleanup, OrphansOfGoneDocumentsAreDeletedAndNothingElse)
{
    FileThree();
    ASSERT_EQ(Count("ORVIK_LEX", "SEQNO=2"), "3");
    // Only the main row goes; the property and index rows of document 2 remain and become the
    // orphans.
    db_->Run("DELETE FROM ORVIK_MAIN WHERE SEQNO=2");
    // A document of another station with the same number stays whole.
    db_->Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, PDFZIP) VALUES (5, 2, 0)");
    // Matching by SEQNO alone would go wrong here: 5/2 has its main row while 1/2 does not, so the
    // join must use both key columns.
    db_->Run("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (5, 2, 'TOTAL', '9')");

    cCLEANORPHANS m(Env(), cDBTOOLHOST{});
    std::vector<std::string> status;
    m.StatusChanged = [&](const std::string& s) { status.push_back(s); };
    m.FillDatabaseList();
    ASSERT_THAT(m.Aliases, ElementsAre("Main"));
    m.Do();
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    // One orphaned document is found in each of the two tables, hence the same progress text
    // twice, although five rows are deleted in all.
    EXPECT_THAT(status, ElementsAre("Processing...", "Processing record 1 of 1", "Processing record 1 of 1", "Finished"));
    EXPECT_EQ(Names(1), "1:KEEP|1:O'Brien|1:PATH\\|1:TOTAL|3:KEEP|3:TOTAL");
    EXPECT_EQ(Names(5), "2:TOTAL");
    EXPECT_EQ(Count("ORVIK_LEX", "SEQNO=2"), "0");
    EXPECT_EQ(Count("ORVIK_LEX", "SEQNO IN (1, 3)"), "6");

    // Every row has its document now: nothing more goes.
    m.Do();
    EXPECT_THAT(m.Deleted, ElementsAre(std::pair<std::string, int>("ORVIK_PROP", 0),
                                       std::pair<std::string, int>("ORVIK_LEX", 0)));
    EXPECT_EQ(Count("ORVIK_PROP"), "7");
}

TEST_F(Cleanup, OrphansToolSaysWhatIsMissing)
{
    ImportRegistry("REGEDIT4\n\n" + Key("ADO\\1") + "\"AdoAlias\"=\"NoString\"\n\"AdoCoStr\"=\"\"\n");
    cCLEANORPHANS m(Env(), cDBTOOLHOST{});
    m.FillDatabaseList();
    m.Do();
    EXPECT_THAT(Messages(), ElementsAre("Connection string not defined!"));
    m.Aliases = {"Elsewhere"};
    m.Do();
    EXPECT_EQ(Messages().back(), "Did not find an entry for Elsewhere");
}

TEST_F(Cleanup, NeglectedNamesAreDeletedInBatchesForTheChosenStationOnly)
{
    FileThree();
    // Rows of another station with the same names, and the second table.
    db_->Run("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (2, 1, 'O''Brien', 'x'), "
             "(2, 1, 'PATH\\\\', 'y')");
    // seq_1_to_2500 is a table of MariaDB's sequence engine. 2500 rows with a batch of 1000 take
    // three statements: 1000, 1000 and 500.
    db_->Run("INSERT INTO ORVIK_SRC_PROP (STATIONID, SEQNO, PNAME, PVALUE) SELECT 1, seq, 'TOTAL', 'x' FROM "
             "seq_1_to_2500");
    db_->Run("INSERT INTO ORVIK_SRC_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (1, 1, 'KEEP', 'k')");
    ASSERT_EQ(Names(1), "1:KEEP|1:O'Brien|1:PATH\\|1:TOTAL|2:O'Brien|2:TOTAL|3:KEEP|3:TOTAL");

    cNEGLECTED n(Env(), cDBTOOLHOST{});
    // The list tests its own cleaning: the blanks around O'Brien are trimmed, the empty entry is
    // dropped, and a name without rows does no harm.
    n.NeglectedNames = [] { return std::vector<std::string>{" O'Brien ", "PATH\\", "TOTAL", "", "ABSENT"}; };
    int pumped = 0;
    n.Pump = [&] { ++pumped; };
    n.FormShow();
    EXPECT_EQ(n.Station, "") << "no station chosen at opening";
    n.Station = "1";
    n.Batch = "1000";
    n.Ok();
    EXPECT_THAT(LogTexts(n), ElementsAre("ORVIK_PROP: deleted 6 rows for combined, total 6",
                                         "ORVIK_SRC_PROP: deleted 1000 rows for combined, total 1006",
                                         "ORVIK_SRC_PROP: deleted 1000 rows for combined, total 2006",
                                         "ORVIK_SRC_PROP: deleted 500 rows for combined, total 2506", "End of job"));
    EXPECT_EQ(pumped, 4) << "the window's messages before every statement";
    EXPECT_EQ(Names(1), "1:KEEP|3:KEEP");
    EXPECT_EQ(Names(1, "ORVIK_SRC_PROP"), "1:KEEP");
    EXPECT_EQ(Names(2), "1:O'Brien|1:PATH\\");
    EXPECT_FALSE(n.Running());
}

TEST_F(Cleanup, NeglectedJobRefusesBeforeAnyStatement)
{
    ImportRegistry("REGEDIT4\n\n" + Key("ADO\\1") + "\"AdoAlias\"=\"Main\"\n\"dbType\"=\"mysql\"\n\"AdoCoStr\"=" +
                   Reg(db_->AdoMySql()) + "\n");
    struct Case {
        std::string station, batch;
        std::vector<std::string> names;
        std::string logged;   // empty: none
        std::string message;  // empty: none
    } cases[] = {
        {"1", "999", {"TOTAL"}, "", "Nrec < 1000"},
        {"1", "many", {"TOTAL"}, "", "Nrec < 1000"},
        {"", "20000", {"TOTAL"}, "No station chosen: nothing deleted", ""},
        {"x1", "20000", {"TOTAL"}, "No station chosen: nothing deleted", ""},
        {"1", "20000", {}, "The list of neglected names is empty: nothing deleted", ""},
        {"1", "20000", {" ", ""}, "The list of neglected names is empty: nothing deleted", ""},
    };
    // A batch that is too small or not a number is answered with a message box; a missing station
    // or an empty name list goes to the log instead.
    for (const Case& c : cases) {
        // The recorder stands in for the server and keeps the text of each statement, so a refusal
        // can be shown by a count that does not change.
        auto rec = std::make_shared<platform::TDbRecorder>(platform::TDbEngine::MySql);
        cDBTOOLHOST host;
        host.NewConnection = [rec] { return std::make_unique<platform::TADOConnection>(platform::MakeRecordingDriver(rec)); };
        cNEGLECTED n(Env(), host);
        n.NeglectedNames = [&] { return c.names; };
        n.FormShow();
        // FormShow may send statements of its own, so the count is taken after it and just before
        // Ok.
        const std::size_t before = rec->Texts().size();
        // The recorded messages are static and would carry over from the case before.
        Messages().clear();
        n.Station = c.station;
        n.Batch = c.batch;
        n.Ok();
        EXPECT_EQ(rec->Texts().size(), before) << c.station << "/" << c.batch << ": no statement";
        EXPECT_EQ(LogTexts(n), c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
        EXPECT_EQ(Messages(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

TEST_F(Cleanup, NeglectedJobStopsAtAFailedStatementWithItsErrorAndText)
{
    FileThree();
    // With the second table gone, the first statement succeeds and the second fails, which shows
    // that rows already deleted are still reported.
    db_->Run("DROP TABLE ORVIK_SRC_PROP");
    cNEGLECTED n(Env(), cDBTOOLHOST{});
    n.NeglectedNames = [] { return std::vector<std::string>{"TOTAL"}; };
    n.FormShow();
    n.Station = "1";
    n.Ok();
    const std::vector<std::string> log = LogTexts(n);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "ORVIK_PROP: deleted 3 rows for combined, total 3");
    EXPECT_THAT(log[1], HasSubstr("doesn't exist"));
    // The logged text shows placeholders instead of values; 20000 is the batch in force when the
    // test sets none.
    EXPECT_EQ(log[2], "DELETE FROM ORVIK_SRC_PROP WHERE STATIONID=:STATIONID AND PNAME IN (:PNAME1) LIMIT 20000");
    EXPECT_EQ(log[3], "Stop");

    // A close asked for while the job runs is a stop request; the window
    // goes at the next tick once the job has ended.
    n.Pump = [&] { EXPECT_FALSE(n.CloseQuery()); };
    // ORVIK_SRC_PROP is still missing, so a run that reached it would log the error again. The
    // stop request made in Pump ends the job before that, and the log holds only this run's line.
    n.Ok();
    EXPECT_THAT(LogTexts(n), ElementsAre("End of job"));
    EXPECT_TRUE(n.TimerTick());
}

TEST_F(Cleanup, LogKeepsTheLastTwoHundredLines)
{
    cNEGLECTED n(Env(), cDBTOOLHOST{});
    for (int i = 0; i < 230; ++i)
        n.AddLogLine("line " + std::to_string(i));
    ASSERT_EQ(n.Log.size(), 200u);
    EXPECT_EQ(LogTexts(n).front(), "line 30");
    EXPECT_EQ(LogTexts(n).back(), "line 229");
}

TEST_F(Cleanup, MsSqlStatementsAreTheseTextsWithEveryValueBound)
{
    ImportRegistry("REGEDIT4\n\n" + Key("ADO\\1") +
                   "\"AdoAlias\"=\"Ms\"\n\"dbType\"=\"adomssql\"\n\"AdoCoStr\"=\"Driver={FreeTDS};Server=x;\"\n");
    auto rec = std::make_shared<platform::TDbRecorder>(platform::TDbEngine::MsSql);
    // Answers by the start of the statement: one orphan, 1/7, for each table, one station, and
    // three rows per delete. Three is below the batch of 20000, so each table takes a single
    // DELETE.
    rec->respond = [](const platform::TRecordedCall& call, platform::TDbResult& result) {
        if (call.text.rfind("SELECT DISTINCT T1.", 0) == 0)
            platform::SetTextRows(result, {"STATIONID", "SEQNO"}, {{"1", "7"}});
        else if (call.text.rfind("SELECT DISTINCT(STATIONID)", 0) == 0)
            platform::SetTextRows(result, {"STATIONID"}, {{"1"}});
        else if (call.text.rfind("DELETE TOP", 0) == 0)
            result.rows_affected = 3;
    };
    cDBTOOLHOST host;
    host.NewConnection = [rec] { return std::make_unique<platform::TADOConnection>(platform::MakeRecordingDriver(rec)); };

    cCLEANORPHANS orphans(Env(), host);
    orphans.FillDatabaseList();
    orphans.Do();
    const char* const orphan_list = " T1  LEFT JOIN ORVIK_MAIN T2 ON (T2.STATIONID=T1.STATIONID AND "
                                    "T2.SEQNO=T1.SEQNO)  WHERE T2.STATIONID IS NULL";
    EXPECT_THAT(rec->Texts(),
                ElementsAre(std::string("SELECT DISTINCT T1.STATIONID, T1.SEQNO FROM ORVIK_PROP") + orphan_list,
                            "DELETE FROM ORVIK_PROP WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO",
                            std::string("SELECT DISTINCT T1.STATIONID, T1.SEQNO FROM ORVIK_LEX") + orphan_list,
                            "DELETE FROM ORVIK_LEX WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO"));

    rec->calls.clear();
    cNEGLECTED n(Env(), host);
    n.NeglectedNames = [] { return std::vector<std::string>{"O'Brien", "PATH\\"}; };
    n.FormShow();
    n.ComboBoxDbChange(0);
    EXPECT_EQ(n.Station, "1") << "the first station when the database is chosen";
    n.Ok();
    const std::string in = " WHERE STATIONID=:STATIONID AND PNAME IN (:PNAME1, :PNAME2)";
    std::vector<const platform::TRecordedCall*> deletes;
    for (const auto& call : rec->calls)
        if (call.kind == platform::TRecordedCall::Execute && call.text.rfind("DELETE", 0) == 0)
            deletes.push_back(&call);
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0]->text, "DELETE TOP(20000) FROM ORVIK_PROP" + in);
    EXPECT_EQ(deletes[1]->text, "DELETE TOP(20000) FROM ORVIK_SRC_PROP" + in);
    EXPECT_EQ(deletes[0]->timeout, cNEGLECTED::kCommandTimeout);
    // Values are bound in placeholder order, the station as an integer and then the names. The
    // quote and the backslash arrive unescaped because they are not part of the statement text.
    ASSERT_EQ(deletes[0]->values.size(), 3u);
    EXPECT_EQ(deletes[0]->values[0], platform::TDbValue::MakeInteger(1));
    EXPECT_EQ(deletes[0]->values[1], platform::TDbValue::MakeText("O'Brien"));
    EXPECT_EQ(deletes[0]->values[2], platform::TDbValue::MakeText("PATH\\"));
}
