// Import of a settings file (".regx"): any text is refused whole or
// applied; an applied file never leaves a key outside the settings' two
// keys, and the export that follows carries no secret.
#include "control/prefs/regexchange.h"
#include "platform/base/text.h"
#include "platform/registry/regedit4.h"
#include "platform/registry/registry.h"
#include "support/settings/settingstree.h"

#include "fuzz_util.h"

#include <string>
#include <vector>

using namespace platform;

namespace {

std::string Whole(HKEY root)
{
    std::string text;
    Regedit4ExportKey(root, "", text);
    return text;
}

// What the export carries is read back as values: a secret's name may stand
// anywhere in a key's name without being a secret, so only the values count.
// No value is named as a secret, and no text of any string type holds a
// connection password that masking would still change.
void ExportHoldsNoSecret(const std::string& exported)
{
    if (exported.empty()) // nothing to export: the settings' key is not there
        return;
    std::vector<Regedit4Op> ops;
    std::string error;
    fuzzutil::Check(Regedit4Parse(exported, ops, &error) == 0, "the export reads back");
    for (const Regedit4Op& op : ops) {
        if (op.kind != Regedit4Op::Kind::SetValue)
            continue;
        fuzzutil::Check(!settingstree::IsSecretValue(op.name), "no secret value is exported");
        if (op.type != REG_SZ && op.type != REG_EXPAND_SZ && op.type != REG_MULTI_SZ)
            continue;
        std::size_t start = 0;
        while (start < op.data.size()) {
            std::size_t end = op.data.find('\0', start);
            if (end == std::string::npos)
                end = op.data.size();
            const std::string part = op.data.substr(start, end - start);
            fuzzutil::Check(MaskConnectionPassword(part) == part, "no connection password is exported");
            start = end + 1;
        }
    }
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
    ExportHoldsNoSecret(exported);
    MaskConnectionPassword(text);
    return 0;
}
