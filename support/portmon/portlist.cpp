/*
 * Splits, joins and edits comma-separated port lists, and translates between a queue's device URI
 * and the port name it stands for. Moving a queue off the capture port chains these: the URI
 * becomes a port, the port is taken out of its list, and what remains becomes a URI again. The
 * functions share nothing but the constants.
 */
#include "support/portmon/portlist.h"

#include "platform/base/text.h"

const char* const kPortName = "VPRT1:";
const char* const kFallbackPort = "LPT1:";

namespace {

// The colon is part of the prefix, so a longer scheme that merely begins with the same letters
// does not match.
constexpr std::string_view kCaptureScheme = "orviktcpw:";
constexpr std::string_view kFirstParallel = "parallel:/dev/lp0";

} // namespace

std::vector<std::string> SplitPortList(std::string_view list)
{
    std::vector<std::string> ports;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ')
            ++i;
        std::string item;
        if (i < list.size() && list[i] == '"') {
            const std::size_t close = list.find('"', i + 1);
            // A quote that is never closed runs to the end of the list.
            const std::size_t end = close == std::string_view::npos ? list.size() : close;
            item.assign(list.substr(i + 1, end - i - 1));
            i = end == list.size() ? end : end + 1;
            // Whatever stands between the quote and the next comma belongs
            // to the item as well.
            const std::size_t comma = list.find(',', i);
            const std::size_t stop = comma == std::string_view::npos ? list.size() : comma;
            // "A,B"x,C gives the items A,Bx and C.
            item.append(list.substr(i, stop - i));
            i = stop;
        } else {
            const std::size_t comma = list.find(',', i);
            const std::size_t stop = comma == std::string_view::npos ? list.size() : comma;
            item.assign(list.substr(i, stop - i));
            i = stop;
        }
        // Empty items are dropped: A,,B gives two items.
        if (!item.empty())
            ports.push_back(item);
        // Both branches stop at a comma or at the end, so stepping over the comma here is what
        // moves the loop on.
        if (i < list.size() && list[i] == ',')
            ++i;
    }
    return ports;
}

std::string JoinPortList(const std::vector<std::string>& ports)
{
    std::string list;
    for (const std::string& port : ports) {
        if (!list.empty())
            list += ',';
        // SplitPortList knows no escape for a quote inside an item, so quotes are left out of the
        // quoted form.
        if (port.find_first_of(" ,\"") != std::string::npos) {
            std::string quoted;
            for (char c : port)
                if (c != '"')
                    quoted += c;
            list += '"' + quoted + '"';
        } else {
            list += port;
        }
    }
    return list;
}

bool RemovePortFromList(std::string_view list, std::string_view port, std::string& remaining)
{
    std::vector<std::string> ports = SplitPortList(list);
    const std::string wanted = platform::AnsiUpperCase(port);
    for (auto it = ports.begin(); it != ports.end(); ++it) {
        if (platform::AnsiUpperCase(*it) == wanted) {
            // Only the first match is taken out, and returning at once means the erased iterator
            // is not used again.
            ports.erase(it);
            remaining = ports.empty() ? std::string(kFallbackPort) : JoinPortList(ports);
            return true;
        }
    }
    return false;
}

std::string PortOfDevice(const std::string& uri)
{
    // substr copes with a URI shorter than the prefix: it gives the whole text, which then does
    // not match.
    if (platform::AnsiLowerCase(uri.substr(0, kCaptureScheme.size())) == kCaptureScheme)
        return kPortName;
    if (uri == kFirstParallel)
        return kFallbackPort;
    return uri;
}

std::string DeviceOfPort(const std::string& port)
{
    // Many capture URIs share one port name, so kPortName has no URI to go back to and is returned
    // unchanged.
    if (platform::AnsiUpperCase(port) == kFallbackPort)
        return std::string(kFirstParallel);
    return port;
}
