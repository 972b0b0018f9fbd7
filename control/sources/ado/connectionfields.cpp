/*
 * Converts between connection strings and the plain fields of a cCONNFIELDS. Reading goes through
 * Fill, which maps the several key spellings of ADO and ODBC onto one field each; writing picks
 * one fixed form by the engine and passes the values through Quoted. The two directions meet in
 * BuildConnectionString, which reads the old string again when no new password is given.
 */
#include "control/sources/ado/connectionfields.h"

#include "platform/base/text.h"
#include "platform/db/dbconnstr.h"

namespace {

bool Is(const std::string& key, const char* name)
{
    return platform::AnsiSameText(key, name);
}

// A value as an item of a connection string.
std::string Quoted(const std::string& value)
{
    // The empty test comes first because front() and back() need at least one character.
    const bool plain = value.find_first_of(";{}") == std::string::npos &&
                       (value.empty() || (value.front() != ' ' && value.back() != ' '));
    if (plain)
        return value;
    std::string out = "{";
    // A closing brace inside the value is doubled so that it does not end the item: a}b;c becomes
    // {a}}b;c}.
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out + "}";
}

// Adds the items to what fields already holds, which lets the nested call below work on the same
// object. For the text fields a later item overwrites an earlier one, while MsSql can only turn
// true.
void Fill(cCONNFIELDS& fields, const std::vector<platform::TConnectionItem>& items)
{
    for (const platform::TConnectionItem& item : items) {
        const std::string& k = item.key;
        // The value of this item is itself a connection string, so its items are read as if they
        // stood in the outer one.
        if (Is(k, "Extended Properties"))
            Fill(fields, platform::ParseConnectionString(item.value));
        else if (Is(k, "Provider"))
            fields.MsSql = fields.MsSql || platform::AnsiSameText(item.value.substr(0, 8), "SQLOLEDB");
        else if (Is(k, "Driver"))
            fields.MsSql = fields.MsSql || item.value.find("SQL Server") != std::string::npos ||
                           platform::AnsiSameText(item.value, "FreeTDS");
        else if (Is(k, "Server") || Is(k, "Data Source"))
            fields.Server = item.value;
        else if (Is(k, "Port"))
            fields.Port = item.value;
        else if (Is(k, "Database") || Is(k, "Initial Catalog"))
            fields.Database = item.value;
        else if (Is(k, "Uid") || Is(k, "User ID") || Is(k, "User"))
            fields.User = item.value;
        else if (platform::IsPasswordKey(k))
            fields.Password = item.value;
    }
}

} // namespace

cCONNFIELDS ConnectionFields(const std::string& stored)
{
    cCONNFIELDS fields;
    Fill(fields, platform::ParseConnectionString(stored));
    return fields;
}

std::string BuildConnectionString(const cCONNFIELDS& fields, const std::string& current)
{
    const std::string password = fields.Password.empty() ? ConnectionFields(current).Password : fields.Password;
    std::string out;
    if (fields.MsSql) {
        // The port has no item of its own here: server db with port 1433 gives the Data Source
        // db,1433.
        std::string server = platform::Trim(fields.Server);
        if (!platform::Trim(fields.Port).empty())
            server += "," + platform::Trim(fields.Port);
        out = "Provider=SQLOLEDB.1;Data Source=" + Quoted(server) + ";Initial Catalog=" +
              Quoted(platform::Trim(fields.Database)) + ";User ID=" + Quoted(platform::Trim(fields.User)) +
              ";Password=" + Quoted(password) + ";";
    } else {
        out = "Driver={MariaDB Unicode};Server=" + Quoted(platform::Trim(fields.Server)) + ";";
        if (!platform::Trim(fields.Port).empty())
            out += "Port=" + Quoted(platform::Trim(fields.Port)) + ";";
        out += "Database=" + Quoted(platform::Trim(fields.Database)) + ";Uid=" + Quoted(platform::Trim(fields.User)) +
               ";Pwd=" + Quoted(password) + ";";
    }
    return out;
}
