/*
 * Looks up database definitions in the settings, opens and closes connections with them, and
 * writes a changed engine to the registry. A tool typically goes from alias to definition with
 * FindDatabase or SourceOfAlias, then connects. RecordEngine keeps three places in step, in this
 * order: the registry, the settings in memory and the running programs.
 */
#include "control/dbtools/shared/dbsource.h"

#include "platform/base/text.h"
#include "platform/db/dbconnstr.h"
#include "platform/proc/application.h"
#include "platform/registry/registry.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"

#include <algorithm>

std::vector<std::string> DatabaseAliases(const cENVIRON& env)
{
    std::vector<std::string> aliases;
    for (const auto& [number, definition] : env.Settings()->AdoMap) {
        (void)number;
        aliases.push_back(definition.AdoAlias);
    }
    return aliases;
}

bool FindDatabase(const cENVIRON& env, const std::string& alias, std::int32_t& number, cPDFINDEX& definition)
{
    for (const auto& [n, d] : env.Settings()->AdoMap) {
        // The comparison is exact, case included; if two definitions share an alias, the lower
        // number wins.
        if (d.AdoAlias == alias) {
            number = n;
            definition = d;
            return true;
        }
    }
    return false;
}

int KeptIndex(int index, std::size_t count)
{
    // The sign is tested first because -1 cast to size_t would be a huge number. With 3 entries,
    // index 2 stays and index 4 becomes 0; with no entries the result is -1.
    if (index >= 0 && static_cast<std::size_t>(index) < count)
        return index;
    return count == 0 ? -1 : 0;
}

std::vector<std::string> MainColumns(platform::TADOConnection& connection)
{
    platform::TADOQuery query(&connection);
    // The condition is never true, so the server returns no rows but still describes the columns.
    query.SetSQL("SELECT * FROM ORVIK_MAIN WHERE 1=0");
    query.Open();
    std::vector<std::string> names;
    for (int i = 0; i < query.FieldCount(); ++i)
        names.push_back(query.Fields(i).FieldName());
    return names;
}

bool HasColumn(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return platform::OrdinalCompareNoCase(n, name) == 0; });
}

bool SourceOfAlias(const cENVIRON& env, const std::string& alias, cPDFINDEX& definition)
{
    std::int32_t number = 0;
    if (FindDatabase(env, alias, number, definition))
        return true;
    ShowMessage("Did not find an entry for " + alias);
    return false;
}

bool ConnectToSource(platform::TADOConnection& connection, const cPDFINDEX& definition)
{
    if (definition.AdoCoStr.empty()) {
        ShowMessage("Connection string not defined!");
        return false;
    }
    try {
        // The connection may still be open on the database chosen before, so it is closed before
        // its connection string changes.
        if (connection.Connected())
            connection.Close();
        connection.SetConnectionString(definition.AdoCoStr);
        connection.Open();
        return true;
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
        return false;
    }
}

void CloseConnection(platform::TADOConnection* connection)
{
    try {
        if (connection && connection->Connected())
            connection->Close();
    } catch (const std::exception&) {
    }
}

std::string ShownConnectionString(const std::string& connect)
{
    return platform::MaskConnectionString(connect);
}

std::unique_ptr<platform::TADOConnection> NewToolConnection(const cDBTOOLHOST& host)
{
    auto connection = host.NewConnection ? host.NewConnection() : std::make_unique<platform::TADOConnection>();
    connection->LoginPrompt = false;
    return connection;
}

// Driver messages can quote the connection string, so text from a database exception should pass
// through here before it is shown.
std::string ErrorText(const std::exception& e)
{
    return platform::BlankConnectionPasswords(e.what());
}

bool RecordEngine(cENVIRON& env, const cDBTOOLHOST& host, std::int32_t number, const std::string& alias,
                  const std::string& engine)
{
    const auto settings = env.Settings();
    const auto it = settings->AdoMap.find(number);
    if (it == settings->AdoMap.end())
        return false;
    // An unchanged engine succeeds before rights are checked or a question is asked, so users
    // without write access can still work with a correctly recorded definition.
    if (it->second.dbType == engine)
        return true;
    // A host that sets no MayWriteSettings counts as a refusal.
    if (!host.MayWriteSettings || !host.MayWriteSettings()) {
        ShowMsgBox("The database type of " + alias + " is \"" + it->second.dbType +
                       "\". Changing it needs the right to write the machine settings.",
                   platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    // The second button, No, is the default, so pressing Enter by habit changes nothing.
    if (ShowMsgBox("The database type of " + alias + " changes from \"" + it->second.dbType + "\" to \"" + engine +
                       "\" for every program of this machine.\r\nContinue?",
                   platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) != platform::IDYES)
        return false;

    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey("\\" + env.RegBase + "\\ADO\\" + std::to_string(number), true)) {
        ShowMsgBox("Failed to open registry for update!", platform::MB_OK);
        return false;
    }
    try {
        reg.WriteString("dbType", engine);
    } catch (const std::exception& e) {
        ShowMsgBox(e.what(), platform::MB_OK);
        return false;
    }
    reg.CloseKey();
    // The settings in memory change only after the registry write succeeded, so a failed write
    // leaves them with the old engine. The entry is looked up again because this works on the
    // settings object handed in, not on the one read above.
    env.UpdateSettings([&](cSETTINGS& s) {
        if (auto d = s.AdoMap.find(number); d != s.AdoMap.end())
            d->second.dbType = engine;
    });
    // The signal comes last because the programs reload on it and must find the new value already
    // written.
    if (host.NotifyPrograms)
        host.NotifyPrograms();
    return true;
}
