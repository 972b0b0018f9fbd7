// Import of a settings file (".regx"): any text is refused whole or
// applied; an applied file never leaves a key outside the settings' two
// keys, and the export that follows carries no secret.
#include "control/prefs/regexchange.h"
#include "platform/base/text.h"
#include "platform/registry/regedit4.h"
#include "platform/registry/registry.h"

#include "fuzz_util.h"

#include <string>

using namespace platform;

namespace {

std::string Whole(HKEY root)
{
    std::string text;
    Regedit4ExportKey(root, "", text);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzutil::ClearHive(HKEY_LOCAL_MACHINE);
    fuzzutil::ClearHive(HKEY_CURRENT_USER);
    const std::string text = fuzzutil::Bytes(data, size);
    const cIMPORTRESULT result = ImportSettingsText(text);
    fuzzutil::Check(Whole(HKEY_CURRENT_USER).find("[HKEY_CURRENT_USER\\") == std::string::npos,
                    "nothing reaches the user's hive");
    if (!result.Ok) {
        fuzzutil::Check(Whole(HKEY_LOCAL_MACHINE).find("[HKEY_LOCAL_MACHINE\\") == std::string::npos,
                        "a refused file changes nothing");
        return 0;
    }
    std::string name;
    for (DWORD i = 0; RegEnumKeyEx(HKEY_LOCAL_MACHINE, i, name) == ERROR_SUCCESS; ++i)
        fuzzutil::Check(OrdinalCompareNoCase(name, "Software") == 0, "only the settings' keys");
    std::string error;
    const std::string exported = ExportSettingsText(&error);
    fuzzutil::Check(exported.find("\"SmtpPassword\"=") == std::string::npos, "no secret is exported");
    MaskConnectionPassword(text);
    return 0;
}
