// The machine's network adapters as the IP Helper's adapter list shows
// them: in index order, each with its hardware address, a description and
// a Windows interface type.
//
// The links and their hardware addresses come from getifaddrs; what kind
// of device each one is comes from sysfs (<sysfs>/class/net/<name>):
//
//   type 772 (loopback)                  MIB_IF_TYPE_LOOPBACK, "Loopback adapter"
//   no "device" link (bridge, veth, tun) "Virtual adapter"
//   "wireless" or "phy80211" present     IF_TYPE_IEEE80211
//   type 1 (Ethernet)                    MIB_IF_TYPE_ETHERNET
//   type 512 (PPP)                       MIB_IF_TYPE_PPP
//   anything else                        MIB_IF_TYPE_OTHER
//
// A description is "<name>: <model>"; the model of a device is the USB
// product's manufacturer and name where sysfs has them, else its driver.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <vector>

namespace platform {

enum : DWORD {
    MIB_IF_TYPE_OTHER = 1,
    MIB_IF_TYPE_ETHERNET = 6,
    MIB_IF_TYPE_PPP = 23,
    MIB_IF_TYPE_LOOPBACK = 24,
    IF_TYPE_IEEE80211 = 71,
};

// One link as the kernel lists it.
struct NetLink {
    std::string Name;
    unsigned Index = 0;
    std::string Address; // hardware address bytes; empty when none
};

struct AdapterInfo {
    std::string Name;        // the interface name, "eth0"
    unsigned Index = 0;
    DWORD Type = MIB_IF_TYPE_OTHER;
    std::string Description;
    std::string Address;     // hardware address bytes
};

// The links of the machine (getifaddrs); a Windows error when they cannot
// be listed.
DWORD GetNetLinks(std::vector<NetLink>& links);

// The adapters of those links, described from the sysfs tree at
// sysfs_root, in index order.
std::vector<AdapterInfo> DescribeAdapters(const std::vector<NetLink>& links,
                                          const std::string& sysfs_root = "/sys");

// GetAdaptersInfo: the machine's adapters. ERROR_NO_DATA when there is no
// adapter at all, another Windows error when the links cannot be listed.
DWORD GetAdaptersInfo(std::vector<AdapterInfo>& adapters);

} // namespace platform
