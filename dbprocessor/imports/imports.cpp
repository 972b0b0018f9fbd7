/*
 * Supplies what the CSV imports share: finding files that are ready, reaching the database and
 * shaping field values. A scan asks ReadyFiles for paths and ScanConnection for a connection,
 * which looks up the alias and leaves the opening to PrepareDBMS. Loaders then pass a line through
 * SplitQuotedFields and the pieces through UnquoteField, in that order, because the split relies
 * on the quotes and keeps them.
 */
#include "dbprocessor/imports/imports.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "support/environ/logstream.h"

#include <sstream>

const char* const HrPasswordPlaceholder = "!";

// Returns the connection or null. With null, status is 2 for a number that is not configured and 0
// for a connection that could not be had; on success status is not written, so the caller sets it
// beforehand.
platform::TADOConnection* PrepareDBMS(cENVIRON& env, cCONNECTIONS& connections, std::int32_t number,
                                      cPDFINDEX& record, int& status)
{
    const std::shared_ptr<const cSETTINGS> s = env.Settings();
    const auto def = s->AdoMap.find(number);
    if (def == s->AdoMap.end()) {
        env.LogMessage(std::to_string(number) + " pref. not in DB list!");
        status = 2;
        return nullptr;
    }
    record = def->second;
    // A connection is created only if the number has none yet; Ready then has the last word on
    // either kind.
    if (!connections.Find(number)) {
        if (!connections.ADO_Reset1(number)) {
            status = 0;
            return nullptr;
        }
        if (!connections.Find(number)) {
            env.LogMessage(std::to_string(number) + " not in connections list!");
            status = 0;
            return nullptr;
        }
    }
    platform::TADOConnection* connection = connections.Ready(number);
    if (!connection)
        status = 0;
    return connection;
}

// Separators inside quotes do not split, and either quote character is closed only by its own
// kind. Empty fields vanish, so later ones move up: a;;"b;c" gives a and "b;c", quotes included.
// An unclosed quote takes the rest of the line.
std::vector<std::string> SplitQuotedFields(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::string field;
    char quote = 0;
    for (const char c : line) {
        if (quote) {
            if (c == quote)
                quote = 0;
            field += c;
        } else if (c == separator) {
            if (!field.empty())
                fields.push_back(field);
            field.clear();
        } else {
            if (c == '"' || c == '\'')
                quote = c;
            field += c;
        }
    }
    if (!field.empty())
        fields.push_back(field);
    return fields;
}

// Handles double quotes only; a field starting otherwise is returned unchanged. A doubled quote
// stands for one, so "a""b"x becomes a"b.
std::string UnquoteField(const std::string& field)
{
    if (field.empty() || field[0] != '"')
        return field;
    std::string out;
    for (std::size_t i = 1; i < field.size(); ++i) {
        if (field[i] == '"') {
            if (i + 1 < field.size() && field[i + 1] == '"') {
                out += '"';
                ++i;
                continue;
            }
            break; // the closing quote; what follows it is dropped
        }
        out += field[i];
    }
    return out;
}

// Exactly four characters result: "12" becomes "0012" and "123456" becomes "3456".
std::string ShapeStoreCode(const std::string& code)
{
    if (code.size() >= 4)
        return code.substr(code.size() - 4);
    return std::string(4 - code.size(), '0') + code;
}

// Restores leading zeros up to nine characters, "12345678" to "012345678"; longer values are not
// cut.
std::string PadTaxNumber(const std::string& afm)
{
    if (afm.size() >= 9)
        return afm;
    return std::string(9 - afm.size(), '0') + afm;
}

cDBIMPORTS::cDBIMPORTS(cENVIRON& env, cCONNECTIONS& connections) : env_(env), connections_(connections) {}

void cDBIMPORTS::Log(const char* label, const std::string& text)
{
    std::ostringstream line;
    line << CLR(label) << text;
    env_.LogMessage(line);
}

// True means the folder could be listed, even if no file in it was ready and paths is empty.
bool cDBIMPORTS::ReadyFiles(const std::string& folder, const char* label, std::vector<std::string>& paths)
{
    paths.clear();
    const std::string pattern = folder + "/*.csv";
    std::vector<platform::FileInfo> entries;
    if (const platform::DWORD err = platform::FindFiles(pattern, entries)) {
        // No match or no folder is an ordinary state and is not logged; other errors are also kept
        // in LastError.
        if (err != platform::ERROR_FILE_NOT_FOUND && err != platform::ERROR_PATH_NOT_FOUND) {
            LastError = err;
            Log(label, "FindFirstFile(" + pattern + ") error " + std::to_string(err));
        }
        return false;
    }
    for (const platform::FileInfo& entry : entries) {
        if (entry.IsFolder())
            continue;
        // A file is taken once its writer is done with it: it has rested,
        // and nobody holds it open for writing.
        if (!env_.IsFileRested(entry.LastWriteTime))
            continue;
        const std::string path = folder + "/" + entry.Name;
        {
            platform::FileHandle probe;
            // Share mode 0 asks for the file exclusively. The handle ends with the inner block, so
            // the loader can open the file afterwards.
            if (probe.Open(path, platform::GENERIC_READ, 0, platform::OPEN_EXISTING) != 0)
                continue;
        }
        paths.push_back(path);
    }
    return true;
}

// Takes the first configured database whose alias matches, ignoring letter case; if that one
// fails, no further entry is tried.
platform::TADOConnection* cDBIMPORTS::ScanConnection(const std::string& alias, const char* label)
{
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    for (const auto& [number, def] : s->AdoMap) {
        if (!platform::AnsiSameText(def.AdoAlias, alias))
            continue;
        cPDFINDEX record;
        int status = 0;
        platform::TADOConnection* connection = PrepareDBMS(env_, connections_, number, record, status);
        if (!connection)
            Log(label, "PrepareDBMS() error");
        return connection;
    }
    Log(label, "Could not find database " + alias);
    return nullptr;
}
