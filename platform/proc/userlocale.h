// The user's default locale, as GetLocaleInfo(LOCALE_USER_DEFAULT) names
// it: the locale name of the form language-country ("el-GR") and the
// Windows language identifier as four hexadecimal digits ("0408").
//
// The locale is the one the environment chooses for the process (LC_ALL,
// else LANG), read at each call; "C", "POSIX" and an unset locale have
// neither.
#pragma once

#include <string>

namespace platform {

// "el-GR" for el_GR.UTF-8; empty when the locale names no language.
std::string UserLocaleName();

// The language identifier of the locale ("0408" for el-GR, "0409" for
// en-US); empty for a locale without a Windows identifier in the table.
std::string UserLanguageId();

} // namespace platform
