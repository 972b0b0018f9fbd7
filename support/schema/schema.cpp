/*
 * Holds the document database's layout as data for two engines and turns it into SQL. Table
 * definitions become CREATE TABLE scripts, a second list names the columns that those scripts
 * lack, and one index list serves both engines. A new database runs them in that order, since some
 * indexes need columns from the second list. An existing database is compared with its live
 * columns and gets only those of the second list that it lacks. The expected columns are parsed
 * from the scripts themselves, so a changed definition shows up there as well.
 */
#include "support/schema/schema.h"

#include "platform/base/text.h"
#include "platform/db/db.h"

#include <algorithm>
#include <cctype>

namespace schema {

namespace {

// Starts with a blank because N puts it straight behind a type: "NVARCHAR(50)" becomes
// "NVARCHAR(50) COLLATE Greek_CI_AI_KS_WS". Comparisons under it ignore case and accents, which
// also holds for the keys on these columns.
const char* const kGreek = " COLLATE Greek_CI_AI_KS_WS";

// No program files into it; it is made so that the clean-up of neglected
// property names, which deletes from it after ORVIK_PROP, finds it.
const char* const kSrcProp = "properties kept apart from ORVIK_PROP, cleaned of neglected names with it";

std::string N(const std::string& type)
{
    return type + kGreek;
}

// Each entry gives the table name, its columns and its keys; a fourth text, where present, tells
// what the table is for. A column's text starts with its name, because ScriptColumns takes the
// first word.
std::vector<cTABLEDEF> MsSqlTables()
{
    std::vector<cTABLEDEF> t;
    t.push_back({"ORVIK_EGRP", {"GRPID INT NOT NULL", "GRPNAME " + N("NVARCHAR(200)") + " NOT NULL"},
                 {"PRIMARY KEY (GRPID)", "UNIQUE (GRPNAME)"}});
    t.push_back({"ORVIK_EMAIL",
                 {"FLDVALUE " + N("NVARCHAR(200)") + " NOT NULL", "EMAIL " + N("NVARCHAR(200)") + " NOT NULL",
                  "EMETHOD " + N("NVARCHAR(200)")},
                 {"PRIMARY KEY (FLDVALUE)"}});
    // No key here, so the table itself does not refuse a repeated link. Its two indexes come from
    // IndexStatements.
    t.push_back({"ORVIK_LEX",
                 {"WID int NOT NULL", "STATIONID int NOT NULL", "SEQNO int NOT NULL"},
                 {},
                 "the word index: one row links a word to a document (filing, transfer, queries)"});
    t.push_back({"ORVIK_LEX2",
                 {"STATIONID INT NOT NULL", "WSTR " + N("NVARCHAR(50)") + " NOT NULL", "SEQNO INT NOT NULL"},
                 {"PRIMARY KEY (STATIONID, WSTR, SEQNO)"}});
    // Station and sequence number together identify a document. SIGNATURE, EMAILS and TABID are
    // missing here and come from AddedColumns.
    t.push_back({"ORVIK_MAIN",
                 {"STATIONID int NOT NULL", "SEQNO int NOT NULL", "CUSTOMERID " + N("nvarchar(200)") + " NULL",
                  "DOCID " + N("nvarchar(120)") + " DEFAULT NULL NULL", "CREDAYTIME datetime NULL",
                  "IMGEXT " + N("nvarchar(10)") + " NULL", "TEXTIN varbinary(MAX) NULL", "PDFOUT varbinary(MAX) NULL",
                  "PDFZIP int DEFAULT 0 NOT NULL", "IMGSIZE int NULL", "DOCREAD datetime NULL",
                  "SRC " + N("nvarchar(20)") + " NULL", "DOCDATE datetime DEFAULT NULL NULL", "BRANCHID int NULL"},
                 {"PRIMARY KEY (STATIONID, SEQNO)"}});
    t.push_back({"ORVIK_PNAME",
                 {"STATIONID int DEFAULT 0 NOT NULL", "PNAME " + N("nvarchar(200)") + " NOT NULL",
                  "LASTUPDATE datetime DEFAULT getdate() NOT NULL"},
                 {"PRIMARY KEY (STATIONID,PNAME)"}});
    // Without a key a document may hold the same property name more than once.
    t.push_back({"ORVIK_PROP",
                 {"STATIONID int DEFAULT '0' NOT NULL", "SEQNO int DEFAULT '0' NOT NULL",
                  "PNAME " + N("nvarchar(200)") + " NOT NULL", "PVALUE " + N("nvarchar(250)") + " DEFAULT NULL NULL",
                  "LASTUPDATE datetime DEFAULT getdate() NOT NULL"},
                 {}});
    t.push_back({"ORVIK_SCANPATH",
                 {"STATIONID int NOT NULL", "SEQNO int NOT NULL", "FILENAME " + N("nvarchar(260)") + " NULL",
                  "SCANDATE datetime NULL"},
                 {},
                 "the scanned file of a document (filing of SCANPATHNAME, cleanup)"});
    t.push_back({"ORVIK_SOURCE",
                 {"STATIONID int NOT NULL", "SRC " + N("nvarchar(20)") + " NOT NULL",
                  "FULLNAME " + N("nvarchar(200)") + " NULL"},
                 {"PRIMARY KEY (STATIONID, SRC)"},
                 "the source codes of a station (filing's cache of recorded sources)"});
    t.push_back({"ORVIK_SRC_PROP",
                 {"STATIONID int NOT NULL", "SEQNO int NOT NULL", "PNAME " + N("nvarchar(200)") + " NOT NULL",
                  "PVALUE " + N("nvarchar(250)") + " NULL"},
                 {},
                 kSrcProp});
    // UNIQUE works under the Greek collation, so words that differ only in case or accents count
    // as one word.
    t.push_back({"ORVIK_WORD",
                 {"WID int IDENTITY(1,1) NOT NULL", "WSTR " + N("nvarchar(200)") + " NOT NULL"},
                 {"PRIMARY KEY (WID)", "UNIQUE (WSTR)"},
                 "the words of the word index, numbered by the server"});
    return t;
}

// The same table names as for MS SQL, but with no collation in the columns: text columns take the
// default of the database until ConvertToUtf8Statement is run on the table.
std::vector<cTABLEDEF> MySqlTables()
{
    std::vector<cTABLEDEF> t;
    t.push_back({"ORVIK_EGRP", {"GRPID INT NOT NULL", "GRPNAME VARCHAR(200) NOT NULL"},
                 {"PRIMARY KEY (GRPID)", "UNIQUE (GRPNAME)"}});
    t.push_back({"ORVIK_EMAIL", {"FLDVALUE VARCHAR(200) NOT NULL", "EMAIL VARCHAR(200) NOT NULL", "EMETHOD VARCHAR(200)"},
                 {"PRIMARY KEY (FLDVALUE)"}});
    t.push_back({"ORVIK_LEX",
                 {"WID INT NOT NULL", "STATIONID INT NOT NULL", "SEQNO INT NOT NULL"},
                 {},
                 "the word index: one row links a word to a document (filing, transfer, queries)"});
    t.push_back({"ORVIK_LEX2", {"STATIONID INT NOT NULL", "WSTR VARCHAR(50) NOT NULL", "SEQNO INT NOT NULL"},
                 {"PRIMARY KEY (STATIONID, WSTR, SEQNO)"}});
    // The capture time is a REAL here, in CREDAYTIRL; the datetime column CREDAYTIME that the
    // indexes use is added later by AddedColumns.
    t.push_back({"ORVIK_MAIN",
                 {"STATIONID INT NOT NULL", "SEQNO INT NOT NULL", "CREDAYTIRL REAL", "DOCID VARCHAR(120)",
                  "TEXTIN LONGBLOB", "PDFOUT LONGBLOB", "PDFZIP INT NOT NULL DEFAULT 0", "SIGNATURE VARCHAR(100)",
                  "EMAILS LONGBLOB"},
                 {"PRIMARY KEY (STATIONID, SEQNO)", "UNIQUE (CREDAYTIRL, STATIONID, SEQNO)"}});
    // LASTUPDATE is filled on insert. There is no ON UPDATE clause, so later changes to the row
    // move it only when the statement sets it.
    t.push_back({"ORVIK_PNAME",
                 {"STATIONID INT NOT NULL DEFAULT 0", "PNAME VARCHAR(200) NOT NULL",
                  "LASTUPDATE TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP"},
                 {"PRIMARY KEY (STATIONID,PNAME)"},
                 "the property names of a station, which the tools read on both engines"});
    // PRID is different in each row, so the UNIQUE entry that ends in it cannot refuse a repeated
    // property; it serves as an index for looking up a document's properties.
    t.push_back({"ORVIK_PROP",
                 {"PRID INT NOT NULL AUTO_INCREMENT", "STATIONID INT NOT NULL", "SEQNO INT NOT NULL",
                  "PNAME VARCHAR(200) NOT NULL", "PVALUE VARCHAR(250)"},
                 {"PRIMARY KEY (PRID)", "UNIQUE (STATIONID, SEQNO, PNAME, PRID)"}});
    t.push_back({"ORVIK_SCANPATH",
                 {"STATIONID INT NOT NULL", "SEQNO INT NOT NULL", "FILENAME VARCHAR(260)", "SCANDATE DATETIME"},
                 {},
                 "the scanned file of a document (filing of SCANPATHNAME, cleanup)"});
    t.push_back({"ORVIK_SOURCE", {"STATIONID INT NOT NULL", "SRC VARCHAR(20) NOT NULL", "FULLNAME VARCHAR(200)"},
                 {"PRIMARY KEY (STATIONID, SRC)"},
                 "the source codes of a station (filing's cache of recorded sources)"});
    t.push_back({"ORVIK_SRC_PROP",
                 {"STATIONID INT NOT NULL", "SEQNO INT NOT NULL", "PNAME VARCHAR(200) NOT NULL", "PVALUE VARCHAR(250)"},
                 {},
                 kSrcProp});
    t.push_back({"ORVIK_WORD", {"WID INT NOT NULL AUTO_INCREMENT", "WSTR VARCHAR(200) NOT NULL"},
                 {"PRIMARY KEY (WID)", "UNIQUE (WSTR)"},
                 "the words of the word index, numbered by the server"});
    return t;
}

// Reason texts shared by several rows of AddedColumns.
const char* const kFiled = "written when a document is filed";
const char* const kRead = "read by the query tools and the database processor's cache";

// Case is ignored because a server may report a table name in another case than the script's, as
// MySQL does on some platforms.
bool SameName(const std::string& a, const std::string& b)
{
    return platform::OrdinalCompareNoCase(a, b) == 0;
}

} // namespace

// Only the exact text "adomssql" selects MS SQL; everything else, also the same word in capitals,
// means MySQL.
cENGINE EngineOf(const std::string& db_type)
{
    return db_type == "adomssql" ? cENGINE::MsSql : cENGINE::MySql;
}

// The reverse of EngineOf: the name given for an engine leads back to that engine.
const char* EngineName(cENGINE engine)
{
    return engine == cENGINE::MsSql ? "adomssql" : "mysql";
}

// The first call builds the lists of both engines, and they live until the program ends, so
// callers may keep the reference.
const std::vector<cTABLEDEF>& Tables(cENGINE engine)
{
    static const std::vector<cTABLEDEF> ms = MsSqlTables();
    static const std::vector<cTABLEDEF> my = MySqlTables();
    return engine == cENGINE::MsSql ? ms : my;
}

// Columns come first and keys after them, one item to a line. ScriptColumns depends on that order,
// because it stops at the primary key.
std::string Script(const cTABLEDEF& table, cENGINE engine)
{
    std::string text = "CREATE TABLE " + table.Name + " (\r\n";
    bool first = true;
    // The comma goes before each item but the first, so none is left hanging before the closing
    // bracket, whether or not the table has keys.
    auto add = [&](const std::string& item) {
        if (!first)
            text += ",\r\n";
        text += "  " + item;
        first = false;
    };
    for (const std::string& c : table.Columns)
        add(c);
    for (const std::string& k : table.Keys)
        add(k);
    text += " )";
    if (engine == cENGINE::MySql)
        text += "\r\nENGINE=InnoDb";
    return text;
}

// The map sorts the scripts by table name. That order is free to differ from the definitions'
// order, since no script refers to another table.
std::map<std::string, std::string> TableScripts(cENGINE engine)
{
    std::map<std::string, std::string> scripts;
    for (const cTABLEDEF& t : Tables(engine))
        scripts[t.Name] = Script(t, engine);
    return scripts;
}

// Cuts the script's body into pieces at commas and line ends and takes the first word of each
// piece, up to the primary key. The MySQL script of ORVIK_SOURCE gives STATIONID, SRC and
// FULLNAME. A text without "(" gives an empty list.
std::vector<std::string> ScriptColumns(const std::string& script)
{
    std::vector<std::string> names;
    // The body lies between the first "(" and the last ")": what follows
    // it ("ENGINE=InnoDb") names no column.
    const std::size_t open = script.find('(');
    if (open == std::string::npos)
        return names;
    const std::size_t close = script.rfind(')');
    // Without a usable closing bracket the body runs to the end of the text.
    const std::size_t end = close == std::string::npos || close < open ? script.size() : close;
    std::vector<std::string> items;
    std::string item;
    char quote = 0;
    for (std::size_t i = open + 1; i < end; ++i) {
        const char c = script[i];
        // Within quotes a comma or line end belongs to the piece; only the same quote character
        // ends the quoted part.
        if (quote) {
            if (c == quote)
                quote = 0;
            item += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            item += c;
        } else if (c == ',' || c == '\r' || c == '\n') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty())
        items.push_back(item);
    for (const std::string& piece : items) {
        // Script indents each item by two blanks, so the word starts at the first character that
        // is not a blank; a piece of blanks alone is skipped.
        const std::size_t from = piece.find_first_not_of(" \t");
        if (from == std::string::npos)
            continue;
        const std::size_t to = piece.find_first_of(" \t", from);
        const std::string word = piece.substr(from, to == std::string::npos ? std::string::npos : to - from);
        if (word.empty())
            continue;
        // Ends the whole loop, not just this piece: "PRIMARY KEY (STATIONID, SRC)" was cut at its
        // comma, and "SRC)" would follow as a name. A key list therefore has to begin with its
        // primary key.
        if (word == "PRIMARY")
            break;
        names.push_back(word);
    }
    return names;
}

// Rows give table, column, type and reason, and are run from top to bottom. A column listed here
// must not stand in the same engine's table script as well, or the ALTER would fail on a new
// database. No type says NOT NULL, so the columns can be added to tables that already hold rows.
const std::vector<cADDEDCOLUMN>& AddedColumns(cENGINE engine)
{
    // MySQL: the script's ORVIK_MAIN lacks what filing writes and the tools
    // read. SRC comes first: the oldest databases lack only it.
    static const std::vector<cADDEDCOLUMN> my = {
        {"ORVIK_MAIN", "SRC", "VARCHAR(20)", kFiled},
        {"ORVIK_MAIN", "CUSTOMERID", "VARCHAR(200)", kRead},
        {"ORVIK_MAIN", "CREDAYTIME", "DATETIME", "the capture time, written when a document is filed"},
        {"ORVIK_MAIN", "IMGEXT", "VARCHAR(10)", kRead},
        {"ORVIK_MAIN", "IMGSIZE", "INT", kFiled},
        {"ORVIK_MAIN", "DOCREAD", "DATETIME", kRead},
        {"ORVIK_MAIN", "DOCDATE", "DATETIME", kFiled},
        {"ORVIK_MAIN", "TABID", "VARCHAR(50)", "read and cleared by the property rebuild, copied by the cache"},
        {"ORVIK_MAIN", "BRANCHID", "INT", kFiled},
    };
    // MS SQL Server: the signature and recipients that filing of a ".dbe"
    // writes, and TABID.
    static const std::vector<cADDEDCOLUMN> ms = {
        {"ORVIK_MAIN", "SIGNATURE", "NVARCHAR(100) COLLATE Greek_CI_AI_KS_WS", "written from the .dbe hand-off file"},
        {"ORVIK_MAIN", "EMAILS", "IMAGE", "written from the .dbe hand-off file"},
        {"ORVIK_MAIN", "TABID", "NVARCHAR(50) COLLATE Greek_CI_AI_KS_WS",
         "read and cleared by the property rebuild, copied by the cache"},
    };
    return engine == cENGINE::MsSql ? ms : my;
}

// Plain ADD without the word COLUMN, because MS SQL Server does not accept that word here and
// MySQL does without it.
std::string AddColumnStatement(const cADDEDCOLUMN& column)
{
    return std::string("ALTER TABLE ") + column.Table + " ADD " + column.Name + " " + column.Type;
}

// Joins the script's columns with the added ones, in that order. For ORVIK_MAIN on MySQL these are
// nine from the script and nine added. The table name may be in any case.
std::vector<std::string> ExpectedColumns(cENGINE engine, const std::string& table)
{
    std::vector<std::string> names;
    for (const cTABLEDEF& t : Tables(engine)) {
        if (SameName(t.Name, table))
            names = ScriptColumns(Script(t, engine));
    }
    // A table without a script stays unknown with an empty list; added columns alone must not make
    // it look known.
    if (names.empty())
        return names;
    for (const cADDEDCOLUMN& c : AddedColumns(engine)) {
        if (SameName(c.Table, table))
            names.push_back(c.Name);
    }
    return names;
}

// One list for both engines, so a name in it need not exist on each: CREDAYTIRL is defined only
// for MySQL. The two key columns and the contents TEXTIN and PDFOUT are not in it.
const std::vector<std::string>& DocumentColumns()
{
    static const std::vector<std::string> columns = {"CREDAYTIME", "CREDAYTIRL", "DOCID",   "DOCDATE", "SRC",
                                                     "BRANCHID",   "IMGSIZE",    "CUSTOMERID", "IMGEXT", "DOCREAD",
                                                     "SIGNATURE",  "EMAILS",     "TABID"};
    return columns;
}

// Names such as K1 return on several tables, which works because both engines keep index names per
// table. On MySQL the statements that use CREDAYTIME, CUSTOMERID or SRC need the added columns to
// be there first.
const std::vector<std::string>& IndexStatements()
{
    static const std::vector<std::string> statements = {
        "CREATE INDEX K1 ON ORVIK_LEX (STATIONID, SEQNO)",
        "CREATE INDEX K1 ON ORVIK_PROP (STATIONID, PNAME)",
        "CREATE INDEX K2 ON ORVIK_PROP (STATIONID, SEQNO, PNAME)",
        "CREATE INDEX K1 ON ORVIK_MAIN (CREDAYTIME, STATIONID, SEQNO)",
        "CREATE INDEX K2 ON ORVIK_MAIN (STATIONID, CREDAYTIME, DOCID)",
        "CREATE INDEX K3 ON ORVIK_MAIN (STATIONID, CUSTOMERID, SEQNO)",
        "CREATE INDEX K4 ON ORVIK_MAIN ( STATIONID, DOCID, SEQNO)",
        "CREATE INDEX K5 ON ORVIK_MAIN ( CREDAYTIME, SRC, STATIONID, SEQNO)",
        // A word's documents: the query finds the words and then their
        // links by WID; without it every link of every document is read.
        "CREATE INDEX K2 ON ORVIK_LEX (WID, STATIONID, SEQNO)",
    };
    return statements;
}

// Takes the word after " ON ": from "CREATE INDEX K1 ON ORVIK_LEX (STATIONID, SEQNO)" it returns
// "ORVIK_LEX". The blank before the bracket ends the name, so the statements above must keep it.
// Without " ON " the result is empty.
std::string IndexTable(const std::string& statement)
{
    const std::size_t on = statement.find(" ON ");
    if (on == std::string::npos)
        return {};
    // Steps over the four characters of " ON ".
    const std::size_t from = on + 4;
    const std::size_t to = statement.find(' ', from);
    return statement.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The types repeat those in AddedColumns for MS SQL and in the MySQL table script; a change to one
// has to be made in the other.
std::string SignatureColumnStatement(cENGINE engine)
{
    return std::string("ALTER TABLE ORVIK_MAIN ADD SIGNATURE ") +
           (engine == cENGINE::MsSql ? "NVARCHAR(100) COLLATE Greek_CI_AI_KS_WS" : "VARCHAR(100)");
}

// As with SIGNATURE, the types match the definitions above: IMAGE in the added columns for MS SQL,
// LONGBLOB in the MySQL script.
std::string EmailsColumnStatement(cENGINE engine)
{
    return std::string("ALTER TABLE ORVIK_MAIN ADD EMAILS ") + (engine == cENGINE::MsSql ? "IMAGE" : "LONGBLOB");
}

const char* const kEmethodColumnStatement = "ALTER TABLE ORVIK_EMAIL ADD EMETHOD VARCHAR(200)";

// MySQL syntax only; the "%" lets it list the tables whose names begin with ORVIK.
const char* const kTableStatusQuery = "SHOW TABLE STATUS LIKE 'ORVIK%' ";

// The name is put in backticks and each backtick within it is doubled, so a`b becomes `a``b` and
// stays one name. CONVERT TO changes the text already stored as well as the table's default for
// new columns.
std::string ConvertToUtf8Statement(const std::string& table)
{
    std::string quoted = "`";
    for (char c : table) {
        quoted += c;
        if (c == '`')
            quoted += '`';
    }
    quoted += '`';
    return "ALTER TABLE " + quoted + " CONVERT TO CHARACTER SET utf8 COLLATE utf8_general_ci";
}

// Tests only the beginning, so "utf8_general_ci" and the utf8mb4 collations both pass. A text
// shorter than four characters is simply unequal.
bool IsUtf8Collation(const std::string& collation)
{
    return collation.compare(0, 4, "utf8") == 0;
}

// The full list of statements for an empty database, in the order in which they have to run.
std::vector<std::string> NewDatabaseStatements(cENGINE engine)
{
    std::vector<std::string> statements;
    for (const auto& [name, script] : TableScripts(engine)) {
        (void)name;
        statements.push_back(script);
    }
    // Has to come before the indexes: on MySQL the index on ORVIK_MAIN (CREDAYTIME, STATIONID,
    // SEQNO) names a column that exists only after this step.
    for (const cADDEDCOLUMN& c : AddedColumns(engine))
        statements.push_back(AddColumnStatement(c));
    for (const std::string& s : IndexStatements())
        statements.push_back(s);
    return statements;
}

// Runs the statements one by one and stops at the first that fails. It is meant for a database
// without these tables, since CREATE TABLE fails on one that exists.
void MakeNewDatabase(platform::TADOConnection& connection, cENGINE engine)
{
    for (const std::string& statement : NewDatabaseStatements(engine)) {
        try {
            connection.Execute(statement);
        } catch (const platform::EDatabaseError& e) {
            // Puts the failing statement in front of the server's message and passes the state and
            // native error on, so that callers can still tell errors apart by code.
            throw platform::EDatabaseError(statement + " failed: " + e.what(), e.SqlState(), e.NativeError());
        }
    }
}

// Asks the server for the columns a table really has, unlike ExpectedColumns, which reads the
// scripts. A missing table gives no rows on MS SQL but an error from SHOW FIELDS on MySQL, so
// AddMissingColumns first checks that the table exists.
std::vector<std::string> ServerColumns(platform::TADOConnection& connection, cENGINE engine, const std::string& table)
{
    platform::TADOQuery query(&connection);
    std::vector<std::string> names;
    if (engine == cENGINE::MsSql) {
        // Only the table that the statements' unqualified name reaches:
        // another schema of the database may hold one of the same name.
        query.SetSQL("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = :TABLENAME "
                     "AND TABLE_SCHEMA = OBJECT_SCHEMA_NAME(OBJECT_ID(:TABLENAME))");
        query.Parameters().ParamByName("TABLENAME").SetString(table);
        query.Open();
        for (; !query.Eof(); query.Next())
            names.push_back(query.FieldByName("COLUMN_NAME").AsString());
    } else {
        query.SetSQL("SHOW FIELDS FROM `" + table + "`");
        query.Open();
        for (; !query.Eof(); query.Next())
            names.push_back(query.FieldByName("FIELD").AsString());
    }
    return names;
}

// Brings an older database up to the added columns and returns the statements it ran. A second run
// finds the columns in place and returns an empty list. Tables and indexes are not made here.
std::vector<std::string> AddMissingColumns(platform::TADOConnection& connection, cENGINE engine)
{
    std::vector<std::string> run;
    const std::vector<std::string> tables = connection.GetTableNames();
    // The live columns by table, read once for each: the nine MySQL rows for ORVIK_MAIN need one
    // query. The list is not refreshed after an ALTER, which is enough while no column is listed
    // twice.
    std::map<std::string, std::vector<std::string>> columns;
    for (const cADDEDCOLUMN& c : AddedColumns(engine)) {
        const bool exists = std::any_of(tables.begin(), tables.end(),
                                        [&](const std::string& t) { return SameName(t, c.Table); });
        // A missing table is passed over, since an ALTER on it would fail and stop the rest.
        if (!exists)
            continue;
        auto it = columns.find(c.Table);
        if (it == columns.end())
            it = columns.emplace(c.Table, ServerColumns(connection, engine, c.Table)).first;
        const auto& have = it->second;
        if (std::any_of(have.begin(), have.end(), [&](const std::string& n) { return SameName(n, c.Name); }))
            continue;
        const std::string statement = AddColumnStatement(c);
        connection.Execute(statement);
        // Recorded only after Execute has returned, so the result names no statement that failed.
        run.push_back(statement);
    }
    return run;
}

} // namespace schema
