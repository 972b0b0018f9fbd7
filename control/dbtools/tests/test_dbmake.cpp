// The table maker on the MariaDB server of the test services: the tables
// of a new database, existing and changed tables, the indexes, the Greek
// test, the UTF-8 conversion, the later columns, and the engine choice
// recorded in the machine settings.
#include "control/dbtools/tables/dbmake.h"
#include "control/dbtools/tests/dbtools_testutil.h"

#include "platform/base/text.h"
#include "platform/db/dbrecord.h"
#include "platform/proc/application.h"

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

namespace {

// Fixture for the table maker. The tests drive the model and then ask the server itself, through
// Db().Admin(), Db().Scalar and schema::ServerColumns, so a table is judged by what the server
// holds and not by the model's own messages.
class DbMake : public DbToolTest {
protected:
    // The test database as definition 1 ("Main", MySQL), and another.
    cDBMAKE& Maker(const std::string& type = "mysql", bool elevated = true)
    {
        Define(1, "Main", type, Db().AdoMySql());
        Define(2, "Empty", "mysql", "");
        Env();
        maker_ = std::make_unique<cDBMAKE>(Env(), Host(elevated));
        maker_->FillDatabaseList();
        return *maker_;
    }
    std::vector<std::string> Tables()
    {
        std::vector<std::string> names = Db().Admin().GetTableNames();
        // A MariaDB server can store table names in lower case, depending on its settings, so the
        // names are raised to upper case before they are compared with those of the scripts. The
        // cast to unsigned char is needed because toupper is undefined for negative char values.
        for (std::string& n : names)
            for (char& c : n)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return names;
    }
    std::unique_ptr<cDBMAKE> maker_;
};

// The expected names are the keys of the script map, so a table added to the scripts is covered by
// the tests without a change here.
std::vector<std::string> AllTables()
{
    std::vector<std::string> names;
    for (const auto& [name, script] : schema::TableScripts(schema::cENGINE::MySql))
        names.push_back(name);
    return names;
}

} // namespace

TEST_F(DbMake, MakesEveryTableOfANewDatabaseInTheSystemsLayout)
{
    cDBMAKE& m = Maker();
    EXPECT_EQ(m.Aliases, (std::vector<std::string>{"Main", "Empty"}));
    // Index 1 is MySQL and 0 is MS SQL. The index follows the type in the chosen definition, which
    // is "mysql" here.
    EXPECT_EQ(m.EngineIndex, 1);
    EXPECT_TRUE(m.MakeEnabled);
    m.Make();
    EXPECT_THAT(Tables(), UnorderedElementsAreArray(AllTables()));
    for (const std::string& table : AllTables()) {
        SCOPED_TRACE(table);
        EXPECT_THAT(schema::ServerColumns(Db().Admin(), schema::cENGINE::MySql, table),
                    UnorderedElementsAreArray(schema::ExpectedColumns(schema::cENGINE::MySql, table)));
    }
    // Every index statement ran without a failure.
    std::vector<std::string> expected;
    for (const std::string& s : schema::IndexStatements())
        expected.push_back("About to create index on " + schema::IndexTable(s));
    expected.push_back("Add index operation finished!");
    // The comparison is exact and in order: one notice for each index statement, then the closing
    // line. A question about an existing table or a failed statement would add a message and break
    // it.
    EXPECT_THAT(Messages(), ElementsAreArray(expected));
    // A finished run leaves the button off and the connection closed. A second run therefore
    // starts by choosing the alias again, as the next test does.
    EXPECT_FALSE(m.MakeEnabled);
    EXPECT_FALSE(m.Connection()->Connected());
    EXPECT_EQ(notified_, 0) << "the engine did not change";
}

TEST_F(DbMake, ExistingTablesAreLeftAloneAndAChangedOneIsOfferedForRecreation)
{
    cDBMAKE& m = Maker();
    schema::MakeNewDatabase(Db().Admin(), schema::cENGINE::MySql);
    // The row is the marker for the rest of the test: a count of 1 means the table was kept, 0
    // that it was dropped and made anew.
    Db().Run("INSERT INTO ORVIK_EGRP VALUES (1, 'g')");
    // One table gets a column too many and another loses one, so the mismatch is tested in both
    // directions. ORVIK_MAIN is left as it is and must bring no question.
    Db().Run("ALTER TABLE ORVIK_EGRP ADD EXTRA INT");
    Db().Run("ALTER TABLE ORVIK_SOURCE DROP COLUMN FULLNAME");

    MessageCatcher::Answer = platform::IDNO;
    m.Make();
    EXPECT_TRUE(Said("Table ORVIK_MAIN already exists.\r\n"));
    EXPECT_TRUE(Said("Table ORVIK_EGRP already exists.\r\nBut fields do not match!\r\nDrop and create again?"));
    EXPECT_TRUE(Said("Table ORVIK_SOURCE already exists.\r\nBut fields do not match!\r\nDrop and create again?"));
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_EGRP"), "1");

    Messages().clear();
    MessageCatcher::Answer = platform::IDYES;
    m.ChooseAlias(0);
    m.Make();
    // After Yes the marker row is gone and the extra column with it, while ORVIK_SOURCE has
    // FULLNAME back. Both tables were therefore made again from their scripts rather than altered.
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_EGRP"), "0");
    EXPECT_THAT(schema::ServerColumns(Db().Admin(), schema::cENGINE::MySql, "ORVIK_EGRP"),
                UnorderedElementsAreArray({"GRPID", "GRPNAME"}));
    EXPECT_THAT(schema::ServerColumns(Db().Admin(), schema::cENGINE::MySql, "ORVIK_SOURCE"),
                UnorderedElementsAreArray({"STATIONID", "SRC", "FULLNAME"}));
    // The indexes exist already: each statement fails with the server's text.
    EXPECT_TRUE(SaidPart("CREATE INDEX K1 ON ORVIK_LEX (STATIONID, SEQNO) failed: "));
}

TEST_F(DbMake, IndexMakesTheWordIndexsOwnIndexOnADatabaseThatLacksIt)
{
    cDBMAKE& m = Maker();
    // A database of the layout before the word index had its index.
    schema::MakeNewDatabase(Db().Admin(), schema::cENGINE::MySql);
    Db().Run("DROP INDEX K2 ON ORVIK_LEX");
    // Indexes is called by itself, without the table step of Make. Only the statement for K2 is
    // checked for a failure; messages about the other indexes are left open.
    m.Indexes();
    // The columns are joined in key order, not in table order. An index over the same three
    // columns in another sequence would give a different string and fail, as it should, because an
    // index serves lookups from its leftmost column on.
    EXPECT_EQ(Db().Scalar("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM INFORMATION_SCHEMA.STATISTICS "
                          "WHERE TABLE_SCHEMA='" + Db().Name() + "' AND TABLE_NAME='ORVIK_LEX' AND INDEX_NAME='K2'"),
              "WID,STATIONID,SEQNO");
    EXPECT_FALSE(SaidPart("CREATE INDEX K2 ON ORVIK_LEX (WID, STATIONID, SEQNO) failed"));
    EXPECT_EQ(Messages().back(), "Add index operation finished!");
}

TEST_F(DbMake, TheEngineIsRecordedOnlyOnAConfirmedChangeByAUserWhoMayWriteTheSettings)
{
    // Each case starts from a definition of type "adomssql" and chooses MySQL. Only the right to
    // write together with a Yes gives "mysql", one notification and an open connection. If either
    // is lacking, the type stays, nobody is notified and the database is not opened.
    struct Case {
        const char* what;
        bool elevated;
        int answer;
        std::string type_after;
        int notified;
        bool opened;
    } cases[] = {
        {"not allowed", false, platform::IDYES, "adomssql", 0, false},
        {"declined", true, platform::IDNO, "adomssql", 0, false},
        {"confirmed", true, platform::IDYES, "mysql", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so messages, the counter and the environment of the case
        // before are cleared. Without the reset of env_ the new model could work on settings
        // loaded earlier instead of the definition that Maker writes.
        Messages().clear();
        notified_ = 0;
        env_.reset();
        cDBMAKE& m = Maker("adomssql", c.elevated);
        EXPECT_EQ(m.EngineIndex, 0);
        m.ChooseEngine(1);
        MessageCatcher::Answer = c.answer;
        EXPECT_EQ(m.OpenSelectedDatabase(), c.opened);
        // The definition and the settings already loaded in the environment must agree. If only
        // one of them changed, the running program and the next start would use different engines.
        EXPECT_EQ(DefinedType(1), c.type_after);
        EXPECT_EQ(Env().Settings()->AdoMap.at(1).dbType, c.type_after);
        EXPECT_EQ(notified_, c.notified);
        // The test stops here when there is no message, since front() on an empty vector is
        // undefined. In each case the first message has to name the engine recorded so far.
        ASSERT_FALSE(Messages().empty());
        EXPECT_THAT(Messages().front(), HasSubstr("adomssql"));
    }
}

TEST_F(DbMake, HintMasksThePasswordAndAnEmptyConnectionStopsSilently)
{
    cDBMAKE& m = Maker();
    EXPECT_THAT(m.AliasHint, Not(HasSubstr(Db().Password())));
    EXPECT_THAT(m.AliasHint, HasSubstr("***"));
    // Entry 1 is "Empty", whose connection string is "". Its hint is empty too, whereas -1, no
    // entry at all, gives a text of its own. Neither may bring up a message.
    m.ChooseAlias(1);
    EXPECT_EQ(m.AliasHint, "");
    EXPECT_FALSE(m.OpenSelectedDatabase());
    m.ChooseAlias(-1);
    EXPECT_EQ(m.AliasHint, "Empty connection string");
    EXPECT_TRUE(Messages().empty());

    // A refused connection shows the server's text, never the string.
    Define(3, "Bad", "mysql", "Driver={MariaDB Unicode};Server=127.0.0.1;Port=1;Uid=u;Pwd=secret77;");
    // Definition 3 was written after the environment had been made, so the environment and the
    // model are built again to pick it up. The list counts from 0, which makes "Bad" entry 2.
    env_.reset();
    maker_ = std::make_unique<cDBMAKE>(Env(), Host());
    maker_->FillDatabaseList();
    maker_->ChooseAlias(2);
    EXPECT_FALSE(maker_->OpenSelectedDatabase());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], Not(HasSubstr("secret77")));
}

TEST_F(DbMake, SwitchingTheEngineShowsThatEnginesScripts)
{
    cDBMAKE& m = Maker();
    m.ChooseEngine(0);
    EXPECT_EQ(m.EngineName, "adomssql");
    EXPECT_EQ(m.Scripts, schema::TableScripts(schema::cENGINE::MsSql));
    m.ChooseEngine(1);
    EXPECT_EQ(m.EngineName, "mysql");
    std::string memo;
    // The separator goes between the scripts and not after the last one: two scripts A and B give
    // "A;\r\n\r\nB".
    for (const auto& [name, script] : schema::TableScripts(schema::cENGINE::MySql))
        memo += (memo.empty() ? "" : ";\r\n\r\n") + script;
    EXPECT_EQ(m.Memo, memo);
}

TEST_F(DbMake, GreekTestListsTheAlphabetInOrderAndLeavesNoRows)
{
    cDBMAKE& m = Maker();
    schema::MakeNewDatabase(Db().Admin(), schema::cENGINE::MySql);
    // This row was there before the test ran. The final count of 1 shows that the Greek test
    // removes its own rows and spares the others.
    Db().Run("INSERT INTO ORVIK_WORD (WSTR) VALUES ('keep')");
    m.GreekTest();
    std::string expected = "Result0:\r\n";
    // These are the 24 lower-case letters without the final sigma. They are expected in a single
    // message, in alphabetical order, so a collation that sorts them otherwise fails here.
    for (const char* letter : {"α", "β", "γ", "δ", "ε", "ζ", "η", "θ", "ι", "κ", "λ", "μ", "ν", "ξ", "ο", "π", "ρ",
                               "σ", "τ", "υ", "φ", "χ", "ψ", "ω"})
        expected += "TEST " + platform::G(letter) + "\r\n";
    EXPECT_THAT(Messages(), ElementsAreArray({expected}));
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_WORD"), "1");
}

TEST_F(DbMake, ToUtf8ConvertsOnlyTablesThatAreNotUtf8)
{
    cDBMAKE& m = Maker();
    schema::MakeNewDatabase(Db().Admin(), schema::cENGINE::MySql);
    Db().Run("CREATE TABLE ORVIK_OLD (A VARCHAR(10)) CHARACTER SET latin1");
    m.ToUtf8();
    // The tables of the scripts count as already converted and ORVIK_OLD is the one processed. The
    // number comes from the script map, so it follows when a table is added.
    const std::size_t count = schema::TableScripts(schema::cENGINE::MySql).size();
    EXPECT_THAT(Messages(), ElementsAreArray({"Request completed, " + std::to_string(count) +
                                              " files already o.k., 1 processed."}));
    // Only the start of the collation is compared, because servers differ in which utf8 character
    // set and collation they choose.
    EXPECT_THAT(Db().Scalar("SELECT TABLE_COLLATION FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA='" + Db().Name() +
                            "' AND TABLE_NAME='ORVIK_OLD'"),
                ::testing::StartsWith("utf8"));
}

TEST_F(DbMake, FieldsAddsOnlyTheColumnsTheTableLacksAndNoDuplicateColumnErrors)
{
    cDBMAKE& m = Maker();
    schema::MakeNewDatabase(Db().Admin(), schema::cENGINE::MySql);
    // Up to date: nothing to add.
    m.Fields();
    EXPECT_THAT(Messages(), ElementsAreArray({"Done!"}));

    // One of the two missing: that one is added.
    Db().Run("ALTER TABLE ORVIK_MAIN DROP COLUMN EMAILS");
    Messages().clear();
    m.Fields();
    // "Done!" must be the only message. Had the column that is still present been added again, the
    // server's duplicate column error would stand here as well.
    EXPECT_THAT(Messages(), ElementsAreArray({"Done!"}));
    EXPECT_THAT(schema::ServerColumns(Db().Admin(), schema::cENGINE::MySql, "ORVIK_MAIN"),
                UnorderedElementsAreArray(schema::ExpectedColumns(schema::cENGINE::MySql, "ORVIK_MAIN")));
}

TEST_F(DbMake, ATableLackingOnlyTheAddedColumnsIsBroughtUpToDateNotOfferedForDropping)
{
    cDBMAKE& m = Maker();
    // ORVIK_MAIN exactly as its script makes it, with a document.
    Db().Run(schema::TableScripts(schema::cENGINE::MySql).at("ORVIK_MAIN"));
    Db().Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO) VALUES (1, 1)");
    // Yes is the answer that would do harm: if the table were offered for recreation, it would be
    // dropped and the count below would be 0 instead of 1.
    MessageCatcher::Answer = platform::IDYES;
    m.Make();
    EXPECT_TRUE(Said("Table ORVIK_MAIN already exists.\r\n"));
    EXPECT_FALSE(SaidPart("But fields do not match!"));
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_MAIN"), "1") << "not dropped";
    EXPECT_THAT(schema::ServerColumns(Db().Admin(), schema::cENGINE::MySql, "ORVIK_MAIN"),
                UnorderedElementsAreArray(schema::ExpectedColumns(schema::cENGINE::MySql, "ORVIK_MAIN")));
}

TEST(DbMakeMsSql, MakeSendsTheMsSqlScriptsTheAddedColumnsAndTheIndexes)
{
    // No MS SQL Server here: the statements are recorded.
    ScratchFolder scratch;
    PointOrvikFolders(scratch);
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    // The definition has to be in the registry before cENVIRON is constructed below, since the
    // model takes its alias list from that environment.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik\\ADO\\1", true));
    reg.WriteString("AdoAlias", "Ms");
    reg.WriteString("dbType", "adomssql");
    reg.WriteString("AdoCoStr", "Driver={FreeTDS};Server=x;");
    reg.CloseKey();
    cENVIRON env;
    MessageCatcher catcher;
    auto rec = std::make_shared<platform::TDbRecorder>();
    // The recorder reports ORVIK_MAIN as the only existing table, so Make compares that one and
    // creates the others.
    rec->tables = {"ORVIK_MAIN"};
    // An ORVIK_MAIN of the script alone, which gets the added columns.
    std::vector<std::string> have =
        schema::ScriptColumns(schema::TableScripts(schema::cENGINE::MsSql).at("ORVIK_MAIN"));
    // The responder plays a server with a memory: it answers column queries from "have" and adds
    // each column that an ALTER brings. It holds "have" by reference, so the vector must live as
    // long as statements are sent.
    rec->respond = [&have](const platform::TRecordedCall& call, platform::TDbResult& result) {
        std::vector<std::vector<std::string>> rows;
        if (call.text.find("INFORMATION_SCHEMA.COLUMNS") != std::string::npos) {
            for (const std::string& c : have)
                rows.push_back({c});
            platform::SetTextRows(result, {"COLUMN_NAME"}, rows);
        } else if (call.text.rfind("ALTER TABLE ORVIK_MAIN ADD ", 0) == 0) {
            // The prefix "ALTER TABLE ORVIK_MAIN ADD " is 27 characters long, so the column name
            // starts at position 27 and runs to the next space. "... ADD EMAILS" followed by a
            // type gives "EMAILS".
            have.push_back(call.text.substr(27, call.text.find(' ', 27) - 27));
        }
    };
    cDBTOOLHOST host;
    // Each connection the model asks for writes to the same recorder, so the statements stay in
    // one sequence however many connections are opened.
    host.NewConnection = [rec] { return std::make_unique<platform::TADOConnection>(platform::MakeRecordingDriver(rec)); };
    cDBMAKE m(env, host);
    m.FillDatabaseList();
    EXPECT_EQ(m.EngineName, "adomssql");
    MessageCatcher::Answer = platform::IDNO;
    m.Make();
    const std::string columns = "SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = :TABLENAME "
                                "AND TABLE_SCHEMA = OBJECT_SCHEMA_NAME(OBJECT_ID(:TABLENAME))";
    // The added columns go in first; ORVIK_MAIN then matches and stays.
    std::vector<std::string> expected{columns};
    for (const schema::cADDEDCOLUMN& c : schema::AddedColumns(schema::cENGINE::MsSql))
        expected.push_back(schema::AddColumnStatement(c));
    // The scripts come in the order of the map. At the place of ORVIK_MAIN stands a column query
    // instead of its script, because the table exists and is only compared.
    for (const auto& [name, script] : schema::TableScripts(schema::cENGINE::MsSql))
        expected.push_back(name == "ORVIK_MAIN" ? columns : script);
    // The columns are read once more after the tables. By then "have" contains the added ones, so
    // no further ALTER follows before the indexes.
    expected.push_back(columns);
    for (const std::string& s : schema::IndexStatements())
        expected.push_back(s);
    EXPECT_EQ(rec->Texts(), expected);
    ASSERT_FALSE(MessageCatcher::Texts.empty());
    EXPECT_EQ(MessageCatcher::Texts[0], "Table ORVIK_MAIN already exists.\r\n");
}
