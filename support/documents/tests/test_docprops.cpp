// The document properties writer on the MariaDB server of the test
// services, its MS SQL Server statements as the recording connection sees
// them, and the properties of a fiscal data line.
#include "support/documents/docprops.h"

#include "platform/db/dbrecord.h"
#include "platform/base/text.h"
#include "support/tests/db_testutil.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using platform::G;
using platform::TDbValue;

namespace {

// Runs the writer against real tables. Each test starts from the tables of properties.sql, sets
// the rules it needs with Settings and reads the outcome back with Stored, which goes through Db()
// and not through the connection under test.
class Properties : public DbWorkerTest {
protected:
    void SetUp() override
    {
        DbWorkerTest::SetUp();
        if (HasFatalFailure())
            return;
        Load("properties.sql");
        Env();
        conn_ = Db().Connect();
    }
    void TearDown() override
    {
        // Closed before the base class takes the database down.
        conn_.reset();
        DbWorkerTest::TearDown();
    }

    // Sets both rules that decide which names are written. The old set of neglected names is
    // cleared first, so a second call within one test keeps nothing of the first.
    void Settings(bool keep_branch, std::initializer_list<std::string> neglected)
    {
        Env().UpdateSettings([&](cSETTINGS& s) {
            s.KeepBranchIdProp = keep_branch;
            s.Neglected.clear();
            for (const auto& n : neglected)
                s.Neglected.insert(n);
        });
    }

    // "NAME=VALUE" lines of the document's properties, in name order.
    std::string Stored(int station, int seq)
    {
        // CONCAT with a NULL gives NULL and GROUP_CONCAT leaves such rows out, so the inner IFNULL
        // makes a NULL value visible as <null> and distinct from an empty one. The outer IFNULL
        // turns the NULL of a document without properties into an empty text.
        return Db().Scalar("SELECT IFNULL(GROUP_CONCAT(CONCAT(PNAME, '=', IFNULL(PVALUE, '<null>')) ORDER BY PNAME "
                           "SEPARATOR '|'), '') FROM ORVIK_PROP WHERE STATIONID=" +
                           std::to_string(station) + " AND SEQNO=" + std::to_string(seq));
    }

    std::unique_ptr<platform::TADOConnection> conn_;
};

} // namespace

TEST_F(Properties, StoresWhatTheRulesLetThroughAndKeepsStoredValues)
{
    // The neglected name is given here in mixed case and in the map below in small letters, so the
    // comparison has to ignore case for Greek letters too.
    Settings(true, {G("ΑΦΜ Πελάτη")});
    // Longer than the 200 characters that are stored of a name.
    const std::string long_name = std::string(230, 'N');
    // Blanks go before the value is cut to 250 characters: cutting first would leave only 248 of
    // the letters.
    const std::string long_value = "  " + std::string(300, 'v');
    cPROPERTYMAP map = {
        {" Customer", "first"},          // byte order puts it before "Customer"
        {"Customer", "second"},
        {"DOCID", "INV-1"},              // own columns of ORVIK_MAIN
        {"DOCDATE", "2024-01-02"},
        {"Source", "POS"},
        {"docid", "kept as a property"}, // only the exact name is special
        {G("αφμ πελάτη"), "094019245"},  // neglected, whatever its case
        {G("ΚΑΤΑΣΤΗΜΑ"), "12"},
        {long_name, long_value},
        {"Empty", "   "},
        {"SCANPATHNAME", "  /scan/in/0001.pdf "},
    };
    UpdateMainProperties("mysql", *conn_, 7, 1234, map);

    // Five of the eleven entries remain. " Customer" loses its blank and then has the same name as
    // "Customer", and the one met first wins. "Empty" is stored with an empty value, not left out.
    EXPECT_EQ(Stored(7, 1234), "Customer=first|docid=kept as a property|Empty=|" + std::string(200, 'N') + "=" +
                                   std::string(250, 'v') + "|" + G("ΚΑΤΑΣΤΗΜΑ") + "=12");
    // Count and name in one value: a single row, and its path without the blanks around it.
    EXPECT_EQ(Db().Scalar("SELECT CONCAT(COUNT(*), ':', MAX(FILENAME)) FROM ORVIK_SCANPATH WHERE STATIONID=7 AND "
                          "SEQNO=1234"),
              "1:/scan/in/0001.pdf");
    // The map carries no date for the scanned file, so the writer has to supply one.
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_SCANPATH WHERE SCANDATE IS NULL"), "0");

    // Again, with other values and a stored name in other letters: nothing
    // new, stored values stay, no second scanned file.
    cPROPERTYMAP again = {{"CUSTOMER", "changed"}, {"Empty", "now full"}, {"SCANPATHNAME", "/other.pdf"}};
    // Without the last argument a stored name is left alone, even when its value is empty as that
    // of "Empty" is. CUSTOMER counts as the stored Customer, so it adds no row.
    UpdateMainProperties("mysql", *conn_, 7, 1234, again);
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_PROP"), "5");
    EXPECT_EQ(Db().Scalar("SELECT PVALUE FROM ORVIK_PROP WHERE PNAME='Customer'"), "first");
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_SCANPATH"), "1");
}

TEST_F(Properties, WithUpdateStoredValuesTakeTheNewOnesAndTheOthersStay)
{
    Settings(true, {G("ΑΦΜ Πελάτη")});
    // These four names are new, so they are inserted here as they would be with updating on.
    UpdateMainProperties("mysql", *conn_, 7, 1234,
                         {{"TOTAL", "10,00"}, {"Customer", "first"}, {"SIGNED", "yes"}, {"Paid", "no"}});
    // The document printed again: its new values, a new name, a name that
    // is never written; SIGNED, which this print does not carry, stays.
    UpdateMainProperties("mysql", *conn_, 7, 1234,
                         {{"TOTAL", "12,40"}, {"CUSTOMER", " second "}, {"Paid", "no"}, {"Due", "2026-12-31"},
                          {"DOCID", "X"}, {G("αφμ πελάτη"), "094019245"}},
                         true);
    // Customer keeps its stored spelling and takes only the value, without its blanks. DOCID and
    // the neglected name stay out in this mode too: updating does not get round the rules on
    // names.
    EXPECT_EQ(Stored(7, 1234), "Customer=second|Due=2026-12-31|Paid=no|SIGNED=yes|TOTAL=12,40");
    // The four rows of the first call and Due; a second row for CUSTOMER would make six.
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_PROP"), "5");
}

TEST_F(Properties, StoreCodeOnlyWithKeepBranchIdProp)
{
    // With the switch off both names of the store code are dropped, while other properties of the
    // same map are still written.
    Settings(false, {});
    UpdateMainProperties("mysql", *conn_, 1, 1,
                         {{G("Κωδ.καταστήματος"), "3"}, {G("ΚΑΤΑΣΤΗΜΑ"), "4"}, {"Other", "x"}});
    EXPECT_EQ(Stored(1, 1), "Other=x");
    Settings(true, {});
    // Another sequence number, so the names left out by the first call play no part in this one.
    UpdateMainProperties("mysql", *conn_, 1, 2, {{G("Κωδ.καταστήματος"), "3"}});
    EXPECT_EQ(Stored(1, 2), G("Κωδ.καταστήματος") + "=3");
}

TEST_F(Properties, RefusedRowGoesThroughTheOneByOneFallbackAndNoValueIsLogged)
{
    Settings(true, {});
    // The server refuses one property of five.
    Db().Run("ALTER TABLE ORVIK_PROP ADD CONSTRAINT refuse_one CHECK (PNAME <> 'REFUSED')");
    // All five go out in one INSERT first. The refused row makes that statement fail as a whole,
    // and the writer then sends them singly, so that the other four are stored.
    const cPROPERTYMAP map = {
        {"A", "094019245"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"REFUSED", "800123456"},
    };
    UpdateMainProperties("mysql", *conn_, 7, 1234, map);
    EXPECT_EQ(Stored(7, 1234), "A=094019245|B=b|C=c|D=d");
    // The order matters: first the failure of the combined statement, then the single one, which
    // names the document as 7.1234 and the property.
    EXPECT_TRUE(LogHasInOrder({"UpdateMainProperties: Update at once error: ",
                               "UpdateMainProperties: Failed to insert into orvik_prop id=7.1234 name=REFUSED error: "}));
    // One value belongs to the refused property, the other to one that was stored. Both were in
    // the failed combined statement, so neither may come into the log with its error.
    EXPECT_THAT(DayLog(), Not(HasSubstr("800123456")));
    EXPECT_THAT(DayLog(), Not(HasSubstr("094019245")));
}

TEST_F(Properties, FailedQueryOfStoredNamesReachesTheCaller)
{
    Db().Run("DROP TABLE ORVIK_PROP");
    // Without the stored names the writer cannot tell new from old, so this error is thrown on and
    // not just logged like that of a single insert.
    EXPECT_THROW(UpdateMainProperties("mysql", *conn_, 1, 1, {{"A", "a"}}), platform::EDatabaseError);
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_SCANPATH"), "0");
}

// ------------------------------------------------------------ MS SQL Server, as text

namespace {

// A connection without a server: it writes down each statement and answers from the fields below,
// which a test sets before it calls the writer. The answering function holds this object's
// address, so the object must stay where it was made.
struct MsSql {
    MsSql()
    {
        // Answers go by the beginning of the statement: the stored names, then the count of
        // scanned files. Other statements succeed with the result untouched, unless they contain
        // the text in refuse. That text is checked for being empty because an empty string is
        // found in every statement.
        rec->respond = [this](const platform::TRecordedCall& call, platform::TDbResult& result) {
            if (call.text.rfind("SELECT PNAME", 0) == 0)
                platform::SetTextRows(result, {"PNAME"}, stored);
            else if (call.text.rfind("SELECT COUNT(*)", 0) == 0)
                platform::SetTextRows(result, {""}, {{scan_rows}});
            else if (call.text.find(refuse) != std::string::npos && !refuse.empty())
                throw platform::EDatabaseError("refused", sqlstate);
        };
        conn.Open();
        // Drops whatever opening the connection recorded, so that index 0 is the first statement
        // of the writer.
        rec->calls.clear();
    }
    // Declared before conn, which is built from it: members are initialised in the order of their
    // declaration.
    std::shared_ptr<platform::TDbRecorder> rec = std::make_shared<platform::TDbRecorder>();
    platform::TADOConnection conn{platform::MakeRecordingDriver(rec)};
    // One inner vector per row, each with the single column PNAME.
    std::vector<std::vector<std::string>> stored;
    std::string scan_rows = "0";
    std::string refuse;
    // Goes with the error thrown for a refused statement. Left empty it is an ordinary failure;
    // "40001" marks a deadlock.
    std::string sqlstate;
};

// Compared as whole texts, so every blank counts, the double ones in the batch below too.
const char* const kNames = "SELECT PNAME FROM ORVIK_PROP WHERE STATIONID=7 AND SEQNO=1234";
const char* const kBatch = "DECLARE @PNAME NVARCHAR(200) = :PNAME  IF NOT EXISTS (SELECT * FROM ORVIK_PNAME  WHERE "
                           "STATIONID=7 AND PNAME=@PNAME)  BEGIN   INSERT INTO ORVIK_PNAME (STATIONID, PNAME)   "
                           "VALUES (7, @PNAME)  END ";

} // namespace

TEST(PropertiesMsSql, NewPropertiesInOneInsertAndEveryNameIntoOrvikPname)
{
    MsSql ms;
    // Blanks around a stored name do not make it another name: Known gets no place in the INSERT
    // below.
    ms.stored = {{" Known "}};
    UpdateMainProperties("adomssql", ms.conn, 7, 1234,
                         {{"Known", "v0"}, {"Name1", "v1"}, {"Name2", "v2"}, {"SCANPATHNAME", " /s/a.pdf "}});
    // The scanned file is dealt with between the query and the insert of properties, and the
    // batches come last. Known has a batch as well, although its property was stored before: once
    // something new is written, all names of the map go into ORVIK_PNAME.
    EXPECT_THAT(ms.rec->Texts(),
                ElementsAre(kNames, "SELECT COUNT(*) FROM ORVIK_SCANPATH WHERE STATIONID=7 AND SEQNO=1234",
                            "INSERT INTO ORVIK_SCANPATH (STATIONID, SEQNO, FILENAME, SCANDATE) VALUES(:STATIONID, "
                            ":SEQNO, :FILENAME, :SCANDATE)",
                            "INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (7, 1234, :PNAME1, "
                            ":PVALUE1), (7, 1234, :PNAME2, :PVALUE2)",
                            kBatch, kBatch, kBatch));
    const auto& calls = ms.rec->calls;
    // Stops here on another count, since the lines below reach up to index 6.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].timeout, 600);
    // Values stand in the order of the markers, so index 2 is FILENAME, without its blanks, and
    // index 3 is SCANDATE.
    EXPECT_EQ(calls[2].values.at(2), TDbValue::MakeText("/s/a.pdf"));
    EXPECT_EQ(calls[2].values.at(3).kind, TDbValue::DateTime);
    EXPECT_EQ(calls[3].timeout, 600);
    // Each named marker becomes a question mark, and the values follow in the same order: name,
    // value, name, value.
    EXPECT_EQ(calls[3].sent, "INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (7, 1234, ?, ?), (7, "
                             "1234, ?, ?)");
    EXPECT_EQ(calls[3].values, (std::vector<TDbValue>{TDbValue::MakeText("Name1"), TDbValue::MakeText("v1"),
                                                      TDbValue::MakeText("Name2"), TDbValue::MakeText("v2")}));
    // The batch goes to the server as one text with one marker.
    EXPECT_EQ(calls[4].sent, "DECLARE @PNAME NVARCHAR(200) = ?  IF NOT EXISTS (SELECT * FROM ORVIK_PNAME  WHERE "
                             "STATIONID=7 AND PNAME=@PNAME)  BEGIN   INSERT INTO ORVIK_PNAME (STATIONID, PNAME)   "
                             "VALUES (7, @PNAME)  END ");
    EXPECT_EQ(calls[4].values, std::vector<TDbValue>{TDbValue::MakeText("Known")});
    EXPECT_EQ(calls[5].values, std::vector<TDbValue>{TDbValue::MakeText("Name1")});
    EXPECT_EQ(calls[6].values, std::vector<TDbValue>{TDbValue::MakeText("Name2")});
}

TEST(PropertiesMsSql, FailedCombinedInsertFallsBackOneByOne)
{
    MsSql ms;
    // Fits the combined statement alone: the single one has no blank between VALUES and the
    // bracket, and no number after :PNAME.
    ms.refuse = "VALUES (7, 1234, :PNAME1";
    UpdateMainProperties("adomssql", ms.conn, 7, 1234, {{"A", "1"}, {"B", "2"}});
    const std::string one = "INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE)  VALUES(7, 1234, :PNAME, :PVALUE)";
    // The batches still follow after the fallback, one for each name.
    EXPECT_THAT(ms.rec->Texts(), ElementsAre(kNames,
                                             "INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (7, "
                                             "1234, :PNAME1, :PVALUE1), (7, 1234, :PNAME2, :PVALUE2)",
                                             one, one, kBatch, kBatch));
    // Index 0 is the query, 1 the refused insert, 2 the single insert of A and 3 that of B.
    EXPECT_EQ(ms.rec->calls[3].values,
              (std::vector<TDbValue>{TDbValue::MakeText("B"), TDbValue::MakeText("2")}));
}

TEST(PropertiesMsSql, DeadlockReachesTheCallerForItsTransactionIsGone)
{
    // The server chose the transaction as a deadlock's victim: nothing of
    // it is left, so there is no statement to fall back on.
    MsSql ms;
    // Even one property goes out in the combined form first, with :PNAME1, so this text fits here
    // too.
    ms.refuse = "VALUES (7, 1234, :PNAME1";
    ms.sqlstate = "40001";
    EXPECT_THROW(UpdateMainProperties("adomssql", ms.conn, 7, 1234, {{"A", "1"}}), platform::EDatabaseError);
    // The query and the refused insert. An ordinary error would have been followed by the single
    // insert and the batch.
    EXPECT_EQ(ms.rec->Texts().size(), 2u) << "no statement after the deadlock";
}

TEST(PropertiesMsSql, NothingNewSendsOnlyTheQueryAndOtherEnginesNoBatch)
{
    MsSql ms;
    // Both names differ from those in the map only by case, so nothing is new. Then no batch is
    // sent either.
    ms.stored = {{"a"}, {"B"}};
    UpdateMainProperties("adomssql", ms.conn, 7, 1234, {{"A", "1"}, {"b", "2"}});
    EXPECT_THAT(ms.rec->Texts(), ElementsAre(kNames));

    // "adomssql" in capitals is the other engine: no ORVIK_PNAME.
    MsSql other;
    // The engine's name is compared exactly as written. The properties are inserted as before, and
    // only the batches are missing.
    UpdateMainProperties("ADOMSSQL", other.conn, 7, 1234, {{"A", "1"}});
    ASSERT_EQ(other.rec->Texts().size(), 2u);
    EXPECT_EQ(other.rec->Texts()[1], "INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (7, 1234, "
                                     ":PNAME1, :PVALUE1)");
}

TEST(PropertiesMsSql, ScannedFileRecordedOnlyOnce)
{
    MsSql ms;
    // One row is already there, so the count is the only statement and no insert follows. The
    // count is asked for even though the path is empty.
    ms.scan_rows = "1";
    UpdatePathname(ms.conn, 7, 1234, "");
    EXPECT_THAT(ms.rec->Texts(), ElementsAre("SELECT COUNT(*) FROM ORVIK_SCANPATH WHERE STATIONID=7 AND SEQNO=1234"));
}

// ------------------------------------------------------------ fiscal line

TEST(FiscalLine, FieldsBecomeTheirPropertiesAndReplaceOldOnes)
{
    // Names are kept in UTF-8 here and turned into 1253 by G when the map is asked.
    struct Case {
        std::string line;
        std::vector<std::pair<std::string, std::string>> expect; // name (UTF-8) -> value
        bool card;
    };
    // Each field holds its own position, f0 to f24, so a wrong value shows at once which field it
    // was taken from. Positions 2, 5 to 7 and those after 21 give no property.
    std::string full;
    for (int i = 0; i < 25; ++i)
        full += (i ? ";" : "") + std::string("f") + std::to_string(i);
    const Case cases[] = {
        {full,
         {{"ΑΦΜ Εκδότη", "f0"}, {"ΑΦΜ Παραλήπτη", "f1"}, {"Αριθμός Κάρτας Αποδείξεων Πελάτη", "f3"},
          {"Ημερομηνία και Ώρα", "f4"}, {"Είδος Παρ/κού (ΠΟΛ)", "f8"}, {"Σειρά Παραστατικού", "f9"},
          {"Αριθμός Παραστατικού", "f10"}, {"Καθαρό Ποσό Α", "f11"}, {"Καθαρό Ποσό Ε", "f15"}, {"ΦΠΑ Α", "f16"},
          {"ΦΠΑ Δ", "f19"}, {"Γενικό Σύνολο Παρ/κού", "f20"}, {"Κωδικός νομίσματος", "f21"}},
         true},
        // Five fields, no card number: the rest are empty values.
        {"094019245;800123456;;;20240131 1015 ",
         {{"ΑΦΜ Εκδότη", "094019245"}, {"ΑΦΜ Παραλήπτη", "800123456"}, {"Ημερομηνία και Ώρα", "20240131 1015 "},
          {"Σειρά Παραστατικού", ""}, {"Γενικό Σύνολο Παρ/κού", ""}, {"Κωδικός νομίσματος", ""}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        platform::TMemoryStream stream;
        stream.Write(c.line.data(), static_cast<std::int64_t>(c.line.size()));
        // The issuer's number is there before the call and must be overwritten; Other has no field
        // in the line and must stay.
        cPROPERTYMAP map = {{G("ΑΦΜ Εκδότη"), "old"}, {"Other", "stays"}};
        FiscalLineToProperties(stream, map);
        for (const auto& [name, value] : c.expect)
            EXPECT_EQ(map[G(name)], value) << name;
        // Asked with count, since the index operator would add the missing name itself and spoil
        // the size checked below. An empty card number leaves the property out, while other empty
        // fields become empty values.
        EXPECT_EQ(map.count(G("Αριθμός Κάρτας Αποδείξεων Πελάτη")), c.card ? 1u : 0u);
        EXPECT_EQ(map["Other"], "stays");
        // Positions 0, 1, 3, 4 and 8 to 21 make 18 properties, 17 without the card number; the one
        // added is Other.
        EXPECT_EQ(map.size(), (c.card ? 18u : 17u) + 1u);
    }
}
