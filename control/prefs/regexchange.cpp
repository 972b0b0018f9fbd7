#include "control/prefs/regexchange.h"

#include "platform/base/text.h"
#include "platform/base/memstream.h"
#include "platform/db/dbconnstr.h"
#include "platform/fs/privatefile.h"
#include "platform/registry/regedit4.h"
#include "platform/registry/registry.h"
#include "support/settings/settingstree.h"

#include <optional>

namespace tree = settingstree;
using platform::Regedit4Op;

namespace {

const char kExportNote[] =
    "; Orvik settings. Passwords are not in this file: the preferences and SMTP passwords are left out\r\n"
    "; and the passwords of connection strings read \"********\". An import keeps the passwords\r\n"
    "; stored on the machine it is imported into.\r\n";

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && platform::OrdinalCompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// The key path below HKLM as the tree knows it ("WOW6432Node" removed).
std::string NativePath(const std::string& path)
{
    const std::string wow = "SOFTWARE\\WOW6432Node\\";
    if (StartsWithNoCase(path, wow))
        return "SOFTWARE\\" + path.substr(wow.size());
    return path;
}

// Equal to or below prefix (a whole name at the boundary).
bool IsAtOrBelow(const std::string& path, std::string_view prefix)
{
    return StartsWithNoCase(path, prefix) && (path.size() == prefix.size() || path[prefix.size()] == '\\');
}

// The registry type a value under key must have, when the tree says.
std::optional<platform::DWORD> ExpectedType(const std::string& key, const std::string& name)
{
    auto of = [](cREGTYPE t) { return t == cREGTYPE::String ? platform::REG_SZ : platform::REG_DWORD; };
    const std::string base(tree::BaseKey);
    if (platform::OrdinalCompareNoCase(key, base) == 0) {
        if (const cSETTINGDEF* def = tree::FindBaseValue(name))
            return of(def->Type);
        return std::nullopt;
    }
    auto sub = [&](std::string_view s) { return IsAtOrBelow(key, base + "\\" + std::string(s)); };
    if (platform::OrdinalCompareNoCase(key, std::string(tree::PortMonitorKey)) == 0 &&
        platform::AnsiSameText(name, tree::FirstTempDir.Name))
        return platform::REG_SZ;
    if (sub(tree::EafdssKey) || sub(tree::NeglectKey) || sub(tree::ScheduleKey) || sub(tree::SubstituteKey))
        return platform::REG_SZ;
    if (sub(tree::ScanKey))
        return StartsWithNoCase(name, tree::ScanMethodPrefix) ? platform::REG_DWORD : platform::REG_SZ;
    return std::nullopt;
}

std::string TypeName(platform::DWORD type)
{
    return type == platform::REG_DWORD ? "a DWORD" : "a string";
}

// The value stored now; nullopt when there is none.
std::optional<std::pair<platform::DWORD, std::string>> StoredValue(const std::string& key, const std::string& name)
{
    platform::HKEY h = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, key, platform::KEY_READ, &h) != 0)
        return std::nullopt;
    platform::DWORD type = 0;
    std::string data;
    const platform::DWORD err = platform::RegQueryValueData(h, name, &type, &data);
    platform::RegCloseKey(h);
    if (err != 0)
        return std::nullopt;
    return std::make_pair(type, data);
}

bool KeyExists(const std::string& key)
{
    platform::HKEY h = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, key, platform::KEY_READ, &h) != 0)
        return false;
    platform::RegCloseKey(h);
    return true;
}

// The pieces of a value's data between its NULs: a REG_SZ's text and its
// empty end, each string of a REG_MULTI_SZ, and what a reader that stops at
// a NUL never sees but an export would carry.
std::vector<std::string> Pieces(const std::string& data)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
    for (;;) {
        const std::size_t nul = data.find('\0', at);
        pieces.push_back(data.substr(at, nul == std::string::npos ? std::string::npos : nul - at));
        if (nul == std::string::npos)
            return pieces;
        at = nul + 1;
    }
}

std::string Joined(const std::vector<std::string>& pieces)
{
    std::string data;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        data += (i ? std::string(1, '\0') : std::string()) + pieces[i];
    return data;
}

// Numbers hold no text; every other type may hold a connection string.
bool IsNumber(platform::DWORD type)
{
    return type == platform::REG_DWORD || type == 5 /* big-endian DWORD */ || type == platform::REG_QWORD;
}

// The value's data with the password of every connection string in it
// masked, whatever the value's type.
std::string MaskedData(platform::DWORD type, const std::string& data)
{
    if (IsNumber(type))
        return data;
    std::vector<std::string> pieces = Pieces(data);
    for (std::string& piece : pieces)
        piece = MaskConnectionPassword(piece);
    return Joined(pieces);
}

// The imported data with its masked passwords taken from the data stored
// now, piece by piece. A stored password goes back only into the very
// connection string it belongs to: a file that names another server (or
// changes anything else) beside the mask gets no password, which would
// otherwise be sent wherever the file says.
std::string UnmaskedData(platform::DWORD type, const std::string& data, const std::string& current)
{
    if (IsNumber(type) || data.find(kMaskedPassword) == std::string::npos)
        return data;
    std::vector<std::string> pieces = Pieces(data);
    const std::vector<std::string> stored = Pieces(current);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i < stored.size() && MaskConnectionPassword(stored[i]) == pieces[i])
            pieces[i] = stored[i];
        else if (pieces[i].find(kMaskedPassword) != std::string::npos)
            pieces[i] = UnmaskConnectionPassword(pieces[i], std::string());
    }
    return Joined(pieces);
}

// Whether a secret of the base key may be taken from a file: as a string
// (the only form its readers take), not the mask, and for the preferences
// password only its hash (the password moved with its file).
bool TakesSecret(const std::string& name, platform::DWORD type, const std::string& data)
{
    if (type != platform::REG_SZ && type != platform::REG_EXPAND_SZ)
        return false;
    const std::string text = Pieces(data).front();
    if (platform::AnsiSameText(name, tree::UserPwd.Name))
        return text.rfind("$argon2", 0) == 0;
    return text != kMaskedPassword;
}

} // namespace

std::string MaskConnectionPassword(const std::string& text)
{
    return platform::ReplaceConnectionPasswords(text, kMaskedPassword);
}

std::string UnmaskConnectionPassword(const std::string& imported, const std::string& current)
{
    return platform::RestoreConnectionPasswords(imported, current, kMaskedPassword);
}

std::string ExportSettingsText(std::string* error)
{
    std::string raw;
    const std::string base(tree::BaseKey);
    if (platform::DWORD err = platform::Regedit4ExportKey(platform::HKEY_LOCAL_MACHINE, base, raw)) {
        if (error)
            *error = platform::ErrorText(err);
        return std::string();
    }
    std::vector<Regedit4Op> ops;
    if (platform::Regedit4Parse(raw, ops, error) != 0)
        return std::string();
    std::string out(platform::kRegedit4Header);
    out += kExportNote;
    for (const Regedit4Op& op : ops) {
        if (op.kind == Regedit4Op::Kind::Key) {
            out += platform::Regedit4KeyLines(op.root, op.path);
            continue;
        }
        if (op.kind != Regedit4Op::Kind::SetValue)
            continue;
        // A value named as a secret is left out wherever it stands: an
        // import may have put one into any key of the tree.
        if (tree::IsSecretValue(op.name))
            continue;
        platform::Regedit4Value(out, op.name, op.type, MaskedData(op.type, op.data));
    }
    out += "\r\n";
    return out;
}

std::string ExportSettingsFile(const std::string& file)
{
    std::string error;
    const std::string text = ExportSettingsText(&error);
    if (text.empty())
        return error.empty() ? "Failed to save registry key" : error;
    if (platform::DWORD err = platform::WritePrivateFile(file, text))
        return std::string("Failed to save registry key: ") + platform::ErrorText(err);
    return std::string();
}

cIMPORTRESULT ImportSettingsText(const std::string& text)
{
    cIMPORTRESULT result;
    std::vector<Regedit4Op> ops;
    if (platform::Regedit4Parse(text, ops, &result.Error))
        return result;

    const std::string base(tree::BaseKey);
    const std::string monitor(tree::PortMonitorKey);
    std::string key;
    auto line = [](const Regedit4Op& op) { return "line " + std::to_string(op.line) + ": "; };
    // Checked and rewritten to the tree's own paths, before anything is applied.
    for (Regedit4Op& op : ops) {
        if (op.kind == Regedit4Op::Kind::Key || op.kind == Regedit4Op::Kind::DeleteKey) {
            op.path = NativePath(op.path);
            const bool inside = IsAtOrBelow(op.path, base) || IsAtOrBelow(op.path, monitor);
            if (op.root != platform::HKEY_LOCAL_MACHINE || !inside) {
                result.Error = line(op) + "the key \"" + std::string(platform::RegRootKeyName(op.root) ? platform::RegRootKeyName(op.root) : "?") +
                               "\\" + op.path + "\" is not part of the settings; nothing was imported.";
                return result;
            }
            if (op.kind == Regedit4Op::Kind::DeleteKey &&
                (platform::OrdinalCompareNoCase(op.path, base) == 0 || platform::OrdinalCompareNoCase(op.path, monitor) == 0)) {
                result.Error = line(op) + "the whole settings key may not be deleted; nothing was imported.";
                return result;
            }
            key = op.path;
            continue;
        }
        if (op.kind != Regedit4Op::Kind::SetValue)
            continue;
        if (const auto expected = ExpectedType(key, op.name)) {
            const bool ok = *expected == platform::REG_SZ
                                ? (op.type == platform::REG_SZ || op.type == platform::REG_EXPAND_SZ)
                                : (op.type == platform::REG_DWORD && op.data.size() == 4);
            if (!ok) {
                result.Error = line(op) + "\"" + op.name + "\" should be " + TypeName(*expected) +
                               "; nothing was imported.";
                return result;
            }
        }
    }

    platform::RegTransaction tx(platform::HKEY_LOCAL_MACHINE);
    if (tx.Begun()) {
        result.Error = std::string("Failed to open registry (base key) for update! ") + platform::ErrorText(tx.Begun());
        return result;
    }
    std::vector<Regedit4Op> apply;
    for (const Regedit4Op& op : ops) {
        if (op.kind == Regedit4Op::Kind::Key || op.kind == Regedit4Op::Kind::DeleteKey) {
            key = op.path;
            if (op.kind == Regedit4Op::Kind::DeleteKey && KeyExists(op.path))
                result.Changes.push_back("deleted key " + op.path);
            else if (op.kind == Regedit4Op::Kind::Key && !KeyExists(op.path))
                result.Changes.push_back("added key " + op.path);
            apply.push_back(op);
            continue;
        }
        Regedit4Op value = op;
        const auto stored = StoredValue(key, op.name);
        const bool at_base = platform::OrdinalCompareNoCase(key, base) == 0;
        if (op.kind == Regedit4Op::Kind::SetValue) {
            // A secret of the base key is never taken from a file, except a
            // password hash (the preferences password moved with its file).
            if (at_base && tree::IsSecretValue(op.name) && !TakesSecret(op.name, op.type, op.data))
                continue;
            value.data = UnmaskedData(op.type, op.data, stored ? stored->second : std::string());
        }
        const std::string where = key + "\\" + op.name;
        if (op.kind == Regedit4Op::Kind::DeleteValue) {
            if (stored)
                result.Changes.push_back("deleted " + where);
        } else if (!stored) {
            result.Changes.push_back("added " + where);
        } else if (stored->first != value.type || stored->second != value.data) {
            result.Changes.push_back("changed " + where);
        }
        apply.push_back(std::move(value));
    }
    std::string error;
    if (platform::DWORD err = platform::Regedit4Apply(apply, &error)) {
        result.Error = error.empty() ? platform::ErrorText(err) : error;
        result.Changes.clear();
        return result;
    }
    if (platform::DWORD err = tx.Commit()) {
        result.Error = platform::ErrorText(err);
        result.Changes.clear();
        return result;
    }
    result.Ok = true;
    return result;
}

cIMPORTRESULT ImportSettingsFile(const std::string& file)
{
    platform::TMemoryStream stream;
    if (!stream.LoadFromFile(file)) {
        cIMPORTRESULT result;
        result.Error = std::string("Can not load/ save file, error: ") + platform::ErrorText(platform::GetLastError());
        return result;
    }
    return ImportSettingsText(std::string(stream.Memory(), static_cast<std::size_t>(stream.Size())));
}
