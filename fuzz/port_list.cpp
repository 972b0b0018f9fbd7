// Printer port lists as the capture's removal reads them from the queues:
// a list joined and split again gives the same ports, and removing the
// capture port takes exactly one of it out.
#include "support/portmon/portlist.h"

#include "fuzz_util.h"

#include "platform/base/text.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = fuzzutil::Bytes(data, size);
    const std::vector<std::string> ports = SplitPortList(text);
    bool plain = true; // no item holds a quote: those lose it when joined
    for (const std::string& port : ports)
        plain = plain && port.find('"') == std::string::npos;
    if (plain)
        fuzzutil::Check(SplitPortList(JoinPortList(ports)) == ports, "a joined list splits into its ports");
    std::string remaining;
    if (RemovePortFromList(text, kPortName, remaining)) {
        fuzzutil::Check(!remaining.empty(), "a list without the port names at least the fallback");
        if (plain) {
            std::size_t count = 0;
            for (const std::string& port : ports)
                count += platform::AnsiUpperCase(port) == kPortName;
            const std::vector<std::string> left = SplitPortList(remaining);
            std::size_t after = 0;
            for (const std::string& port : left)
                after += platform::AnsiUpperCase(port) == kPortName;
            fuzzutil::Check(after + 1 == count || (count == 1 && left.size() == 1), "one capture port goes");
        }
    }
    PortOfDevice(text);
    return 0;
}
