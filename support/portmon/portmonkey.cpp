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
    if (ec != std::errc() || ptr != end || trimmed.empty())
        return 0;
    return value;
}
