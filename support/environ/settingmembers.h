// Which member of cSETTINGS holds each base value of the settings tree
// (support/settings/settingstree.h): the readers fill the members through
// it, and the configuration editor reads and sets them through it, so that
// a value is bound to its member once.
#pragma once

#include "support/environ/environ.h"
#include "support/settings/settingstree.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

using cSETTINGMEMBER = std::variant<bool cSETTINGS::*, std::int32_t cSETTINGS::*, std::string cSETTINGS::*,
                                    std::u16string cSETTINGS::*>;

struct cSETTINGBINDING {
    const cSETTINGDEF* Def;
    cSETTINGMEMBER Member;
};

// Every base value that a member holds, in the order of
// settingstree::BaseValues() ("UserPwd" is held by no member).
const std::vector<cSETTINGBINDING>& SettingBindings();
// The binding of a value; null when no member holds it.
const cSETTINGBINDING* FindSettingBinding(const cSETTINGDEF& def);
