// A unit's properties as `systemctl show` prints them: whatever it prints,
// every "name=value" line is read back under its name, and the service's
// configuration made of them has a start type the operator is shown and
// the program text of ExecStart, never more than it.
//
// Input: the output of `systemctl show` (any bytes).
#include "platform/proc/sysservice.h"

#include "fuzz_util.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = fuzzutil::Bytes(data, size);
    const auto values = platform::ParseUnitProperties(input);
    for (const auto& [name, value] : values) {
        fuzzutil::Check(name.find('\n') == std::string::npos && name.find('=') == std::string::npos,
                        "a name is the text of one line before its first \"=\"");
        fuzzutil::Check(value.find('\n') == std::string::npos, "a value ends with its line");
        fuzzutil::Check(input.find(name + "=" + value) != std::string::npos, "a line reads back");
    }
    const platform::ServiceConfig config = platform::ServiceConfigFromProperties(values);
    fuzzutil::Check(config.StartType == platform::SERVICE_AUTO_START || config.StartType == platform::SERVICE_DEMAND_START ||
                        config.StartType == platform::SERVICE_DISABLED,
                    "a start type the operator is shown");
    auto exec = values.find("ExecStart");
    fuzzutil::Check(exec == values.end() ? config.BinaryPathName.empty()
                                         : exec->second.find(config.BinaryPathName) != std::string::npos,
                    "the program text comes from ExecStart");
    fuzzutil::Check(!config.ServiceStartName.empty(), "an account");
    return 0;
}
