/*
 * Writes definitions and their print actions to the registry and handles the barcode settings
 * stored among an action's values. Barcode values are read into memory as a set that keeps each
 * value's type, and written from there, which is how CopyBarcodeSet carries them from one key to
 * another. ClearActionKeys removes what an earlier save left: numbered action keys whole, other
 * keys value by value, so that foreign values under them survive.
 */
#include "control/definitions/definitionwrite.h"

#include "platform/base/text.h"
#include "support/settings/settingstree.h"
#include "support/text/strsplit.h"

#include <algorithm>

namespace m = settingstree::maps;

void WriteDefinitionValues(platform::TRegistry& reg, const cIFKEYMAP& definition, const std::string& float_reset)
{
    PutDefinitionValues(reg, definition, float_reset);
}

// Brings the text to "number;number;flag", where flag 0 is the master and 1 a copy. "2;5;Master"
// becomes "2;5;0" and "2;5;Copy" becomes "2;5;1"; an empty third part also counts as a copy. A
// flag that is already a number keeps its meaning, so a stored text passes through unchanged.
std::string EinvCopyStoredText(const std::string& text)
{
    const cANSISTRSPLIT parts(text, ";", 3);
    const std::string copy = platform::Trim(parts[2]);
    const bool master = copy == "Master" || (!copy.empty() && copy != "Copy" && SettingLeadingNumber(copy) == 0);
    return std::to_string(SettingLeadingNumber(parts[0])) + ";" + std::to_string(SettingLeadingNumber(parts[1])) +
           ";" + (master ? "0" : "1");
}

void NormalisePrintAction(cPRACTION& a)
{
    // Trimmed on the right only: leading blanks stay part of the word.
    a.SubstitutionWord = platform::TrimRight(a.SubstitutionWord);
    a.MyMarkFont = platform::Trim(a.MyMarkFont);
    a.MakeEinvCopy = EinvCopyStoredText(a.MakeEinvCopy);
}

void WritePrintActionValues(platform::TRegistry& reg, const cPRACTION& action)
{
    PutPrintActionValues(reg, action);
}

namespace {

bool IsActionValue(const std::string& name)
{
    // Case is ignored, as the registry ignores it in value names.
    for (const cSETTINGDEF* def : m::ActionValues())
        if (platform::OrdinalCompareNoCase(def->Name, name) == 0)
            return true;
    return false;
}

// "cp" followed by a decimal number: an action key of an earlier save.
bool IsSavedActionKey(const std::string& name)
{
    const std::size_t prefix = m::ActionKeyPrefix.size();
    // The prefix alone is not enough: "cp12" is an action key, "cp" and "cp1a" are not.
    if (name.size() <= prefix || platform::OrdinalCompareNoCase(name.substr(0, prefix), m::ActionKeyPrefix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Compares case too, so the names passed to ClearActionKeys as moved must be spelled as the
// registry lists them.
bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

bool IsKeyName(const std::string& name)
{
    // A backslash separates keys in a registry path, so a name holding one would address a key
    // further down.
    return !name.empty() && name.find('\\') == std::string::npos;
}

cBARCODESET ReadBarcodeSet(const std::string& path)
{
    cBARCODESET set;
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    // A missing key gives the same empty set as a key without barcode values. The path comes
    // without its leading backslash.
    if (!reg.OpenKeyReadOnly("\\" + path))
        return set;
    for (const std::string& name : reg.GetValueNames()) {
        if (!m::IsBarcodeValue(name))
            continue;
        cREGVALUE value;
        value.Name = name;
        value.Type = reg.GetDataType(name);
        switch (value.Type) {
        case platform::rdString:
        case platform::rdExpandString:
            value.Text = reg.ReadString(name);
            break;
        case platform::rdInteger:
            value.Number = reg.ReadInteger(name);
            break;
        case platform::rdBinary: {
            // A negative size is raised to 0 before the cast, which would otherwise turn it into a
            // huge length.
            value.Bytes.resize(static_cast<std::size_t>(std::max(0, reg.GetDataSize(name))));
            reg.ReadBinaryData(name, value.Bytes.data(), static_cast<int>(value.Bytes.size()));
            break;
        }
        default:
            // Goes on with the next name and so skips the push_back below; a value of another type
            // never enters the set.
            continue;
        }
        set.push_back(std::move(value));
    }
    return set;
}

// Needs the target key already open in reg. Values there that the set does not name are left as
// they are.
void WriteBarcodeSet(platform::TRegistry& reg, const cBARCODESET& set)
{
    for (const cREGVALUE& value : set) {
        switch (value.Type) {
        case platform::rdString:
            reg.WriteString(value.Name, value.Text);
            break;
        case platform::rdExpandString:
            reg.WriteExpandString(value.Name, value.Text);
            break;
        case platform::rdInteger:
            reg.WriteInteger(value.Name, value.Number);
            break;
        case platform::rdBinary:
            reg.WriteBinaryData(value.Name, value.Bytes.data(), static_cast<int>(value.Bytes.size()));
            break;
        default:
            break;
        }
    }
}

bool CopyBarcodeSet(const std::string& from, const std::string& to)
{
    const cBARCODESET set = ReadBarcodeSet(from);
    // Nothing to copy counts as success, and the target key is not created.
    if (set.empty())
        return true;
    try {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey("\\" + to, true))
            return false;
        WriteBarcodeSet(reg, set);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The names in moved are keys whose barcode values went elsewhere; only in those are barcode
// values deleted along with the action values. Does nothing when path does not exist.
void ClearActionKeys(const std::string& path, const std::vector<std::string>& moved)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey("\\" + path, false))
        return;
    // The names are collected and the key closed first, because the loop deletes the very keys it
    // goes through.
    const std::vector<std::string> subkeys = reg.GetKeyNames();
    reg.CloseKey();
    for (const std::string& name : subkeys) {
        const std::string key = "\\" + path + "\\" + name;
        if (IsSavedActionKey(name)) {
            reg.DeleteKey(key);
            continue;
        }
        if (!reg.OpenKey(key, false))
            continue;
        const bool was_moved = Contains(moved, name);
        for (const std::string& value : reg.GetValueNames())
            if (IsActionValue(value) || (was_moved && m::IsBarcodeValue(value)))
                reg.DeleteValue(value);
        // A key goes only when no value and no subkey is left in it, and it is closed before it is
        // deleted.
        const bool empty = reg.GetValueNames().empty() && !reg.HasSubKeys();
        reg.CloseKey();
        if (empty)
            reg.DeleteKey(key);
    }
}
