/*
 * Moves the port monitor's settings between the machine registry and plain structs. Loading and
 * saving go through TRegistry and turn its exceptions into empty values or Windows error codes,
 * while the snapshot and restore pair uses the raw registry calls, so that a value's type and
 * bytes are kept. Both writing functions share one opening step, which checks permission before it
 * makes the key. A snapshot has to be taken before the change that it is meant to undo. The last
 * two functions only build and parse text.
 */
#include "support/portmon/portmonkey.h"

#include "platform/base/text.h"
#include "platform/registry/registry.h"

#include <charconv>
#include <stdexcept>

const char* const kPortMonitorKey = "\\SOFTWARE\\Tesk Marlov\\Tesk Spooler";

namespace {

// The store refuses a user who may not write it; say so before any value
// is touched.
platform::DWORD OpenForWriting(platform::TRegistry& reg)
{
    if (!platform::RegMayWrite(platform::HKEY_LOCAL_MACHINE))
        return platform::ERROR_ACCESS_DENIED;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(kPortMonitorKey, true)) {
        // The error is read straight after the failed open, before another call can change it. A
        // code of 0 is replaced, because callers take 0 as success.
        const platform::DWORD error = platform::GetLastError();
        return error ? error : platform::ERROR_ACCESS_DENIED;
    }
    return platform::ERROR_SUCCESS;
}

} // namespace

bool LoadPortMonitorSettings(cPORTMONSETTINGS& settings)
{
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(kPortMonitorKey))
        return false;
    // Each text has its own try, so one missing value reads as empty and the others are still
    // read.
    auto text = [&reg](const char* name) {
        try {
            return reg.ReadString(name);
        } catch (const std::exception&) {
            return std::string();
        }
    };
    settings.FirstTempDir = text("FirstTempDir");
    settings.PortCommand = text("PortCommand");
    try {
        settings.DebugLevel = reg.ReadInteger("DebugLevel");
    } catch (const std::exception&) {
        // The caller may pass a struct that already holds a level; without the reset the old one
        // would look like a stored one.
        settings.DebugLevel.reset();
    }
    return true;
}

platform::DWORD SavePortMonitorSettings(const cPORTMONSETTINGS& settings)
{
    platform::TRegistry reg;
    if (const platform::DWORD error = OpenForWriting(reg))
        return error;
    try {
        reg.WriteString("FirstTempDir", settings.FirstTempDir);
        reg.WriteString("PortCommand", settings.PortCommand);
        reg.WriteInteger("DebugLevel", settings.DebugLevel.value_or(0));
    } catch (const std::exception&) {
        const platform::DWORD error = platform::GetLastError();
        return error ? error : platform::ERROR_WRITE_FAULT;
    }
    return platform::ERROR_SUCCESS;
}

platform::DWORD WritePortCommand(const std::string& command)
{
    platform::TRegistry reg;
    if (const platform::DWORD error = OpenForWriting(reg))
        return error;
    try {
        reg.WriteString("PortCommand", command);
    } catch (const std::exception&) {
        const platform::DWORD error = platform::GetLastError();
        return error ? error : platform::ERROR_WRITE_FAULT;
    }
    return platform::ERROR_SUCCESS;
}

cPORTCOMMANDSTATE SavedPortCommand()
{
    cPORTCOMMANDSTATE state;
    platform::HKEY key = nullptr;
    // The raw call wants a path relative to the root key, so + 1 steps over the leading backslash.
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kPortMonitorKey + 1, platform::KEY_READ, &key) != 0)
        return state;
    state.KeyExisted = true;
    state.ValueExisted = platform::RegQueryValueData(key, "PortCommand", &state.Type, &state.Data) == 0;
    platform::RegCloseKey(key);
    return state;
}

platform::DWORD RestorePortCommand(const cPORTCOMMANDSTATE& state)
{
    const char* const path = kPortMonitorKey + 1; // below HKEY_LOCAL_MACHINE
    platform::HKEY key = nullptr;
    platform::DWORD error = platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_ALL_ACCESS, &key);
    // If there was no key at the snapshot and none can be opened now, nothing is left to undo.
    if (error != platform::ERROR_SUCCESS)
        return state.KeyExisted ? error : platform::ERROR_SUCCESS;
    if (state.ValueExisted) {
        error = platform::RegSetValueEx(key, "PortCommand", state.Type,
                                        reinterpret_cast<const platform::BYTE*>(state.Data.data()),
                                        static_cast<platform::DWORD>(state.Data.size()));
    } else {
        // A value that is already gone is the wanted state, so "not found" counts as success.
        error = platform::RegDeleteValue(key, "PortCommand");
        if (error == platform::ERROR_FILE_NOT_FOUND)
            error = platform::ERROR_SUCCESS;
    }
    platform::DWORD subkeys = 0, values = 0;
    // Asked after the value is deleted, so that it no longer counts. A failed query leaves the key
    // in place.
    const bool empty = platform::RegQueryInfoKey(key, &subkeys, &values) == 0 && subkeys == 0 && values == 0;
    platform::RegCloseKey(key);
    if (error == platform::ERROR_SUCCESS && !state.KeyExisted && empty)
        error = platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, path);
    return error;
}

std::string MakePortCommand(const std::string& address)
{
    return "orviktcpw.exe " + address + " \"-i%2\" -d \"%1\"";
}

std::int32_t DebugLevelOf(const std::string& text)
{
    const std::string trimmed = platform::Trim(text);
    std::int32_t value = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
    // The whole text must be one number in range: "12x" stops at the "x" and gives 0, " 7 " is
    // trimmed and gives 7.
    if (ec != std::errc() || ptr != end || trimmed.empty())
        return 0;
    return value;
}
