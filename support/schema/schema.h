// The layout of the document database, as data: the tables the table maker
// creates on each engine, their index statements, the columns added to
// tables of an older or a bare layout, and the MySQL character-set
// conversion. The table maker, the database processor's upkeep of older
// layouts and the set-up of test and demo databases all read it here, so
// that a database made by any of them is one every program works on.
//
// The CREATE TABLE scripts are kept exactly as operators have always seen
// them. What the programs need beyond them is listed apart, each entry
// with the reason:
// - tables the programs use that the scripts never made (ORVIK_WORD,
//   ORVIK_LEX, ORVIK_SCANPATH, ORVIK_SOURCE, and ORVIK_PNAME on MySQL);
// - columns of ORVIK_MAIN that filing writes or the tools read, added by
//   ALTER TABLE after the scripts ran (kAddedColumns).
// The capture time of a document is CREDAYTIME on both engines; the MySQL
// script's CREDAYTIRL stays for what older databases hold.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform {
class TADOConnection;
}

namespace schema {

enum class cENGINE { MsSql, MySql };

// "adomssql" (exactly) is MS SQL Server, every other dbType MySQL.
cENGINE EngineOf(const std::string& db_type);
// "adomssql" or "mysql".
const char* EngineName(cENGINE engine);

// One table of an engine: its column definitions (first word the column's
// name, no comma inside), its key clauses (the first one "PRIMARY ..."),
// and why the system has it when no script of the table maker names it.
struct cTABLEDEF {
    std::string Name;
    std::vector<std::string> Columns;
    std::vector<std::string> Keys;
    const char* Addition = nullptr; // null: one of the table maker's own scripts
};

// Every table of the engine, ascending by name.
const std::vector<cTABLEDEF>& Tables(cENGINE engine);

// The CREATE TABLE statement of a table: "CREATE TABLE NAME (" CR LF, the
// column definitions and keys each on a line of its own joined by ","
// CR LF, " )", and on MySQL CR LF "ENGINE=InnoDb".
std::string Script(const cTABLEDEF& table, cENGINE engine);

// Table name -> CREATE TABLE statement of every table of the engine,
// ascending by name (what the table maker shows and runs).
std::map<std::string, std::string> TableScripts(cENGINE engine);

// The column names a script defines: its body (from the first "(" to the
// last ")") split at
// commas and line breaks outside quotes, the first word of each piece, up
// to the first piece whose word is "PRIMARY".
std::vector<std::string> ScriptColumns(const std::string& script);

// A column the system adds to a table its script made.
struct cADDEDCOLUMN {
    const char* Table;
    const char* Name;
    const char* Type;
    const char* Why;
};
const std::vector<cADDEDCOLUMN>& AddedColumns(cENGINE engine);
// "ALTER TABLE <table> ADD <name> <type>".
std::string AddColumnStatement(const cADDEDCOLUMN& column);

// The columns a table of the engine has once made and brought up to date
// (its script's and the added ones); empty for a table of no script.
std::vector<std::string> ExpectedColumns(cENGINE engine, const std::string& table);

// The columns of ORVIK_MAIN that describe a document besides its key, its
// text (TEXTIN) and its file (PDFOUT, PDFZIP), in either engine's layout:
// what a copy of the document carries along where both tables have them.
const std::vector<std::string>& DocumentColumns();

// The index statements, in the order they run: the table maker's eight,
// then the word index's own on ORVIK_LEX (WID, STATIONID, SEQNO), by which
// the query reaches a word's documents.
const std::vector<std::string>& IndexStatements();
// The table an index statement is on (the word after " ON ").
std::string IndexTable(const std::string& statement);

// The statements that add the signature and recipient columns to an
// ORVIK_MAIN of the engine (the table maker's "Fields").
std::string SignatureColumnStatement(cENGINE engine);
std::string EmailsColumnStatement(cENGINE engine);

// The e-invoice method column added to an ORVIK_EMAIL of the older layout
// (which had only APGROUP), on either engine.
extern const char* const kEmethodColumnStatement;

// The MySQL character-set conversion: the query that lists the tables and
// the statement for one of them (a name read from the server, quoted).
extern const char* const kTableStatusQuery;
std::string ConvertToUtf8Statement(const std::string& table);
// A collation whose name begins "utf8" (utf8mb4 too) counts as converted.
bool IsUtf8Collation(const std::string& collation);

// Every statement that makes a new, empty database of the engine: the
// scripts, the added columns, the indexes. Each runs alone; none fails on
// an empty database.
std::vector<std::string> NewDatabaseStatements(cENGINE engine);

// Runs NewDatabaseStatements on the connection (open); the first failure
// raises EDatabaseError with the statement and the server's text.
void MakeNewDatabase(platform::TADOConnection& connection, cENGINE engine);

// The names of the table's columns as the server lists them (SHOW FIELDS
// on MySQL, INFORMATION_SCHEMA on MS SQL Server). Raises EDatabaseError.
std::vector<std::string> ServerColumns(platform::TADOConnection& connection, cENGINE engine,
                                       const std::string& table);

// Adds to the tables that exist the added columns they lack. Raises
// EDatabaseError at the first failure; a table that does not exist is
// passed over. The statements run, in order.
std::vector<std::string> AddMissingColumns(platform::TADOConnection& connection, cENGINE engine);

} // namespace schema
