#include "platform/db/dbconnstr.h"

#include "platform/db/dberror.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace platform {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool StartsWithText(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && AnsiSameText(s.substr(0, prefix.size()), prefix);
}

bool ContainsText(std::string_view s, std::string_view part)
{
    return AnsiUpperCase(s).find(AnsiUpperCase(part)) != std::string::npos;
}

// The value of the first item with one of the keys (keys compared without
// case), or "" with found false.
std::string Find(const std::vector<TConnectionItem>& items, std::initializer_list<std::string_view> keys,
                 bool* found = nullptr)
{
    for (const auto& item : items)
        for (std::string_view key : keys)
            if (AnsiSameText(item.key, key)) {
                if (found)
                    *found = true;
                return item.value;
            }
    if (found)
        *found = false;
    return {};
}

bool Has(const std::vector<TConnectionItem>& items, std::initializer_list<std::string_view> keys)
{
    bool found = false;
    Find(items, keys, &found);
    return found;
}

// The items that the provider for ODBC takes for itself (the OLE DB
// initialisation properties); it hands every other item to the driver.
bool IsProviderItem(std::string_view key)
{
    static constexpr std::string_view kOwn[] = {
        "Provider",        "Extended Properties", "Persist Security Info", "Connect Timeout",
        "Connection Timeout", "General Timeout",  "Data Source",           "User ID",
        "Password",        "Initial Catalog",     "Location",              "Mode",
        "Prompt",          "Locale Identifier",   "OLE DB Services",       "Window Handle",
    };
    for (std::string_view own : kOwn)
        if (AnsiSameText(key, own))
            return true;
    return false;
}

// Builds an ODBC connection string; values that the ODBC syntax would cut
// or read otherwise go into braces, so that the string holds exactly the
// items it was given.
class cODBCSTRING {
public:
    void Add(std::string_view key, std::string_view value)
    {
        bool brace = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"' ||
                                         value.front() == '\'');
        for (char c : value)
            if (c == ';' || c == '{' || c == '}')
                brace = true;
        Append(key, value, brace);
    }
    // A driver's name, always in braces.
    void AddDriver(std::string_view name) { Append("Driver", name, true); }
    const std::string& Text() const { return text_; }

private:
    void Append(std::string_view key, std::string_view value, bool brace)
    {
        text_ += key;
        text_ += '=';
        if (!brace) {
            text_ += value;
        } else {
            text_ += '{';
            for (char c : value) {
                text_ += c;
                if (c == '}')
                    text_ += '}';
            }
            text_ += '}';
        }
        text_ += ';';
    }

    std::string text_;
};

int LoginTimeoutOf(const std::vector<TConnectionItem>& items)
{
    bool found = false;
    const std::string value = Find(items, {"Connect Timeout", "Connection Timeout"}, &found);
    if (!found)
        return -1;
    char* end = nullptr;
    const long seconds = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || seconds < 0 || seconds > 86400)
        return -1;
    return static_cast<int>(seconds);
}

TOdbcTarget Target(const cODBCSTRING& out, TDbEngine engine, const std::vector<TConnectionItem>& items)
{
    TOdbcTarget target;
    target.connect = out.Text();
    target.engine = engine;
    target.login_timeout = LoginTimeoutOf(items);
    return target;
}

// MS SQL Server through FreeTDS. The server may be written "host",
// "host\instance", "host,port" or "tcp:host,port"; "(local)" and "." mean
// this machine.
TOdbcTarget MsSqlTarget(const std::vector<TConnectionItem>& items)
{
    std::string server = Trim(Find(items, {"Data Source", "Server", "Address", "Addr", "Network Address"}));
    if (StartsWithText(server, "tcp:"))
        server.erase(0, 4);
    std::string port;
    if (const auto comma = server.find(','); comma != std::string::npos) {
        port = Trim(server.substr(comma + 1));
        server = Trim(server.substr(0, comma));
    }
    std::string instance;
    if (const auto slash = server.find('\\'); slash != std::string::npos) {
        instance = server.substr(slash);
        server.erase(slash);
    }
    if (server == "(local)" || server == "." || AnsiSameText(server, "(localdb)"))
        server = "localhost";

    cODBCSTRING out;
    out.AddDriver("FreeTDS");
    out.Add("Server", server + instance);
    if (!port.empty())
        out.Add("Port", port);
    bool found = false;
    const std::string database = Find(items, {"Initial Catalog", "Database"}, &found);
    if (found)
        out.Add("Database", database);
    const std::string user = Find(items, {"User ID", "UID", "User"}, &found);
    if (found)
        out.Add("UID", user);
    const std::string password = Find(items, {"Password", "PWD"}, &found);
    if (found)
        out.Add("PWD", password);
    const std::string integrated = Find(items, {"Integrated Security", "Trusted_Connection"});
    if (AnsiSameText(integrated, "SSPI") || AnsiSameText(integrated, "true") || AnsiSameText(integrated, "yes"))
        out.Add("Trusted_Connection", "Yes");

    return Target(out, TDbEngine::MsSql, items);
}

// MySQL's ODBC items as MariaDB's driver knows them; the rest of the items
// (server, port, database, user, password, options, character set) keep
// their names, which both drivers share.
TOdbcTarget MySqlTarget(const std::vector<TConnectionItem>& items)
{
    cODBCSTRING out;
    out.AddDriver("MariaDB Unicode");
    for (const auto& item : items) {
        if (AnsiSameText(item.key, "Driver") || AnsiSameText(item.key, "Provider")
            || AnsiSameText(item.key, "Persist Security Info") || AnsiSameText(item.key, "Extended Properties")
            || AnsiSameText(item.key, "Connect Timeout") || AnsiSameText(item.key, "Connection Timeout"))
            continue;
        if (AnsiSameText(item.key, "Stmt"))
            out.Add("InitStmt", item.value);
        else
            out.Add(item.key, item.value);
    }
    return Target(out, TDbEngine::MySql, items);
}

TOdbcTarget PassThrough(const std::vector<TConnectionItem>& items)
{
    cODBCSTRING out;
    for (const auto& item : items) {
        if (AnsiSameText(item.key, "Driver"))
            out.AddDriver(item.value);
        else
            out.Add(item.key, item.value);
    }
    return Target(out, TDbEngine::Unknown, items);
}

TOdbcTarget OdbcTarget(const std::vector<TConnectionItem>& items)
{
    const std::string driver = Find(items, {"Driver"});
    if (ContainsText(driver, "MySQL") || ContainsText(driver, "MariaDB"))
        return MySqlTarget(items);
    if (ContainsText(driver, "SQL Server") || ContainsText(driver, "SQL Native Client")
        || ContainsText(driver, "SQLNCLI") || ContainsText(driver, "FreeTDS"))
        return MsSqlTarget(items);
    return PassThrough(items);
}

} // namespace

std::vector<TConnectionItem> ParseConnectionString(std::string_view text)
{
    std::vector<TConnectionItem> items;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // The key, up to "=" or the end of the item.
        std::size_t start = i;
        while (i < n && text[i] != '=' && text[i] != ';')
            ++i;
        TConnectionItem item;
        item.item_from = start;
        item.key = Trim(text.substr(start, i - start));
        if (i >= n || text[i] == ';') {
            ++i; // an item without "=" says nothing
            continue;
        }
        ++i; // "="
        item.value_from = i;
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i < n && (text[i] == '"' || text[i] == '\'' || text[i] == '{')) {
            // Up to the closing quote or brace; doubled, it stands for itself.
            item.quote = text[i];
            const char close = text[i] == '{' ? '}' : text[i];
            ++i;
            while (i < n) {
                if (text[i] == close) {
                    if (i + 1 < n && text[i + 1] == close) {
                        item.value += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.value += text[i++];
            }
            while (i < n && text[i] != ';')
                ++i;
        } else {
            start = i;
            while (i < n && text[i] != ';')
                ++i;
            item.value = Trim(text.substr(start, i - start));
        }
        item.value_to = i;
        ++i; // ";"
        if (!item.key.empty())
            items.push_back(std::move(item));
    }
    return items;
}

bool IsPasswordKey(std::string_view key)
{
    return AnsiSameText(key, "PWD") || AnsiSameText(key, "Password");
}

TOdbcTarget TranslateConnectionString(std::string_view stored)
{
    std::vector<TConnectionItem> items = ParseConnectionString(stored);
    bool has_provider = false;
    const std::string provider = Trim(Find(items, {"Provider"}, &has_provider));
    if (!has_provider) {
        TOdbcTarget target = OdbcTarget(items);
        target.form = "an ODBC string";
        return target;
    }

    if (StartsWithText(provider, "SQLOLEDB") || StartsWithText(provider, "SQLNCLI")
        || StartsWithText(provider, "MSOLEDBSQL")) {
        TOdbcTarget target = MsSqlTarget(items);
        target.form = "an OLE DB string of the provider " + provider;
        return target;
    }

    if (StartsWithText(provider, "MSDASQL")) {
        // The ODBC string sits in the extended properties; the items the
        // provider does not take itself go on to the driver as well, and
        // the provider's own items fill what both leave out.
        bool extended = false;
        std::vector<TConnectionItem> inner =
            ParseConnectionString(Find(items, {"Extended Properties"}, &extended));
        std::vector<std::string> where;
        if (extended)
            where.push_back("the ODBC items in Extended Properties");
        bool beside = false;
        for (const TConnectionItem& item : items) {
            if (IsProviderItem(item.key) || Has(inner, {item.key}))
                continue;
            inner.push_back(item);
            beside = true;
        }
        if (beside)
            where.push_back("the ODBC items beside it");
        auto take = [&](std::initializer_list<std::string_view> outer, std::initializer_list<std::string_view> odbc,
                        const char* key) {
            bool found = false;
            const std::string value = Find(items, outer, &found);
            if (found && !Has(inner, odbc))
                inner.push_back({key, value});
        };
        if (!Has(inner, {"Driver", "DSN"})) {
            bool found = false;
            const std::string dsn = Find(items, {"Data Source"}, &found);
            if (found) {
                inner.insert(inner.begin(), {"DSN", dsn});
                where.push_back("a data source name in Data Source");
            }
        }
        take({"User ID"}, {"UID", "User"}, "UID");
        take({"Password"}, {"PWD", "Password"}, "PWD");
        take({"Initial Catalog"}, {"Database", "DB"}, "Database");
        TOdbcTarget target = OdbcTarget(inner);
        if (const int timeout = LoginTimeoutOf(items); timeout >= 0)
            target.login_timeout = timeout;
        target.form = "an ADO string of the provider " + provider + " with ";
        if (where.empty())
            target.form += "no ODBC items";
        for (std::size_t i = 0; i < where.size(); ++i)
            target.form += (i == 0 ? "" : " and ") + where[i];
        return target;
    }
    throw EDatabaseError("Provider cannot be found. It may not be properly installed.");
}

std::string MaskConnectionString(std::string_view text)
{
    std::string out;
    for (const auto& item : ParseConnectionString(text)) {
        std::string value = item.value;
        if (IsPasswordKey(item.key))
            value = "***";
        else if (AnsiSameText(item.key, "Extended Properties"))
            value = MaskConnectionString(value);
        out += item.key;
        out += '=';
        if (value.find_first_of(";\"'{}") != std::string::npos) {
            out += '"';
            for (char c : value) {
                out += c;
                if (c == '"')
                    out += '"';
            }
            out += '"';
        } else {
            out += value;
        }
        out += ';';
    }
    return out;
}

namespace {

// A value written again after its passwords were left empty: in the quote
// or brace it was written in, the closing character doubled inside.
std::string Requoted(const std::string& value, char quote)
{
    const char close = quote == '{' ? '}' : quote;
    std::string out(1, quote);
    for (char c : value) {
        out += c;
        if (c == close)
            out += close;
    }
    return out + close;
}

// Values nest no deeper than this in any string the translation reads (a
// provider string around an ODBC string); deeper ones are left as written.
constexpr int kBlankDepth = 8;

// A value that is itself a connection string written again as inner: in
// the quote or brace it was written in, or, plain, with what stood around
// it, so that it reads as plain again.
void AppendNested(std::string& out, std::string_view text, const TConnectionItem& item, const std::string& inner)
{
    if (item.quote != 0) {
        out += Requoted(inner, item.quote);
        return;
    }
    const std::string_view raw = text.substr(item.value_from, item.value_to - item.value_from);
    std::size_t lead = 0;
    while (lead < raw.size() && static_cast<unsigned char>(raw[lead]) <= ' ')
        ++lead;
    std::size_t trail = raw.size();
    while (trail > lead && static_cast<unsigned char>(raw[trail - 1]) <= ' ')
        --trail;
    out.append(raw.substr(0, lead));
    out += inner;
    out.append(raw.substr(trail));
}

// What becomes of the value of an item that carries a password: kept as
// written, replaced by Text, or the whole item left out with its ";".
struct cPASSWORDEDIT {
    enum { Keep, Replace, Drop } What = Keep;
    std::string Text;
};

// The text as written but for its password items, each edited as password
// (item) says, and for the values that are connection strings themselves,
// each written again as nested(item) gives it (when that differs).
template <typename Password, typename Nested>
std::string Rewritten(std::string_view text, const Password& password, const Nested& nested)
{
    std::string out;
    std::size_t at = 0;
    for (const TConnectionItem& item : ParseConnectionString(text)) {
        if (IsPasswordKey(item.key)) {
            const cPASSWORDEDIT edit = password(item);
            if (edit.What == cPASSWORDEDIT::Replace) {
                out.append(text.substr(at, item.value_from - at));
                out.append(edit.Text);
                at = item.value_to;
            } else if (edit.What == cPASSWORDEDIT::Drop) {
                // With its ";" (the last item: with the one before).
                out.append(text.substr(at, item.item_from - at));
                at = std::min(item.value_to + 1, text.size());
                if (item.value_to >= text.size() && !out.empty() && out.back() == ';')
                    out.pop_back();
            }
            continue;
        }
        if (item.value.find('=') == std::string::npos)
            continue;
        const std::string inner = nested(item);
        if (inner == item.value)
            continue;
        out.append(text.substr(at, item.value_from - at));
        AppendNested(out, text, item, inner);
        at = item.value_to;
    }
    out.append(text.substr(at));
    return out;
}

std::string Replaced(std::string_view text, std::string_view replacement, int depth)
{
    return Rewritten(
        text, [&](const TConnectionItem&) { return cPASSWORDEDIT{cPASSWORDEDIT::Replace, std::string(replacement)}; },
        [&](const TConnectionItem& item) {
            return depth >= kBlankDepth ? item.value : Replaced(item.value, replacement, depth + 1);
        });
}

// The item of items with the key; nullptr when there is none.
const TConnectionItem* ItemOfKey(const std::vector<TConnectionItem>& items, std::string_view key)
{
    for (const TConnectionItem& item : items)
        if (AnsiSameText(item.key, key))
            return &item;
    return nullptr;
}

std::string Restored(std::string_view masked, std::string_view current, std::string_view mask, int depth)
{
    const std::vector<TConnectionItem> stored = ParseConnectionString(current);
    auto password = [&](const TConnectionItem& item) {
        if (item.value != mask)
            return cPASSWORDEDIT{};
        const TConnectionItem* from = ItemOfKey(stored, item.key);
        for (auto it = stored.begin(); !from && it != stored.end(); ++it)
            if (IsPasswordKey(it->key))
                from = &*it;
        if (!from)
            return cPASSWORDEDIT{cPASSWORDEDIT::Drop, {}};
        return cPASSWORDEDIT{cPASSWORDEDIT::Replace,
                             std::string(current.substr(from->value_from, from->value_to - from->value_from))};
    };
    auto nested = [&](const TConnectionItem& item) {
        if (depth >= kBlankDepth || item.value.find(mask) == std::string::npos)
            return item.value;
        const TConnectionItem* counterpart = ItemOfKey(stored, item.key);
        return Restored(item.value, counterpart ? counterpart->value : std::string(), mask, depth + 1);
    };
    return Rewritten(masked, password, nested);
}

} // namespace

std::string BlankConnectionPasswords(std::string_view text)
{
    return Replaced(text, "", 0);
}

std::string ReplaceConnectionPasswords(std::string_view text, std::string_view replacement)
{
    return Replaced(text, replacement, 0);
}

std::string RestoreConnectionPasswords(std::string_view masked, std::string_view current, std::string_view mask)
{
    return Restored(masked, current, mask, 0);
}

} // namespace platform
