/*
 * Reads one string value per call, opening and closing the key each time.
 */
#include "package/function/tesksettings.h"

#include "platform/registry/registry.h"

platform::DWORD ReadTeskSetting(const std::string& name, std::string& value)
{
    value.clear();
    platform::HKEY key = nullptr;
    if (const platform::DWORD error =
            platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tesk Marlov", platform::KEY_READ, &key))
        return error;
    platform::DWORD type = 0;
    std::string data;
    // The copy through c_str() stops at the first zero byte, which drops a terminator stored with
    // the data.
    if (platform::RegQueryValueData(key, name, &type, &data) == 0 &&
        (type == platform::REG_SZ || type == platform::REG_EXPAND_SZ))
        value = data.c_str();
    platform::RegCloseKey(key);
    return platform::ERROR_SUCCESS;
}
