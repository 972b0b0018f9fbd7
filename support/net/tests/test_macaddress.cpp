// The adapter list on a fake sysfs tree (the machine's own has only a
// loopback and maybe one paravirtual card), and on the machine itself.
#include "support/net/macaddress.h"

#include "platform/net/netadapter.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::AdapterInfo;
using platform::NetLink;

namespace {

// Makes the missing parent folders and ends the text with a newline, as sysfs attributes do. The
// expected descriptions carry no newline, so the code under test has to strip it.
void WriteFile(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    WriteFileText(p.string(), text + "\n");
}

// class/net/<name> is a link into devices/, as in the real tree; a
// physical card's "device" points at its bus device, whose "driver" points
// at the driver.
class FakeSysfs {
public:
    // Only remembers the root. Folders come into being when Link, File or Dir is called.
    explicit FakeSysfs(const std::string& root) : root_(root) {}

    void Link(const std::string& name, int type, const std::string& bus_device = "",
              const std::string& driver = "")
    {
        // Without a bus device the interface lands under devices/virtual/net and gets no "device"
        // link. With one, "enp3s0" on "pci0000:00/0000:03:00.0" becomes
        // devices/pci0000:00/0000:03:00.0/net/enp3s0.
        fs::path dev = bus_device.empty() ? root_ / "devices/virtual/net" / name
                                          : root_ / "devices" / bus_device / "net" / name;
        WriteFile(dev / "type", std::to_string(type));
        fs::create_directories(root_ / "class/net");
        // Throws when the link exists, so a name can be linked only once per tree.
        fs::create_symlink(dev, root_ / "class/net" / name);
        if (!bus_device.empty()) {
            // The target folder exists already, because the "type" file was written below it.
            fs::create_symlink(root_ / "devices" / bus_device, dev / "device");
            if (!driver.empty()) {
                fs::create_directories(root_ / "bus/drivers" / driver);
                fs::create_symlink(root_ / "bus/drivers" / driver,
                                   root_ / "devices" / bus_device / "driver");
            }
        }
    }
    void File(const std::string& path, const std::string& text) { WriteFile(root_ / path, text); }
    void Dir(const std::string& path) { fs::create_directories(root_ / path); }

private:
    fs::path root_;
};

// Builds the raw address byte by byte, so zero bytes count: six zeros give a string of length 6,
// not an empty one.
std::string Mac(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

// One tree with a sample of each kind of link: loopback, PCI, USB, wireless, bridge, PPP and
// tunnel. The tests share the tree, and Links() supplies names, indexes and raw addresses to go
// with it.
class Adapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        sys_.Link("lo", 772);
        sys_.Link("enp3s0", 1, "pci0000:00/0000:03:00.0", "e1000e");
        sys_.Link("enx00e04c680001", 1, "usb1/1-2/1-2:1.0", "r8152");
        // The texts belong to the USB device 1-2, one level above the interface 1-2:1.0 that
        // "device" points at, so they are found only by going up from there.
        sys_.File("devices/usb1/1-2/manufacturer", "Realtek");
        sys_.File("devices/usb1/1-2/product", "USB 10/100/1000 LAN");
        sys_.Link("wlp2s0", 1, "pci0000:00/0000:02:00.0", "iwlwifi");
        // The type file says 1 here as for a wired card; this folder is what sets the wireless
        // card apart.
        sys_.Dir("devices/pci0000:00/0000:02:00.0/net/wlp2s0/phy80211");
        sys_.Link("virbr0", 1);
        sys_.Link("veth1a2b", 1);
        // eth7 and eth8 have a bus device and a driver like a real card, yet must not be listed as
        // one. With no manufacturer file, the product text alone forms their description.
        sys_.Link("eth7", 1, "usb2/2-1/2-1:1.0", "cdc_ether");
        sys_.File("devices/usb2/2-1/product", "Hyper-V virtual Ethernet Adapter");
        sys_.Link("eth8", 1, "usb2/2-2/2-2:1.0", "cdc_ether");
        sys_.File("devices/usb2/2-2/product", "KM-TEST LOOPBACK ADAPTER");
        sys_.Link("ppp0", 512, "serial0/tty", "ppp_async");
        sys_.Link("tun0", 65534);
    }

    // Out of index order on purpose: the list comes in index order.
    std::vector<NetLink> Links() const
    {
        return {
            {"wlp2s0", 3, Mac({0x00, 0x21, 0x6a, 0x01, 0x02, 0x03})},
            {"lo", 1, Mac({0, 0, 0, 0, 0, 0})},
            {"enp3s0", 2, Mac({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e})},
            {"enx00e04c680001", 4, Mac({0x00, 0xe0, 0x4c, 0x68, 0x00, 0x01})},
            {"virbr0", 5, Mac({0x52, 0x54, 0x00, 0xaa, 0xbb, 0xcc})},
            {"veth1a2b", 6, Mac({0xfe, 0x01, 0x02, 0x03, 0x04, 0x05})},
            {"eth7", 7, Mac({0x00, 0x15, 0x5d, 0x00, 0x00, 0x07})},
            {"eth8", 8, Mac({0x02, 0x00, 0x4c, 0x4f, 0x4f, 0x50})},
            {"ppp0", 9, ""},
            {"tun0", 10, ""},
        };
    }

    // Must stay declared before sys_, whose initializer asks it for the path; members are
    // initialized in order of declaration.
    ScratchFolder scratch_;
    FakeSysfs sys_{scratch_.Path()};
};

} // namespace

// Covers the full description of each link, including those the address list later leaves out.
TEST_F(Adapters, DescribesEachLinkFromSysfs)
{
    std::vector<AdapterInfo> list = platform::DescribeAdapters(Links(), scratch_.Path());
    struct Want {
        const char* name;
        platform::DWORD type;
        const char* description;
    };
    // In index order, unlike Links(): wlp2s0 is given first but has index 3 and is expected third.
    const Want want[] = {
        {"lo", platform::MIB_IF_TYPE_LOOPBACK, "lo: Loopback adapter"},
        {"enp3s0", platform::MIB_IF_TYPE_ETHERNET, "enp3s0: e1000e"},
        {"wlp2s0", platform::IF_TYPE_IEEE80211, "wlp2s0: iwlwifi"},
        {"enx00e04c680001", platform::MIB_IF_TYPE_ETHERNET,
         "enx00e04c680001: Realtek USB 10/100/1000 LAN"},
        {"virbr0", platform::MIB_IF_TYPE_ETHERNET, "virbr0: Virtual adapter"},
        {"veth1a2b", platform::MIB_IF_TYPE_ETHERNET, "veth1a2b: Virtual adapter"},
        {"eth7", platform::MIB_IF_TYPE_ETHERNET, "eth7: Hyper-V virtual Ethernet Adapter"},
        {"eth8", platform::MIB_IF_TYPE_ETHERNET, "eth8: KM-TEST LOOPBACK ADAPTER"},
        {"ppp0", platform::MIB_IF_TYPE_PPP, "ppp0: ppp_async"},
        {"tun0", platform::MIB_IF_TYPE_OTHER, "tun0: Virtual adapter"},
    };
    // Stops the test on a length mismatch, so the loop can't index past the end of want.
    ASSERT_EQ(list.size(), std::size(want));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(list[i].Name, want[i].name);
        // Holds because the fixture's indexes run from 1 to 10 without a gap.
        EXPECT_EQ(list[i].Index, i + 1);
        EXPECT_EQ(list[i].Type, want[i].type);
        EXPECT_EQ(list[i].Description, want[i].description);
    }
}

// Ten links go in and two come out. The loopback, wireless, PPP and tunnel links fail by type;
// virbr0, veth1a2b, eth7 and eth8 have the Ethernet type and must be dropped as virtual.
TEST_F(Adapters, ListsOnlyPhysicalEthernetCardsWithTheirAddresses)
{
    cMACADDRESS mac(platform::ERROR_SUCCESS, platform::DescribeAdapters(Links(), scratch_.Path()));
    ASSERT_TRUE(mac.IsValid());
    EXPECT_EQ(mac.error, "");
    ASSERT_EQ(mac.adapters.size(), 2u);
    // The raw bytes become two upper-case digits each, joined by dashes: 0x00 gives "00" and 0x1a
    // gives "1A".
    EXPECT_EQ(mac.adapters[0].address, "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(mac.adapters[0].description, "enp3s0: e1000e");
    EXPECT_EQ(mac.adapters[1].address, "00-E0-4C-68-00-01");
    EXPECT_EQ(mac.adapters[1].description, "enx00e04c680001: Realtek USB 10/100/1000 LAN");
}

// Validity tells whether the list could be read, not whether a card was found: a successful read
// that leaves nothing is still valid.
TEST_F(Adapters, OnlyVirtualCardsGiveAValidEmptyList)
{
    // Sysfs is looked up by name, so these indexes may differ from those in Links().
    std::vector<NetLink> links = {{"lo", 1, Mac({0, 0, 0, 0, 0, 0})},
                                  {"virbr0", 2, Mac({0x52, 0x54, 0, 1, 2, 3})},
                                  {"eth7", 3, Mac({0, 0x15, 0x5d, 0, 0, 7})}};
    cMACADDRESS mac(platform::ERROR_SUCCESS, platform::DescribeAdapters(links, scratch_.Path()));
    EXPECT_TRUE(mac.IsValid());
    EXPECT_TRUE(mac.adapters.empty());
}

// ERROR_NO_DATA has a wording of its own; access denied, error 5, is reported by its number.
TEST(MacAddress, AListThatCannotBeReadIsNotValid)
{
    cMACADDRESS none(platform::ERROR_NO_DATA, {});
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.error, "Can not get info about NIC");
    cMACADDRESS denied(platform::ERROR_ACCESS_DENIED, {});
    EXPECT_FALSE(denied.IsValid());
    EXPECT_EQ(denied.error, "GetAdaptersInfo() error 5");
}

// Uses the machine's real interfaces, so it checks only what holds on any of them and fixes no
// names or counts.
TEST(MacAddress, TheMachineListsItsLoopbackButNeverShowsIt)
{
    std::vector<NetLink> links;
    ASSERT_EQ(platform::GetNetLinks(links), 0u);
    std::vector<AdapterInfo> list = platform::DescribeAdapters(links);
    bool saw_lo = false;
    for (const auto& a : list)
        if (a.Name == "lo") {
            saw_lo = true;
            EXPECT_EQ(a.Type, platform::MIB_IF_TYPE_LOOPBACK);
        }
    EXPECT_TRUE(saw_lo);

    // Built without arguments, the object fetches the list itself. A machine with no physical card
    // passes too, as the loop below then has nothing to check.
    cMACADDRESS mac;
    ASSERT_TRUE(mac.IsValid()) << mac.error;
    // Five pairs with a dash and one without: 17 characters, upper case only.
    const std::regex address("([0-9A-F]{2}-){5}[0-9A-F]{2}");
    for (const auto& a : mac.adapters) {
        EXPECT_TRUE(std::regex_match(a.address, address)) << a.address;
        EXPECT_EQ(a.description.find("lo:"), std::string::npos);
        // Every card listed is a device of its own in sysfs.
        std::string name = a.description.substr(0, a.description.find(':'));
        // The name is the part of the description before the colon, so "enp3s0: e1000e" leads to
        // /sys/class/net/enp3s0/device.
        EXPECT_TRUE(fs::exists("/sys/class/net/" + name + "/device")) << name;
    }
}
