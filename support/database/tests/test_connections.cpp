// The connection list of a thread and the schema upkeep that runs when a
// connection opens: against the MariaDB server of the test services, and,
// for MS SQL Server, as the statements sent.
#include "support/database/connections.h"

#include "platform/db/dbrecord.h"
#include "platform/base/text.h"
#include "support/tests/db_testutil.h"

#include <gmock/gmock.h>

#include <map>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Exercises cCONNECTIONS and the upkeep routines in two ways: against a real MariaDB database,
// where the resulting columns and the day log are inspected, and through a recording driver, where
// the list of statements sent is the evidence. The real-server tests share one order: store a
// source under its ADO number, call Env(), then make a list and reset or ready the entry. Source
// writes number 1 and falls back to the test database, while the second fixture's Define takes
// number and text as given. Columns and FirstColumn look at the schema through Db(), apart from
// the connection being tested.
class Connections : public DbWorkerTest {
protected:
    // Source 1 on the test database, as users store a MySQL connection.
    void Source(const std::string& db_type = "mysql", const std::string& connect = "")
    {
        PutSettings("ADO\\1", [&](platform::TRegistry& r) {
            r.WriteString("AdoAlias", "Main");
            r.WriteString("dbType", db_type);
            r.WriteString("AdoCoStr", connect.empty() ? Db().AdoMySql() : connect);
        });
    }

    // Column name -> "type|default" of a table, as the server shows it.
    std::map<std::string, std::string> Columns(const std::string& table)
    {
        // The text NULL marks a column without a default. A column the table does not have reads
        // as an empty text when looked up with [], and so fails the comparison.
        std::map<std::string, std::string> columns;
        platform::TADOQuery q(&Db().Admin());
        q.SetSQL("SHOW FIELDS FROM " + table);
        q.Open();
        for (; !q.Eof(); q.Next())
            columns[q.FieldByName("Field").AsString()] =
                q.FieldByName("Type").AsString() + "|" +
                (q.FieldByName("Default").IsNull() ? "NULL" : q.FieldByName("Default").AsString());
        return columns;
    }
    std::string FirstColumn(const std::string& table)
    {
        return Db().Scalar("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA='" + Db().Name() +
                           "' AND TABLE_NAME='" + table + "' ORDER BY ORDINAL_POSITION LIMIT 1");
    }
};

} // namespace

TEST_F(Connections, OlderMySqlLayoutIsBroughtUpToDateOnConnect)
{
    Load("older_layout.sql");
    Source();
    Env();
    cCONNECTIONS list;
    ASSERT_TRUE(list.ADO_Reset1(1));
    ASSERT_NE(list.Find(1), nullptr);
    EXPECT_TRUE(list.Find(1)->Connected());
    EXPECT_THAT(DayLog(), HasSubstr("Connection reinitialized for Main"));
    EXPECT_THAT(DayLog(), Not(HasSubstr("Error on CheckFilesMy()")));

    // Kept as a snapshot: after the second connect the whole map has to be equal, so a column
    // added twice or changed again would show.
    auto main = Columns("ORVIK_MAIN");
    EXPECT_EQ(main["SRC"], "varchar(20)|NULL");
    // What filing writes and the cache reads, missing from the table
    // maker's layout.
    EXPECT_EQ(main["CREDAYTIME"], "datetime|NULL");
    EXPECT_EQ(main["DOCDATE"], "datetime|NULL");
    EXPECT_EQ(main["BRANCHID"], "int(11)|NULL");
    EXPECT_EQ(main["IMGSIZE"], "int(11)|NULL");
    EXPECT_EQ(main["SUBSEQ"], "int(11)|0");
    auto prop = Columns("ORVIK_PROP");
    EXPECT_EQ(FirstColumn("ORVIK_PROP"), "PRID");
    EXPECT_EQ(prop["SUBSEQ"], "int(11)|0");
    EXPECT_EQ(Columns("ORVIK_LEX")["SUBSEQ"], "int(11)|0");
    // The rows stay, numbered.
    EXPECT_EQ(Db().Scalar("SELECT COUNT(DISTINCT PRID) FROM ORVIK_PROP"), "2");

    // Up to date: a second connect changes nothing and logs no error.
    ASSERT_TRUE(list.ADO_Reset1(1));
    EXPECT_EQ(Columns("ORVIK_MAIN"), main);
    EXPECT_EQ(Columns("ORVIK_PROP"), prop);
    EXPECT_THAT(DayLog(), Not(HasSubstr("Error on CheckFilesMy()")));
}

TEST_F(Connections, KeylessPropertyTableStopsTheUpkeepBeforeTheDefaults)
{
    Load("keyless_prop.sql");
    Source();
    Env();
    cCONNECTIONS list;
    EXPECT_TRUE(list.ADO_Reset1(1)) << "upkeep failures never fail the connection";
    EXPECT_THAT(DayLog(), HasSubstr("Error on CheckFilesMy() "));
    EXPECT_EQ(Columns("ORVIK_PROP").count("PRID"), 0u);
    // The default is still NULL where the test above ends with 0: the error at the property table
    // ended the upkeep before this later step.
    EXPECT_EQ(Columns("ORVIK_LEX")["SUBSEQ"], "int(11)|NULL");
}

TEST_F(Connections, EmptyDatabaseIsUsedAsItIs)
{
    Source();
    Env();
    cCONNECTIONS list;
    EXPECT_TRUE(list.ADO_Reset1(1));
    // With no tables there is nothing to alter: the failing statement is logged, the connection
    // still counts as open and no table is made.
    EXPECT_THAT(DayLog(), HasSubstr("Error on CheckFilesMy() "));
    EXPECT_TRUE(Db().Admin().GetTableNames().empty());
}

TEST_F(Connections, NumberWithoutSourceLeavesAnUnopenedEntryThatIsReplacedNextTime)
{
    Source();
    Env();
    cCONNECTIONS list;
    EXPECT_FALSE(list.ADO_Reset1(7));
    platform::TADOConnection* first = list.Find(7);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->Connected());
    EXPECT_FALSE(list.ADO_Reset1(7));
    ASSERT_NE(list.Find(7), nullptr);
    // Two resets of the same number leave one entry, as the second replaces the first; the pointer
    // in first is not used after that.
    EXPECT_EQ(list.Map.size(), 1u);
    EXPECT_EQ(list.Ready(7), nullptr);

    list.CloseAll();
    EXPECT_TRUE(list.Map.empty());
    // Closing an empty list has to be harmless, since the destructor calls CloseAll once more.
    list.CloseAll();
}

TEST_F(Connections, RefusedConnectionIsLoggedWithoutItsPassword)
{
    // A port where nothing listens, with the test's real password.
    const std::string connect = "Driver={MariaDB Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=" +
                                Db().Password() + ";";
    Source("mysql", connect);
    Env();
    cCONNECTIONS list;
    EXPECT_FALSE(list.ADO_Reset1(1));
    EXPECT_THAT(DayLog(), HasSubstr("Connection failed for Main error: "));
    EXPECT_THAT(DayLog(), Not(HasSubstr(Db().Password())));
    EXPECT_NE(list.Find(1), nullptr);
    EXPECT_EQ(list.Ready(1), nullptr);
}

TEST_F(Connections, ReadyReplacesAConnectionThatNoLongerAnswers)
{
    Source();
    Env();
    cCONNECTIONS list;
    platform::TADOConnection* first = list.Ready(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list.Ready(1), first) << "a working connection is handed out as it is";

    // The server ends the session (as a restart would).
    const std::string id = [&] {
        // Asked through the connection itself, so the number is that of the session to be ended.
        // The query is gone when the lambda returns, before the connection it refers to is
        // replaced.
        platform::TADOQuery q(first);
        q.SetSQL("SELECT CONNECTION_ID()");
        q.Open();
        return q.Fields(0).AsString();
    }();
    // Nothing tells first that its session is gone; Ready finds out by its trivial query.
    Db().Run("KILL " + id);
    // The replacement frees first, which must not be used from here on. The addresses are not
    // compared, as the new object may land on the old one's; the query for 42 is the proof.
    platform::TADOConnection* second = list.Ready(1);
    ASSERT_NE(second, nullptr);
    platform::TADOQuery q(second);
    q.SetSQL("SELECT 42");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "42");

    // A connection its user closed after a failed statement is made anew.
    second->Close();
    ASSERT_NE(list.Ready(1), nullptr);
    EXPECT_TRUE(list.Find(1)->Connected());
}

// --- The engine decides the upkeep, as the statements show ----------------------

namespace {

struct Recorded {
    std::shared_ptr<platform::TDbRecorder> recorder = std::make_shared<platform::TDbRecorder>();
    void Into(cCONNECTIONS& list)
    {
        // The factory holds its own share of the recorder, so it stays valid when the list
        // outlives this object, as happens in the loop below, where rec is declared after list.
        auto r = recorder;
        list.NewDriver = [r] { return platform::MakeRecordingDriver(r); };
    }
};

} // namespace

TEST_F(Connections, OnlyExactlyAdomssqlIsMsSqlServer)
{
    struct Case {
        const char* db_type;
        bool ms_sql;
    };
    // ADOMSSQL and AdoMsSql differ from the first case in letter case alone and still have to take
    // the MySQL branch, as does an empty type.
    for (const Case c : {Case{"adomssql", true}, Case{"ADOMSSQL", false}, Case{"AdoMsSql", false},
                         Case{"mysql", false}, Case{"", false}}) {
        SCOPED_TRACE(c.db_type);
        Source(c.db_type, "Driver={FreeTDS};Server=x;Database=y;UID=a;PWD=b;");
        env_.reset();
        Env();
        cCONNECTIONS list;
        Recorded rec;
        rec.Into(list);
        ASSERT_TRUE(list.ADO_Reset1(1));
        const std::vector<std::string> texts = rec.recorder->Texts();
        ASSERT_FALSE(texts.empty());
        if (c.ms_sql) {
            EXPECT_THAT(texts.front(), HasSubstr("INFORMATION_SCHEMA.COLUMNS"));
            EXPECT_EQ(texts.back(), "SET ANSI_PADDING OFF");
        } else {
            EXPECT_EQ(texts.front(), "SHOW FIELDS FROM ORVIK_MAIN");
            for (const auto& t : texts)
                EXPECT_NE(t, "SET ANSI_PADDING OFF");
        }
    }
}

TEST(CheckFilesMSTest, PrimaryKeyOfPropertiesIsReplacedOnlyWhenPridIsMissing)
{
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        std::vector<std::string> keys;
        std::vector<std::string> statements;
    };
    // The responder below picks its rows by comparing the sent text with these two, so they have
    // to match the statements of CheckFilesMS to the letter. Another text would fall into the last
    // branch and get no rows.
    const std::string cols = "SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS where TABLE_NAME = 'ORVIK_PROP'";
    const std::string keys = "SELECT CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE TABLE_NAME = "
                             "'ORVIK_PROP' AND CONSTRAINT_TYPE='PRIMARY KEY'";
    // The statement list tells how far the upkeep gets. A column named prid, whatever its case,
    // ends it after the column query; no key or an empty key name ends it after the key query;
    // otherwise the key is dropped and PRID added, in that order, as a table can have one primary
    // key. In the last case the ] inside the name is doubled, so pk]; becomes pk]]; and the name
    // runs on to the final ].
    const Case cases[] = {
        {"prid in small letters", {"STATIONID", "prid"}, {"PK_X"}, {cols}},
        {"no primary key", {"STATIONID", "SEQNO"}, {}, {cols, keys}},
        {"empty key name", {"STATIONID"}, {""}, {cols, keys}},
        {"key replaced",
         {"STATIONID", "SEQNO", "PNAME"},
         {"PK_ORVIK_PROP"},
         {cols, keys, "ALTER TABLE ORVIK_PROP DROP CONSTRAINT [PK_ORVIK_PROP]",
          "ALTER TABLE ORVIK_PROP ADD PRID INT NOT NULL IDENTITY PRIMARY KEY"}},
        // A name read back from the catalog cannot end the statement early.
        {"key name quoted",
         {"STATIONID"},
         {"pk]; DROP TABLE ORVIK_MAIN; --"},
         {cols, keys, "ALTER TABLE ORVIK_PROP DROP CONSTRAINT [pk]]; DROP TABLE ORVIK_MAIN; --]",
          "ALTER TABLE ORVIK_PROP ADD PRID INT NOT NULL IDENTITY PRIMARY KEY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = std::make_shared<platform::TDbRecorder>();
        rec->respond = [&](const platform::TRecordedCall& call, platform::TDbResult& result) {
            std::vector<std::vector<std::string>> rows;
            if (call.text == cols) {
                for (const auto& col : c.columns)
                    rows.push_back({col});
                platform::SetTextRows(result, {"COLUMN_NAME"}, rows);
            } else if (call.text == keys) {
                for (const auto& k : c.keys)
                    rows.push_back({k});
                platform::SetTextRows(result, {"CONSTRAINT_NAME"}, rows);
            } else {
                result.rows_affected = 0;
            }
        };
        platform::TADOConnection connection(platform::MakeRecordingDriver(rec));
        connection.SetConnectionString("Driver={FreeTDS};Server=x;");
        connection.Open();
        CheckFilesMS(connection);
        EXPECT_EQ(rec->Texts(), c.statements);
    }
}

TEST(CompareNoCaseTest, OrdersAsLowerCaseCharacters)
{
    EXPECT_EQ(CompareNoCase(u"PRID", u"prid"), 0);
    // c sorts before d once lowered; compared by raw codes, the small c (0x63) would come after
    // the capital D (0x44).
    EXPECT_LT(CompareNoCase(u"abc", u"ABD"), 0);
    EXPECT_LT(CompareNoCase(u"ab", u"AbC"), 0);
    // Lowered, "_" (0x5F) sorts before "a" (0x61) whatever the case.
    EXPECT_LT(CompareNoCase(u"_x", u"Ax"), 0);
    EXPECT_EQ(CompareNoCase(u"\u0391\u03b2", u"\u03b1\u0392"), 0);
}

TEST(QuoteIdentifierTest, DoublesTheClosingQuote)
{
    EXPECT_EQ(QuoteIdentifier("a]b", true), "[a]]b]");
    EXPECT_EQ(QuoteIdentifier("a`b", false), "`a``b`");
}

TEST_F(Connections, GreekSettingKeepsGreekTextIntact)
{
    // The order matters: the log grows over both rounds, so with the setting on first its line
    // would still be there in the round that expects none.
    for (const bool greek : {false, true}) {
        SCOPED_TRACE(greek);
        Db().Run("DROP TABLE IF EXISTS ORVIK_SOURCE");
        Db().Run("CREATE TABLE ORVIK_SOURCE (STATIONID INT, SRC VARCHAR(20), FULLNAME VARCHAR(200))");
        Source();
        PutSettings("", [&](platform::TRegistry& r) { r.WriteBool("MySetGreek", greek); });
        env_.reset();
        Env();
        cCONNECTIONS list;
        ASSERT_TRUE(list.ADO_Reset1(1));
        // Off first, then on: the line appears with the setting only.
        EXPECT_EQ(DayLog().find("Did apply for Greek on MySql") != std::string::npos, greek);
        // Writes over the connection being tested, while the bytes are read back over Db(), so a
        // wrong encoding cannot cancel itself out between writing and reading.
        platform::TADOQuery q(list.Find(1));
        q.SetSQL("INSERT INTO ORVIK_SOURCE VALUES (1, :SRC, :FULL)");
        q.Parameters().ParamByName("SRC").SetString(platform::G("Πωλήσεις"));
        q.Parameters().ParamByName("FULL").SetString(platform::G("Τμήμα πωλήσεων"));
        q.ExecSQL();
        // Eight letters of two bytes each in UTF-8: CEA0 is the first, CF89 the second, and so on
        // to 32 hex digits.
        EXPECT_EQ(Db().Scalar("SELECT HEX(SRC) FROM ORVIK_SOURCE"), "CEA0CF89CEBBCEAECF83CEB5CEB9CF82");
        // Compared in the connection's collation too.
        q.SetSQL("SELECT COUNT(*) FROM ORVIK_SOURCE WHERE SRC=:SRC");
        q.Parameters().ParamByName("SRC").SetString(platform::G("Πωλήσεις"));
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    }
}

// --- The list as the listener uses it -------------------------------------------

namespace {

class ConnectionsTest : public DbWorkerTest {
protected:
    // A database definition under the settings' "ADO" key.
    void Define(int number, const std::string& alias, const std::string& type, const std::string& connection)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        // The true lets the key be made when it is not there. A fatal failure ends Define but not
        // the test that called it.
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik\\ADO\\" + std::to_string(number), true));
        reg.WriteString("AdoAlias", alias);
        reg.WriteString("dbType", type);
        reg.WriteString("AdoCoStr", connection);
    }
};

} // namespace

TEST_F(ConnectionsTest, OpensTheDefinitionsDatabaseAndClosesAll)
{
    Define(3, "Shop", "mysql", Db().AdoMySql());
    Env();
    cCONNECTIONS list;
    ASSERT_TRUE(list.ADO_Reset1(3));
    platform::TADOConnection* c = list.Find(3);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Connected());
    platform::TADOQuery q(c);
    q.SetSQL("SELECT 41 + 1");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 42);
    q.Close();
    EXPECT_TRUE(LogHasInOrder({"Connection reinitialized for Shop"}));
    EXPECT_EQ(DayLog().find("set padding error"), std::string::npos);

    list.CloseAll();
    EXPECT_TRUE(list.Map.empty());
    EXPECT_EQ(list.Find(3), nullptr);
}

TEST_F(ConnectionsTest, WithoutADefinitionAnUnopenedEntryStays)
{
    Define(4, "Empty", "mysql", "");
    Env();
    cCONNECTIONS list;
    // Number 9 has no definition at all, while 4 has one with an empty connection string; both
    // fail in the same silent way.
    EXPECT_FALSE(list.ADO_Reset1(9));
    ASSERT_NE(list.Find(9), nullptr);
    EXPECT_FALSE(list.Find(9)->Connected());
    EXPECT_FALSE(list.ADO_Reset1(4)) << "no connection string";
    EXPECT_EQ(DayLog().find("Connection"), std::string::npos) << "callers log these themselves";
}

TEST_F(ConnectionsTest, AFailedConnectionIsLoggedWithoutItsPassword)
{
    std::string wrong = Db().AdoMySql();
    // Unlike a port where nothing listens, the server answers here and turns down the login. The
    // search is case-sensitive and relies on the test's string spelling the key as PWD=.
    const std::string pwd = "PWD=";
    wrong.replace(wrong.find(pwd) + pwd.size(), Db().Password().size(), "Wr0ngSecret");
    Define(5, "Bad", "mysql", wrong);
    Env();
    cCONNECTIONS list;
    EXPECT_FALSE(list.ADO_Reset1(5));
    EXPECT_TRUE(LogHasInOrder({"Connection failed for Bad error: "}));
    EXPECT_EQ(DayLog().find("Wr0ngSecret"), std::string::npos);
    EXPECT_FALSE(list.Find(5)->Connected());
}

TEST_F(ConnectionsTest, OnlyTheExactMsSqlEngineTurnsPaddingOff)
{
    // A MariaDB database stands in for the server: the statement that only
    // MS SQL Server knows fails there, which shows whether it was sent.
    Define(6, "Upper", "ADOMSSQL", Db().AdoMySql());
    Define(7, "Exact", "adomssql", Db().AdoMySql());
    Env();
    cCONNECTIONS list;
    ASSERT_TRUE(list.ADO_Reset1(6));
    // Checked before 7 is opened, because that one writes the very line that has to be absent
    // here.
    EXPECT_EQ(DayLog().find("set padding error"), std::string::npos);
    ASSERT_TRUE(list.ADO_Reset1(7)) << "a failed padding statement does not fail the connection";
    EXPECT_TRUE(LogHasInOrder({"Connection reinitialized for Exact", "cCONNECTIONS::ADO_Reset1: set padding error: "}));
}
