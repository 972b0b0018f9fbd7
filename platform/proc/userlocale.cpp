#include "platform/proc/userlocale.h"

#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

struct LanguageId {
    std::string_view name;
    std::string_view id;
};

// The language identifiers of the locales this system meets: Greek first,
// then the languages of its neighbours and of the usual business software.
constexpr LanguageId kLanguageIds[] = {
    {"el-GR", "0408"}, {"en-US", "0409"}, {"en-GB", "0809"}, {"de-DE", "0407"}, {"de-AT", "0c07"},
    {"fr-FR", "040c"}, {"it-IT", "0410"}, {"es-ES", "0c0a"}, {"pt-PT", "0816"}, {"nl-NL", "0413"},
    {"bg-BG", "0402"}, {"ro-RO", "0418"}, {"tr-TR", "041f"}, {"ru-RU", "0419"}, {"pl-PL", "0415"},
    {"sq-AL", "041c"}, {"mk-MK", "042f"}, {"sr-RS", "241a"}, {"cs-CZ", "0405"}, {"hu-HU", "040e"},
};

// The locale the process's environment chooses.
std::string_view EnvironmentLocale()
{
    for (const char* variable : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return {};
}

} // namespace

std::string UserLocaleName()
{
    std::string_view locale = EnvironmentLocale();
    // language[_territory][.codeset][@modifier]
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return {};
    std::string name(locale);
    const std::string::size_type underscore = name.find('_');
    if (underscore != std::string::npos)
        name[underscore] = '-';
    return name;
}

std::string UserLanguageId()
{
    const std::string name = UserLocaleName();
    for (const LanguageId& entry : kLanguageIds)
        if (entry.name == name)
            return std::string(entry.id);
    return {};
}

} // namespace platform
