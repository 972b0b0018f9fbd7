// The maker's machine settings that the package reads: string values under
// HKEY_LOCAL_MACHINE "SOFTWARE\Tesk Marlov".
#pragma once

#include "platform/base/winerror.h"

#include <string>

// 0 with the value's text (1253; empty when the value is missing or is not
// a string); the error of opening the key (2 when it is missing) otherwise,
// with value emptied.
platform::DWORD ReadTeskSetting(const std::string& name, std::string& value);
