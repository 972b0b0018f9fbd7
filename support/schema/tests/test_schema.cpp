// The layout of the document database as data: the table maker's scripts
// as the exact texts operators know, what the system adds to them, and a
// new database made from it on the MariaDB server of the test services.
#include "support/schema/schema.h"

#include "support/tests/db_testutil.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <set>

using schema::cENGINE;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

// Joins the expected statement from a plain list without calling schema::Script, so a slip there
// shows up as a difference. Columns and keys share one list because the text sets them out alike.
// Items "A INT" and "B INT" for MySQL table T give the opening line, "  A INT," and "  B INT )" on
// lines of their own, then the ENGINE line.
std::string Script(const std::string& name, const std::vector<std::string>& items, bool mysql)
{
    std::string text = "CREATE TABLE " + name + " (\r\n";
    for (std::size_t i = 0; i < items.size(); ++i)
        text += "  " + items[i] + (i + 1 < items.size() ? ",\r\n" : "");
    return text + " )" + (mysql ? "\r\nENGINE=InnoDb" : "");
}

} // namespace

TEST(Schema, TableMakerScriptsAreTheExactTextsOfEachEngine)
{
    // The leading blank lets the collation follow a type directly, with NULL or DEFAULT after it.
    // The texts are compared byte for byte, so the mix of "int" and "INT" between tables, and
    // "(STATIONID,PNAME)" without a blank, are part of what is expected.
    const std::string G = " COLLATE Greek_CI_AI_KS_WS";
    struct Case {
        cENGINE engine;
        std::string name;
        std::vector<std::string> items;
    } cases[] = {
        {cENGINE::MsSql, "ORVIK_MAIN",
         {"STATIONID int NOT NULL", "SEQNO int NOT NULL", "CUSTOMERID nvarchar(200)" + G + " NULL",
          "DOCID nvarchar(120)" + G + " DEFAULT NULL NULL", "CREDAYTIME datetime NULL", "IMGEXT nvarchar(10)" + G + " NULL",
          "TEXTIN varbinary(MAX) NULL", "PDFOUT varbinary(MAX) NULL", "PDFZIP int DEFAULT 0 NOT NULL",
          "IMGSIZE int NULL", "DOCREAD datetime NULL", "SRC nvarchar(20)" + G + " NULL",
          "DOCDATE datetime DEFAULT NULL NULL", "BRANCHID int NULL", "PRIMARY KEY (STATIONID, SEQNO)"}},
        {cENGINE::MsSql, "ORVIK_PROP",
         {"STATIONID int DEFAULT '0' NOT NULL", "SEQNO int DEFAULT '0' NOT NULL", "PNAME nvarchar(200)" + G + " NOT NULL",
          "PVALUE nvarchar(250)" + G + " DEFAULT NULL NULL", "LASTUPDATE datetime DEFAULT getdate() NOT NULL"}},
        {cENGINE::MsSql, "ORVIK_LEX2",
         {"STATIONID INT NOT NULL", "WSTR NVARCHAR(50)" + G + " NOT NULL", "SEQNO INT NOT NULL",
          "PRIMARY KEY (STATIONID, WSTR, SEQNO)"}},
        {cENGINE::MsSql, "ORVIK_EGRP",
         {"GRPID INT NOT NULL", "GRPNAME NVARCHAR(200)" + G + " NOT NULL", "PRIMARY KEY (GRPID)", "UNIQUE (GRPNAME)"}},
        {cENGINE::MsSql, "ORVIK_EMAIL",
         {"FLDVALUE NVARCHAR(200)" + G + " NOT NULL", "EMAIL NVARCHAR(200)" + G + " NOT NULL",
          "EMETHOD NVARCHAR(200)" + G, "PRIMARY KEY (FLDVALUE)"}},
        {cENGINE::MsSql, "ORVIK_PNAME",
         {"STATIONID int DEFAULT 0 NOT NULL", "PNAME nvarchar(200)" + G + " NOT NULL",
          "LASTUPDATE datetime DEFAULT getdate() NOT NULL", "PRIMARY KEY (STATIONID,PNAME)"}},
        {cENGINE::MySql, "ORVIK_MAIN",
         {"STATIONID INT NOT NULL", "SEQNO INT NOT NULL", "CREDAYTIRL REAL", "DOCID VARCHAR(120)", "TEXTIN LONGBLOB",
          "PDFOUT LONGBLOB", "PDFZIP INT NOT NULL DEFAULT 0", "SIGNATURE VARCHAR(100)", "EMAILS LONGBLOB",
          "PRIMARY KEY (STATIONID, SEQNO)", "UNIQUE (CREDAYTIRL, STATIONID, SEQNO)"}},
        {cENGINE::MySql, "ORVIK_PROP",
         {"PRID INT NOT NULL AUTO_INCREMENT", "STATIONID INT NOT NULL", "SEQNO INT NOT NULL",
          "PNAME VARCHAR(200) NOT NULL", "PVALUE VARCHAR(250)", "PRIMARY KEY (PRID)",
          "UNIQUE (STATIONID, SEQNO, PNAME, PRID)"}},
        {cENGINE::MySql, "ORVIK_LEX2",
         {"STATIONID INT NOT NULL", "WSTR VARCHAR(50) NOT NULL", "SEQNO INT NOT NULL",
          "PRIMARY KEY (STATIONID, WSTR, SEQNO)"}},
        {cENGINE::MySql, "ORVIK_EGRP",
         {"GRPID INT NOT NULL", "GRPNAME VARCHAR(200) NOT NULL", "PRIMARY KEY (GRPID)", "UNIQUE (GRPNAME)"}},
        {cENGINE::MySql, "ORVIK_EMAIL",
         {"FLDVALUE VARCHAR(200) NOT NULL", "EMAIL VARCHAR(200) NOT NULL", "EMETHOD VARCHAR(200)",
          "PRIMARY KEY (FLDVALUE)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scripts = schema::TableScripts(c.engine);
        // An ASSERT, because at() below would throw std::out_of_range for a missing table. It
        // leaves the whole test, so the cases after the missing one do not run.
        ASSERT_EQ(scripts.count(c.name), 1u);
        EXPECT_EQ(scripts.at(c.name), Script(c.name, c.items, c.engine == cENGINE::MySql));
    }
}

// Collects the names as the map yields them and compares the whole list, so a missing table, an
// extra one or a renamed one fails alike. The map sorts by byte value, which puts ORVIK_LEX before
// ORVIK_LEX2 and ORVIK_SOURCE before ORVIK_SRC_PROP.
TEST(Schema, EveryTableTheProgramsUseIsMadeOnBothEnginesInNameOrder)
{
    const std::vector<std::string> all = {"ORVIK_EGRP", "ORVIK_EMAIL", "ORVIK_LEX",      "ORVIK_LEX2",   "ORVIK_MAIN",
                                          "ORVIK_PNAME", "ORVIK_PROP", "ORVIK_SCANPATH", "ORVIK_SOURCE", "ORVIK_SRC_PROP",
                                          "ORVIK_WORD"};
    for (cENGINE engine : {cENGINE::MsSql, cENGINE::MySql}) {
        std::vector<std::string> names;
        for (const auto& [name, script] : schema::TableScripts(engine)) {
            names.push_back(name);
            // rfind with position 0 can match only at the very start, which makes this a test for
            // a prefix. The " (" after the name keeps the script of ORVIK_LEX2 from passing for
            // that of ORVIK_LEX.
            EXPECT_EQ(script.rfind("CREATE TABLE " + name + " (", 0), 0u);
        }
        EXPECT_EQ(names, all);
        // Each table beyond the operators' scripts says why it is there.
        for (const schema::cTABLEDEF& t : schema::Tables(engine)) {
            // ORVIK_PNAME counts as the operators' own on MS SQL Server only; on MySQL it is an
            // addition and must carry a reason. Comparing the two booleans checks both directions:
            // an own table with a reason fails just as an added table without one does.
            const bool own = t.Name == "ORVIK_MAIN" || t.Name == "ORVIK_PROP" || t.Name == "ORVIK_LEX2" ||
                             t.Name == "ORVIK_EGRP" || t.Name == "ORVIK_EMAIL" ||
                             (t.Name == "ORVIK_PNAME" && engine == cENGINE::MsSql);
            EXPECT_EQ(t.Addition == nullptr, own) << t.Name;
        }
    }
}

// Each case isolates one rule of the splitting. In the first, reading stops at PRIMARY, so neither
// the B inside the key's parentheses nor the UNIQUE clause becomes a column. In the fourth, a tab
// ends the word A just as a blank would, and the empty pieces between commas and line breaks yield
// no names.
TEST(Schema, ScriptColumnsStopAtTheKeysAndIgnoreQuotedCommas)
{
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> columns;
    } cases[] = {
        {"keys dropped", "CREATE TABLE T (\r\n A INT,\r\n B VARCHAR(2),\r\n PRIMARY KEY (A, B),\r\n UNIQUE (B))", {"A", "B"}},
        {"engine after the body", "CREATE TABLE T (\r\n A INT,\r\n B INT )\r\nENGINE=InnoDb", {"A", "B"}},
        {"comma inside quotes", "CREATE TABLE T ( A INT DEFAULT 'x,y', B INT )", {"A", "B"}},
        {"tabs and empty items", "CREATE TABLE T (\t,A\tINT,,\r\n\r\nB INT)", {"A", "B"}},
        {"no parenthesis", "CREATE TABLE T", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(schema::ScriptColumns(c.script), c.columns);
    }
    // The lower-case name must find the table too. The 18 names are the nine of the MySQL script,
    // STATIONID to EMAILS, and the nine added ones, SRC to BRANCHID; their order is left open.
    EXPECT_THAT(schema::ExpectedColumns(cENGINE::MySql, "orvik_main"),
                UnorderedElementsAreArray({"STATIONID", "SEQNO", "CREDAYTIRL", "DOCID", "TEXTIN", "PDFOUT", "PDFZIP",
                                           "SIGNATURE", "EMAILS", "SRC", "CUSTOMERID", "CREDAYTIME", "IMGEXT",
                                           "IMGSIZE", "DOCREAD", "DOCDATE", "TABID", "BRANCHID"}));
    EXPECT_TRUE(schema::ExpectedColumns(cENGINE::MySql, "localindex2").empty());
}

TEST(Schema, IndexLaterColumnAndConversionStatements)
{
    // ElementsAre also fixes the order, which the positions used below rely on. Names such as K1
    // repeat because an index name need be unique only within its table. The blank after "(" in K4
    // and K5 counts in the comparison.
    EXPECT_THAT(schema::IndexStatements(),
                ElementsAre("CREATE INDEX K1 ON ORVIK_LEX (STATIONID, SEQNO)",
                            "CREATE INDEX K1 ON ORVIK_PROP (STATIONID, PNAME)",
                            "CREATE INDEX K2 ON ORVIK_PROP (STATIONID, SEQNO, PNAME)",
                            "CREATE INDEX K1 ON ORVIK_MAIN (CREDAYTIME, STATIONID, SEQNO)",
                            "CREATE INDEX K2 ON ORVIK_MAIN (STATIONID, CREDAYTIME, DOCID)",
                            "CREATE INDEX K3 ON ORVIK_MAIN (STATIONID, CUSTOMERID, SEQNO)",
                            "CREATE INDEX K4 ON ORVIK_MAIN ( STATIONID, DOCID, SEQNO)",
                            "CREATE INDEX K5 ON ORVIK_MAIN ( CREDAYTIME, SRC, STATIONID, SEQNO)",
                            "CREATE INDEX K2 ON ORVIK_LEX (WID, STATIONID, SEQNO)"));
    EXPECT_EQ(schema::IndexTable(schema::IndexStatements()[0]), "ORVIK_LEX");
    EXPECT_EQ(schema::IndexTable(schema::IndexStatements()[7]), "ORVIK_MAIN");
    EXPECT_EQ(schema::IndexTable(schema::IndexStatements()[8]), "ORVIK_LEX");
    EXPECT_EQ(schema::SignatureColumnStatement(cENGINE::MsSql),
              "ALTER TABLE ORVIK_MAIN ADD SIGNATURE NVARCHAR(100) COLLATE Greek_CI_AI_KS_WS");
    EXPECT_EQ(schema::SignatureColumnStatement(cENGINE::MySql), "ALTER TABLE ORVIK_MAIN ADD SIGNATURE VARCHAR(100)");
    EXPECT_EQ(schema::EmailsColumnStatement(cENGINE::MsSql), "ALTER TABLE ORVIK_MAIN ADD EMAILS IMAGE");
    EXPECT_EQ(schema::EmailsColumnStatement(cENGINE::MySql), "ALTER TABLE ORVIK_MAIN ADD EMAILS LONGBLOB");
    // EXPECT_STREQ compares the characters, trailing blank included; EXPECT_EQ on two char
    // pointers would compare addresses.
    EXPECT_STREQ(schema::kTableStatusQuery, "SHOW TABLE STATUS LIKE 'ORVIK%' ");
    // A name read from the server cannot end the statement early.
    EXPECT_EQ(schema::ConvertToUtf8Statement("ORVIK_`x"),
              "ALTER TABLE `ORVIK_``x` CONVERT TO CHARACTER SET utf8 COLLATE utf8_general_ci");
    EXPECT_TRUE(schema::IsUtf8Collation("utf8mb4_general_ci"));
    EXPECT_TRUE(schema::IsUtf8Collation("utf8_general_ci"));
    EXPECT_FALSE(schema::IsUtf8Collation("latin1_swedish_ci"));
    // Shorter than the prefix "utf8", so it must not count as a match on the part it has.
    EXPECT_FALSE(schema::IsUtf8Collation("utf"));
    EXPECT_EQ(schema::EngineOf("adomssql"), cENGINE::MsSql);
    // The match is case-sensitive, so the upper-case spelling falls to MySQL like any other text.
    EXPECT_EQ(schema::EngineOf("ADOMSSQL"), cENGINE::MySql);
}

// The tests above use plain TEST and work on text alone; only those on this fixture go through a
// database connection.
class SchemaOnServer : public DbWorkerTest {};

TEST_F(SchemaOnServer, NewDatabaseHasEveryTableWithTheColumnsAndIndexesTheProgramsUse)
{
    schema::MakeNewDatabase(Db().Admin(), cENGINE::MySql);
    std::set<std::string> tables;
    for (const std::string& t : Db().Admin().GetTableNames())
        tables.insert(t);
    for (const schema::cTABLEDEF& t : schema::Tables(cENGINE::MySql)) {
        SCOPED_TRACE(t.Name);
        std::string lower = t.Name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        // Depending on its lower_case_table_names setting, the server lists table names as written
        // or in lower case, so either spelling is accepted.
        EXPECT_TRUE(tables.count(t.Name) || tables.count(lower));
        // Expected and actual columns are compared as a whole, so a column too many on the server
        // fails as well as a missing one.
        EXPECT_THAT(schema::ServerColumns(Db().Admin(), cENGINE::MySql, t.Name),
                    UnorderedElementsAreArray(schema::ExpectedColumns(cENGINE::MySql, t.Name)));
    }
    // All nine indexes hold on the system's layout, the word index's by
    // word first.
    EXPECT_EQ(Db().Scalar("SELECT COUNT(DISTINCT TABLE_NAME, INDEX_NAME) FROM INFORMATION_SCHEMA.STATISTICS WHERE "
                          "TABLE_SCHEMA='" + Db().Name() + "' AND INDEX_NAME LIKE 'K_'"),
              "9");
    // SEQ_IN_INDEX gives the columns in index order, which decides what a lookup can use: with WID
    // first, a search by word alone can use the index. The table must be named because ORVIK_PROP
    // and ORVIK_MAIN have a K2 as well.
    EXPECT_EQ(Db().Scalar("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM INFORMATION_SCHEMA.STATISTICS "
                          "WHERE TABLE_SCHEMA='" + Db().Name() + "' AND TABLE_NAME='ORVIK_LEX' AND INDEX_NAME='K2'"),
              "WID,STATIONID,SEQNO");
    // Nothing is left to add.
    EXPECT_TRUE(schema::AddMissingColumns(Db().Admin(), cENGINE::MySql).empty());
}

TEST_F(SchemaOnServer, MissingColumnsAreAddedToTablesThatExistOnly)
{
    // A bare ORVIK_MAIN that already has SRC, one of the added columns, and no other table of the
    // layout. The call must therefore skip a column that is present, since MySQL refuses to add a
    // name twice, and pass over tables that do not exist.
    Db().Run("CREATE TABLE ORVIK_MAIN (STATIONID INT NOT NULL, SEQNO INT NOT NULL, SRC VARCHAR(20))");
    const std::vector<std::string> run = schema::AddMissingColumns(Db().Admin(), cENGINE::MySql);
    // Nine columns are added on MySQL and SRC is there already, so eight statements run. The count
    // holds only while each added column belongs to ORVIK_MAIN; an entry for another table would
    // be passed over here and make the result smaller.
    EXPECT_EQ(run.size(), schema::AddedColumns(cENGINE::MySql).size() - 1);
    EXPECT_EQ(run.front(), "ALTER TABLE ORVIK_MAIN ADD CUSTOMERID VARCHAR(200)");
    EXPECT_THAT(schema::ServerColumns(Db().Admin(), cENGINE::MySql, "ORVIK_MAIN"),
                ::testing::IsSupersetOf({"CREDAYTIME", "DOCDATE", "TABID", "BRANCHID"}));
}
