// REGEDIT4 import: any text is applied or refused whole; what was applied
// exports to text that imports back to the same registry.
#include "platform/registry/regedit4.h"
#include "platform/registry/registry.h"

#include "fuzz_util.h"

#include <string>
#include <utility>

using namespace platform;

namespace {

// Both hives' exports, each a REGEDIT4 file of its own.
std::pair<std::string, std::string> Export()
{
    std::pair<std::string, std::string> texts;
    fuzzutil::Check(Regedit4ExportKey(HKEY_LOCAL_MACHINE, "", texts.first) == ERROR_SUCCESS, "a hive exports");
    fuzzutil::Check(Regedit4ExportKey(HKEY_CURRENT_USER, "", texts.second) == ERROR_SUCCESS, "a hive exports");
    return texts;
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
    std::string error;
    if (Regedit4Import(fuzzutil::Bytes(data, size), &error) != ERROR_SUCCESS)
        return 0;
    const auto first = Export();
    fuzzutil::ClearHive(HKEY_LOCAL_MACHINE);
    fuzzutil::ClearHive(HKEY_CURRENT_USER);
    fuzzutil::Check(Regedit4Import(first.first, &error) == ERROR_SUCCESS, "the export imports");
    fuzzutil::Check(Regedit4Import(first.second, &error) == ERROR_SUCCESS, "the export imports");
    fuzzutil::Check(Export() == first, "an export imports back to the same registry");
    return 0;
}
