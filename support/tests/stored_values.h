// What a settings save left in the machine hive, read back for a test.
#pragma once

#include "platform/registry/registry.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// What the registry holds for a value: its number, its text, or nothing.
using Stored = std::variant<std::monostate, std::int32_t, std::string>;

// The value of the key (from the root, with its leading "\").
inline Stored ReadStored(const std::string& key, const char* name)
{
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name))
        return {};
    if (reg.GetDataType(name) == platform::rdInteger)
        return reg.ReadInteger(name);
    return reg.ReadString(name);
}

// The names of the key's subkeys, or of its values.
inline std::vector<std::string> Names(const std::string& key, bool subkeys)
{
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(key))
        return {};
    return subkeys ? reg.GetKeyNames() : reg.GetValueNames();
}
