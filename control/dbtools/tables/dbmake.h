// The table maker ("Make database tables", TDbMakeForm) as a model: the
// chosen database definition and engine, the CREATE TABLE scripts of that
// engine (support/schema), and the operations on the chosen database:
// make the tables, make the indexes again, test Greek text, convert MySQL
// tables to UTF-8, add the signature and recipient columns. Messages and
// questions go through the message boxes (ShowMsgBox).
#pragma once

#include "control/dbtools/shared/dbsource.h"
#include "support/schema/schema.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class cENVIRON;

class cDBMAKE {
public:
    cDBMAKE(cENVIRON& env, cDBTOOLHOST host);

    // --- What the window shows ---------------------------------------------
    std::vector<std::string> Aliases; // the alias list
    int AliasIndex = -1;              // chosen alias, -1 none
    std::string AliasHint;            // the alias list's hint
    int EngineIndex = 1;              // 0 "Microsoft SQL", 1 "MySql"
    std::string EngineName = "mysql"; // "adomssql" or "mysql"
    std::map<std::string, std::string> Scripts;
    std::string Memo;                 // the scripts joined by ";" CR LF CR LF
    bool MakeEnabled = false;

    // --- Events ---------------------------------------------------------------
    // Form shown: the aliases again, the first chosen.
    void FillDatabaseList();
    // An alias chosen (index into Aliases, -1 none).
    void ChooseAlias(int index);
    // An engine chosen: 0 MS SQL Server, 1 MySQL.
    void ChooseEngine(int index);

    // "Make": the tables of the script map, then the indexes.
    void Make();
    // "Index".
    void Indexes();
    // "Test": Greek letters written, read back in order and removed.
    void GreekTest();
    // "To Utf8".
    void ToUtf8();
    // "Fields".
    void Fields();

    // Opens the chosen database (the engine recorded first); true when open.
    bool OpenSelectedDatabase();
    // Do the table's columns match its script and what the system adds?
    bool FieldsMatch(const std::string& table);

    platform::TADOConnection* Connection() { return connection_.get(); }
    void CloseConnection();

private:
    void ShowScripts();
    void CreateIndexes();
    bool Chosen(std::int32_t& number, cPDFINDEX& definition) const;

    cENVIRON& env_;
    cDBTOOLHOST host_;
    std::unique_ptr<platform::TADOConnection> connection_;
};
