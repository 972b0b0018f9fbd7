/*
 * Creates and maintains the tables of a chosen database. Choosing an alias loads its engine, and
 * the engine selects the scripts that fill Memo and drive Make. Each operation starts with
 * OpenSelectedDatabase, which records the engine choice before it connects, and they all share one
 * connection. Most failures of a single statement are shown and the work goes on, so a finished
 * run does not mean that each statement succeeded.
 */
#include "control/dbtools/tables/dbmake.h"

#include "platform/base/text.h"
#include "platform/proc/application.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"

#include <algorithm>
#include <cstdio>

namespace {

// Ignores case, since servers may report table and column names in another case than the scripts
// use.
bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return platform::OrdinalCompareNoCase(n, name) == 0; });
}

void Message(const std::string& text)
{
    ShowMsgBox(text, platform::MB_OK);
}

// The 24 Greek small letters of code page 1253, final sigma left out.
const char kGreekLetters[] = "\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xF6\xF7"
                             "\xF8\xF9";

} // namespace

cDBMAKE::cDBMAKE(cENVIRON& env, cDBTOOLHOST host) : env_(env), host_(std::move(host))
{
    // Starts on MySQL, so Scripts and Memo are filled before an alias is chosen.
    ChooseEngine(1);
}

void cDBMAKE::FillDatabaseList()
{
    Aliases = DatabaseAliases(env_);
    ChooseAlias(Aliases.empty() ? -1 : 0);
}

bool cDBMAKE::Chosen(std::int32_t& number, cPDFINDEX& definition) const
{
    // Rejects -1 as well as a position past the end of the list, so the callers need no range
    // check of their own.
    if (AliasIndex < 0 || AliasIndex >= static_cast<int>(Aliases.size()))
        return false;
    return FindDatabase(env_, Aliases[static_cast<std::size_t>(AliasIndex)], number, definition);
}

void cDBMAKE::ChooseAlias(int index)
{
    AliasIndex = index;
    std::int32_t number = 0;
    cPDFINDEX definition;
    if (!Chosen(number, definition)) {
        AliasHint = "Empty connection string";
    } else {
        AliasHint = ShownConnectionString(definition.AdoCoStr);
        EngineName = definition.dbType;
    }
    // Anything but "adomssql" selects MySQL, an empty dbType included. Without a definition,
    // EngineName still holds the previous engine, which therefore stays selected.
    ChooseEngine(EngineName == "adomssql" ? 0 : 1);
    // Make switches this off at its end; choosing an alias switches it on again, while choosing an
    // engine does not.
    MakeEnabled = true;
}

void cDBMAKE::ChooseEngine(int index)
{
    // Any index other than 0 means MySQL, so -1 from an empty selection is accepted too.
    EngineIndex = index == 0 ? 0 : 1;
    EngineName = EngineIndex == 0 ? "adomssql" : "mysql";
    Scripts = schema::TableScripts(schema::EngineOf(EngineName));
    ShowScripts();
}

void cDBMAKE::ShowScripts()
{
    Memo.clear();
    for (const auto& [name, script] : Scripts) {
        (void)name;
        // The separator goes in front of each script but the first, so the text does not end with
        // one.
        if (!Memo.empty())
            Memo += ";\r\n\r\n";
        Memo += script;
    }
}

void cDBMAKE::CloseConnection()
{
    if (connection_ && connection_->Connected()) {
        try {
            connection_->Close();
        } catch (const std::exception&) {
        }
    }
}

bool cDBMAKE::OpenSelectedDatabase()
{
    std::int32_t number = 0;
    cPDFINDEX definition;
    if (!Chosen(number, definition))
        return false;
    // The engine chosen here becomes the engine of the definition for every
    // program, but only as RecordEngine allows.
    if (!RecordEngine(env_, host_, number, definition.AdoAlias, EngineName))
        return false;
    // The open connection may belong to another alias; its object is reused with the new
    // connection string.
    CloseConnection();
    if (definition.AdoCoStr.empty())
        return false;
    if (!connection_)
        connection_ = NewToolConnection(host_);
    try {
        connection_->SetConnectionString(definition.AdoCoStr);
        connection_->Open();
    } catch (const std::exception& e) {
        Message(ErrorText(e));
        return false;
    }
    return true;
}

// Compares both ways, so a missing column and an extra one each count as a mismatch, while order
// and types play no part. Needs an open connection, because it dereferences connection_.
bool cDBMAKE::FieldsMatch(const std::string& table)
{
    const auto script = Scripts.find(table);
    // A table without a script has nothing to be compared with and counts as matching.
    if (script == Scripts.end())
        return true;
    const schema::cENGINE engine = schema::EngineOf(EngineName);
    std::vector<std::string> expected = schema::ExpectedColumns(engine, table);
    // When the schema lists no columns for this table, the names are taken from its CREATE TABLE
    // script instead.
    if (expected.empty())
        expected = schema::ScriptColumns(script->second);
    std::vector<std::string> have;
    try {
        have = schema::ServerColumns(*connection_, engine, table);
    } catch (const std::exception& e) {
        Message("GetFieldNames failed: " + ErrorText(e));
        return false;
    }
    for (const std::string& name : expected) {
        if (!Contains(have, name))
            return false;
    }
    for (const std::string& name : have) {
        if (!Contains(expected, name))
            return false;
    }
    return true;
}

void cDBMAKE::Make()
{
    if (!OpenSelectedDatabase())
        return;
    std::vector<std::string> tables;
    try {
        // If this fails, the list stays empty: no table counts as existing, and the loop below
        // goes straight to the scripts without offering a drop.
        tables = connection_->GetTableNames();
    } catch (const std::exception& e) {
        Message(ErrorText(e));
    }
    // The columns the system adds to its tables go in first: a table that
    // lacks only those is brought up to date, never offered for dropping.
    const schema::cENGINE engine = schema::EngineOf(EngineName);
    try {
        schema::AddMissingColumns(*connection_, engine);
    } catch (const std::exception& e) {
        Message(ErrorText(e));
    }
    // Scripts is a map, so the tables are handled in order of name.
    for (const auto& [name, script] : Scripts) {
        if (Contains(tables, name)) {
            std::string text = "Table " + name + " already exists.\r\n";
            // A table that already matches is reported and left alone with its data.
            if (FieldsMatch(name)) {
                Message(text);
                continue;
            }
            text += "But fields do not match!\r\nDrop and create again?";
            // Dropping loses the table's rows, so No is the default, and any answer but Yes keeps
            // the table and moves on to the next.
            if (ShowMsgBox(text, platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) !=
                platform::IDYES)
                continue;
            const std::string drop = "DROP TABLE " + name;
            try {
                connection_->Execute(drop);
            } catch (const std::exception& e) {
                Message(drop + " failed: " + ErrorText(e));
                // A failed drop ends the loop, so later tables are not handled; the column and
                // index steps below still run.
                break;
            }
        }
        if (script.empty())
            continue;
        try {
            connection_->Execute(script);
        } catch (const std::exception& e) {
            Message(ErrorText(e));
        }
    }
    // The same for the tables just made, before the indexes that name
    // their columns.
    try {
        schema::AddMissingColumns(*connection_, engine);
    } catch (const std::exception& e) {
        Message(ErrorText(e));
    }
    CreateIndexes();
    CloseConnection();
    // Set even when statements failed; the operator has to choose an alias again before another
    // run.
    MakeEnabled = false;
}

// Shared by Make and Indexes, which open the connection beforehand and close it afterwards. A
// failing statement, such as one for an index that already exists, is shown and the next one is
// still tried.
void cDBMAKE::CreateIndexes()
{
    for (const std::string& statement : schema::IndexStatements()) {
        Message("About to create index on " + schema::IndexTable(statement));
        try {
            connection_->Execute(statement);
        } catch (const std::exception& e) {
            Message(statement + " failed: " + ErrorText(e));
        }
    }
    Message("Add index operation finished!");
}

void cDBMAKE::Indexes()
{
    if (!OpenSelectedDatabase())
        return;
    CreateIndexes();
    CloseConnection();
}

void cDBMAKE::GreekTest()
{
    if (!OpenSelectedDatabase())
        return;
    // Run before and after the test: the first run clears rows left by an interrupted test, the
    // second removes the new ones. The pattern matches words that start with "TEST" and a space.
    const std::string remove = "DELETE FROM ORVIK_WORD WHERE WSTR LIKE 'TEST %' ";
    try {
        connection_->Execute(remove);
    } catch (const std::exception& e) {
        Message("Delete error: " + ErrorText(e));
    }
    // Stops at the terminating zero of the literal, after 24 letters and so up to 24 rows.
    for (const char* letter = kGreekLetters; *letter; ++letter) {
        const std::string one(1, *letter);
        try {
            platform::TADOQuery insert(connection_.get());
            insert.SetSQL("INSERT INTO ORVIK_WORD (WSTR) VALUES(:WSTR)");
            // The letter goes in as a parameter, so the test covers the way the driver passes
            // Greek text and not just SQL literals.
            insert.Parameters().ParamByName("WSTR").SetString("TEST " + one);
            insert.ExecSQL();
        } catch (const std::exception& e) {
            Message("Insert error for " + one + ": " + ErrorText(e));
        }
    }
    try {
        platform::TADOQuery query(connection_.get());
        // The server does the sorting, so the list shows whether its collation puts the Greek
        // letters in alphabetical order.
        query.SetSQL("SELECT WSTR FROM ORVIK_WORD WHERE WSTR LIKE 'TEST %' ORDER BY WSTR");
        query.Open();
        std::string text = "Result0:\r\n";
        for (; !query.Eof(); query.Next())
            text += query.FieldByName("WSTR").AsString() + "\r\n";
        Message(text);
    } catch (const std::exception& e) {
        Message("Delete error: " + ErrorText(e));
    }
    // The test's rows are no words of any document: they go again.
    try {
        connection_->Execute(remove);
    } catch (const std::exception& e) {
        Message("Delete error: " + ErrorText(e));
    }
    CloseConnection();
}

void cDBMAKE::ToUtf8()
{
    if (!OpenSelectedDatabase())
        return;
    int ok = 0;
    int processed = 0;
    try {
        platform::TADOQuery query(connection_.get());
        query.SetSQL(schema::kTableStatusQuery);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            const std::string name = query.FieldByName("NAME").AsString();
            // Tables already in UTF-8 are counted and skipped, so the operation can be repeated
            // without converting them again.
            if (schema::IsUtf8Collation(query.FieldByName("COLLATION").AsString())) {
                ++ok;
                continue;
            }
            try {
                connection_->Execute(schema::ConvertToUtf8Statement(name));
                ++processed;
            } catch (const std::exception&) {
                // A table that fails is named here and enters neither count: of 10 tables with 6
                // already in UTF-8 and 1 failing, the summary says 6 o.k. and 3 processed.
                Message("Alter error for " + name);
            }
        }
    } catch (const std::exception& e) {
        Message(std::string(schema::kTableStatusQuery) + " error: " + ErrorText(e));
        return;
    }
    char text[200];
    std::snprintf(text, sizeof text, "Request completed, %d files already o.k., %d processed.", ok, processed);
    Message(text);
}

void cDBMAKE::Fields()
{
    if (!OpenSelectedDatabase())
        return;
    const schema::cENGINE engine = schema::EngineOf(EngineName);
    // Only the columns the table lacks: adding one that is there is no
    // work for the operator to read about.
    std::vector<std::string> have;
    try {
        // ORVIK_MAIN's present columns decide which statements run; if they cannot be read,
        // nothing is altered.
        have = schema::ServerColumns(*connection_, engine, "ORVIK_MAIN");
    } catch (const std::exception& e) {
        Message("GetFieldNames failed: " + ErrorText(e));
        return;
    }
    bool done = true;
    const std::pair<const char*, std::string> columns[] = {{"SIGNATURE", schema::SignatureColumnStatement(engine)},
                                                          {"EMAILS", schema::EmailsColumnStatement(engine)}};
    for (const auto& [name, statement] : columns) {
        // With both columns present no statement runs and the operator still gets "Done!".
        if (Contains(have, name))
            continue;
        try {
            connection_->Execute(statement);
        } catch (const std::exception& e) {
            Message(statement + " error:" + ErrorText(e));
            // One failure suppresses the final "Done!", but the other column is still tried.
            done = false;
        }
    }
    if (done)
        Message("Done!");
}
