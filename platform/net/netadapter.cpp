/*
 * Lists the machine's network links and describes each one from sysfs. GetAdaptersInfo runs the
 * two stages in turn: GetNetLinks takes names, indexes and hardware addresses from getifaddrs, and
 * DescribeAdapters looks up the kind and model of each link and sorts the result by index. The
 * stages share no state, so the second also works on links and a sysfs tree supplied by the
 * caller. Unreadable sysfs entries lead to general values and not to an error.
 */
#include "platform/net/netadapter.h"

#include "platform/base/text.h"

#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

namespace platform {

namespace {

namespace fs = std::filesystem;

struct IfAddrsFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// The first line of a small sysfs file, without its line end; "" when it
// cannot be read.
std::string ReadLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::string();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Looks at the entry itself without following it, so a symbolic link counts even when its target
// is missing. An error counts as absent.
bool Exists(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

// The model of a device: a USB device's manufacturer and product (the
// device folder is the USB interface, the texts are in its parent), else
// the name of the driver bound to it.
std::string DeviceModel(const fs::path& device)
{
    std::error_code ec;
    // Resolving the link first is what makes the parent meaningful: "device" may lead to
    // ".../1-2/1-2:1.0", whose parent "1-2" holds the product texts. The parent of the unresolved
    // path would be the interface's own folder.
    fs::path real = fs::canonical(device, ec);
    if (!ec) {
        fs::path parent = real.parent_path();
        std::string product = ReadLine(parent / "product");
        if (!product.empty()) {
            std::string maker = ReadLine(parent / "manufacturer");
            return maker.empty() ? product : maker + " " + product;
        }
    }
    // Only the link's text is needed: a target ending in "drivers/e1000e" gives "e1000e".
    fs::path driver = fs::read_symlink(device / "driver", ec);
    if (!ec && !driver.filename().empty())
        return driver.filename().string();
    return "Network adapter";
}

AdapterInfo Describe(const NetLink& link, const fs::path& sysfs)
{
    AdapterInfo info;
    // The texts for the caller are in code page 1253, while the sysfs path below needs the name's
    // original bytes.
    info.Name = Utf8ToCp1253(link.Name);
    info.Index = link.Index;
    info.Address = link.Address;

    const fs::path dir = sysfs / "class" / "net" / link.Name;
    unsigned long hw_type = 0;
    try {
        // stoul throws on the empty text of an unreadable file; the type then stays 0, which
        // matches none of the kinds tested below.
        hw_type = std::stoul(ReadLine(dir / "type"));
    } catch (...) {
        hw_type = 0;
    }
    std::string model;
    if (hw_type == ARPHRD_LOOPBACK) {
        info.Type = MIB_IF_TYPE_LOOPBACK;
        model = "Loopback adapter";
    } else if (!Exists(dir / "device")) {
        // Bridges, veth pairs, tunnels, bonds: made by software, no device.
        info.Type = hw_type == ARPHRD_ETHER ? MIB_IF_TYPE_ETHERNET : MIB_IF_TYPE_OTHER;
        model = "Virtual adapter";
    } else {
        // Tested before the hardware type, because Wi-Fi interfaces commonly report Ethernet there
        // as well.
        if (Exists(dir / "wireless") || Exists(dir / "phy80211"))
            info.Type = IF_TYPE_IEEE80211;
        else if (hw_type == ARPHRD_ETHER)
            info.Type = MIB_IF_TYPE_ETHERNET;
        else if (hw_type == ARPHRD_PPP)
            info.Type = MIB_IF_TYPE_PPP;
        else
            info.Type = MIB_IF_TYPE_OTHER;
        model = DeviceModel(dir / "device");
    }
    info.Description = info.Name + ": " + Utf8ToCp1253(model);
    return info;
}

} // namespace

DWORD GetNetLinks(std::vector<NetLink>& links)
{
    links.clear();
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0)
        return WinErrorFromErrno(errno);
    std::unique_ptr<ifaddrs, IfAddrsFree> list(raw);
    for (ifaddrs* a = list.get(); a; a = a->ifa_next) {
        // getifaddrs gives an entry for each address, so a link with IPv4 and IPv6 appears several
        // times. Its AF_PACKET entry carries the hardware address; entries without any address
        // have a null ifa_addr, which must be tested first.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || !a->ifa_name)
            continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        NetLink link;
        link.Name = a->ifa_name;
        link.Index = static_cast<unsigned>(ll->sll_ifindex);
        // The stated length can exceed the 8 bytes of sll_addr: an address of 20 bytes is cut to 8
        // and not read past the field.
        std::size_t len = std::min<std::size_t>(ll->sll_halen, sizeof ll->sll_addr);
        link.Address.assign(reinterpret_cast<const char*>(ll->sll_addr), len);
        links.push_back(std::move(link));
    }
    return ERROR_SUCCESS;
}

std::vector<AdapterInfo> DescribeAdapters(const std::vector<NetLink>& links,
                                          const std::string& sysfs_root)
{
    std::vector<AdapterInfo> adapters;
    adapters.reserve(links.size());
    for (const auto& link : links)
        adapters.push_back(Describe(link, fs::path(sysfs_root)));
    // Links with indexes 3, 1, 2 come out as 1, 2, 3; equal indexes keep the order they were given
    // in.
    std::stable_sort(adapters.begin(), adapters.end(),
                     [](const AdapterInfo& a, const AdapterInfo& b) { return a.Index < b.Index; });
    return adapters;
}

DWORD GetAdaptersInfo(std::vector<AdapterInfo>& adapters)
{
    adapters.clear();
    std::vector<NetLink> links;
    // On an error adapters has already been emptied, so the caller never sees an earlier list.
    if (DWORD err = GetNetLinks(links))
        return err;
    adapters = DescribeAdapters(links);
    return adapters.empty() ? ERROR_NO_DATA : ERROR_SUCCESS;
}

} // namespace platform
