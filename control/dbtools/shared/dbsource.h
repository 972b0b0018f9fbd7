// What every database tool window shares: the database definitions of the
// settings found by alias, its connection string shown with the password
// masked, one connection of the window's own, and the recording of an
// engine choice in the machine settings.
#pragma once

#include "platform/db/db.h"
#include "support/settings/pdfindex.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class cENVIRON;

// What a tool needs of the program around it; the control program gives
// its own, the tests theirs.
struct cDBTOOLHOST {
    // Signals every running worker program to reload its settings.
    std::function<void()> NotifyPrograms;
    // May this user write the machine settings.
    std::function<bool()> MayWriteSettings;
    // A new, closed connection (tests record the statements of an engine
    // without a server here); null: through unixODBC.
    std::function<std::unique_ptr<platform::TADOConnection>()> NewConnection;
};

// The aliases of the database definitions in the order of the settings
// (ascending definition number).
std::vector<std::string> DatabaseAliases(const cENVIRON& env);
// The number and definition of an alias; false when none has it.
bool FindDatabase(const cENVIRON& env, const std::string& alias, std::int32_t& number, cPDFINDEX& definition);

// FillDatabaseList's choice: the entry chosen before when its position is
// still valid among count entries, else the first, else none (-1).
int KeptIndex(int index, std::size_t count);

// The column names of ORVIK_MAIN on an open connection (raises
// EDatabaseError), and a name among them compared without case.
std::vector<std::string> MainColumns(platform::TADOConnection& connection);
bool HasColumn(const std::vector<std::string>& names, const std::string& name);

// The connection string as shown to the operator: every password masked.
std::string ShownConnectionString(const std::string& connect);

// The definition of an alias; false, with "Did not find an entry for "
// and the alias shown, when none has it.
bool SourceOfAlias(const cENVIRON& env, const std::string& alias, cPDFINDEX& definition);
// Connects the tool's connection (closed first) with the definition's
// connection string; false, with "Connection string not defined!" or the
// server's text shown, when it cannot.
bool ConnectToSource(platform::TADOConnection& connection, const cPDFINDEX& definition);
// Closes the connection when open; a window that closes ignores errors.
void CloseConnection(platform::TADOConnection* connection);

// A new connection of the host, without login prompt.
std::unique_ptr<platform::TADOConnection> NewToolConnection(const cDBTOOLHOST& host);

// The error of a failed connection or statement as shown: the server's own
// text, never the connection string (a password in it blanked when the
// driver quoted it).
std::string ErrorText(const std::exception& e);

// Records the engine of a definition: "dbType" under the definition's key
// of the machine settings and in the settings in force; then the running
// programs reload. Only on a change, only for a user who may write the
// machine settings and only when the operator confirms. False when the
// engine is not the one of the definition afterwards (refused, declined or
// not written); every outcome is told in a message box.
bool RecordEngine(cENVIRON& env, const cDBTOOLHOST& host, std::int32_t number, const std::string& alias,
                  const std::string& engine);
