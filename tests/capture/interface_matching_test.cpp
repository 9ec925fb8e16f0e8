#include "capture/capture_messages.h"
#include "capture/interface_discovery.h"
#include "capture/interface_matching.h"

#include <pcap/pcap.h>

#include <gtest/gtest.h>

using capture::CaptureDevice;
using capture::InterfaceEntry;

namespace {

// The name goes in twice because adapters found on the system carry the same text as adapterName
// and friendlyName, which the discovery test below checks for eth0.
InterfaceEntry adapter(const std::string &name, const std::string &ipv4,
    const std::string &description = "Network interface")
{
    return { name, ipv4, description, name };
}

// The description stays empty and the flags default to 0, meaning neither loopback nor wireless.
CaptureDevice device(const std::string &name, std::uint32_t flags = 0)
{
    return { name, "", flags };
}

TEST(InterfaceMatching, ListsDevicesByExactNameInDeviceOrder)
{
    // The numbers are the indexes the match returns, so inserting or moving an entry changes the
    // expected results below.
    const std::vector<InterfaceEntry> adapters {
        adapter("lo", "127.0.0.1"), // 0
        adapter("eth1", "10.0.1.1"), // 1
        adapter("eth10", "10.0.10.1"), // 2
        adapter("br0", "192.168.0.1"), // 3
        adapter("br0.100", ""), // 4: no IPv4 address
        adapter("wlan0", "169.254.3.4"), // 5: link-local only
    };
    const std::vector<CaptureDevice> devices {
        device("any"), // no adapter of that name
        device("br0.100"), device("lo", PCAP_IF_LOOPBACK), device("eth10"), device("wlan0"),
        device("eth1"), device("br0"),
        device("eth1"), // a second device of one name gives a second identical line
        device("eth"), // a prefix of adapter names matches none of them
    };
    // The order follows the devices, not the adapters: br0.100 gives 4, eth10 gives 2, eth1 gives
    // 1, br0 gives 3 and the second eth1 gives 1 again. The name "any" has no adapter, lo is
    // dropped for its loopback flag and wlan0 for its link-local address. A missing address, as
    // for br0.100, is no reason to drop an adapter.
    EXPECT_EQ(
        capture::matchDevicesToAdapters(adapters, devices), (std::vector<int> { 4, 2, 1, 3, 1 }));

    // The indexes only mean something together with the adapter list they were made from, so the
    // table holds both.
    capture::InterfaceTable table { adapters, capture::matchDevicesToAdapters(adapters, devices) };
    const auto lines = capture::interfaceLines(table);
    ASSERT_EQ(lines.size(), 5u);
    // An adapter without an address keeps its empty brackets, so the layout of the line does not
    // change.
    EXPECT_EQ(lines[0].text, "br0.100 () - Network interface");
    EXPECT_EQ(lines[0].adapterIndex, 4);
    EXPECT_EQ(lines[1].text, "eth10 (10.0.10.1) - Network interface");
    EXPECT_EQ(lines[1].adapterIndex, 2);
    EXPECT_EQ(lines[2].text, lines[4].text);
    EXPECT_EQ(lines[2].adapterIndex, lines[4].adapterIndex);
}

TEST(InterfaceMatching, LinkLocalAddressRuleLooksAtTheLastAddressOnly)
{
    // The last IPv4 address wins when the table is built, so an adapter is
    // judged by the address it ended up with.
    EXPECT_TRUE(
        capture::matchDevicesToAdapters({ adapter("eth0", "169.254.0.1") }, { device("eth0") })
            .empty());
    // The address contains 169.254 but does not begin with it, so it is not link-local and the
    // adapter is listed.
    EXPECT_EQ(
        capture::matchDevicesToAdapters({ adapter("eth0", "10.169.254.1") }, { device("eth0") }),
        std::vector<int> { 0 });
}

TEST(InterfaceMatching, KeepsAtMost64AdaptersAndLines)
{
    std::vector<InterfaceEntry> adapters;
    std::vector<CaptureDevice> devices;
    // Makes veth0 to veth64, 65 pairs of matching adapter and device, one more than the limit.
    for (int i = 0; i < 65; ++i) {
        adapters.push_back(adapter("veth" + std::to_string(i), "10.1.0." + std::to_string(i)));
        devices.push_back(device("veth" + std::to_string(i)));
    }
    // The 65th adapter is not looked at.
    const std::vector<int> listed = capture::matchDevicesToAdapters(adapters, devices);
    ASSERT_EQ(listed.size(), 64u);
    EXPECT_EQ(listed.back(), 63);
    // The device has an adapter of its name, but at index 64, past the last one searched.
    EXPECT_TRUE(capture::matchDevicesToAdapters(adapters, { device("veth64") }).empty());

    // Nor is a 65th line added when more devices match.
    std::vector<CaptureDevice> repeated(70, device("veth3"));
    // Here one adapter matches 70 times, so the limit on lines is tested apart from the limit on
    // adapters.
    EXPECT_EQ(capture::matchDevicesToAdapters(adapters, repeated).size(), 64u);
}

TEST(InterfaceMatching, AnEmptyAdapterNameEndsTheTable)
{
    // The eth0 entry would match on its own, but it stands behind the empty name and is never
    // reached.
    EXPECT_TRUE(capture::matchDevicesToAdapters(
        { adapter("", ""), adapter("eth0", "10.0.0.1") }, { device("eth0") })
                    .empty());
}

TEST(InterfaceDiscovery, AdaptersKeepSystemOrderAndTheirLastIpv4Address)
{
    // The first entry of each interface is its link-layer one.
    std::vector<capture::InterfaceAddress> addresses {
        { "lo", "", false }, { "eth0", "", true }, { "tun0", "", false }, { "wlan0", "", true },
        { "lo", "127.0.0.1" }, { "eth0", "10.0.0.2" }, { "tun0", "10.8.0.1" },
        { "eth0", "169.254.1.1" }, { "wlan0", "169.254.2.2" }, { "wlan0", "192.168.5.5" },
        { "eth0", "" }, // an IPv6 entry changes nothing
        { "ppp0", "10.64.0.1" }, // no link-layer entry at all
    };
    const auto adapters = capture::adaptersFromAddresses(addresses);
    // Loopback, the tunnel and ppp0 carry no Ethernet frames: not adapters.
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].adapterName, "eth0");
    EXPECT_EQ(adapters[0].friendlyName, "eth0");
    EXPECT_EQ(adapters[0].ipv4Text, "169.254.1.1");
    EXPECT_EQ(adapters[1].ipv4Text, "192.168.5.5");
    // eth0's last address is link-local, so it is not listed; wlan0's is not.
    EXPECT_EQ(capture::matchDevicesToAdapters(
                  adapters, { device("eth0"), device("tun0"), device("wlan0") }),
        std::vector<int> { 1 });

    for (int i = 0; i < 65; ++i)
        addresses.push_back({ "veth" + std::to_string(i), "", true });
    const auto many = capture::adaptersFromAddresses(addresses);
    ASSERT_EQ(many.size(), 64u);
    EXPECT_EQ(many.back().adapterName, "veth61");
}

TEST(InterfaceMatching, CaptureDeviceIsFoundByExactNameSkippingLoopback)
{
    const std::vector<CaptureDevice> devices { device("eth10"), device("lo", PCAP_IF_LOOPBACK),
        device("eth1") };
    // The result is an index into the device list, not the adapter list, and -1 means there is no
    // such device. The name lo is present but refused for its loopback flag.
    EXPECT_EQ(capture::findCaptureDevice("eth1", devices), 2);
    EXPECT_EQ(capture::findCaptureDevice("lo", devices), -1);
    EXPECT_EQ(capture::findCaptureDevice("eth", devices), -1);
}

TEST(InterfaceMatching, DescriptionComesFromLibpcapOrSaysWhatKindItIs)
{
    const std::vector<CaptureDevice> devices { { "any",
                                                   "Pseudo-device that captures on all "
                                                   "interfaces",
                                                   0 },
        { "wlan0", "", PCAP_IF_WIRELESS }, { "eth0", "", 0 } };
    EXPECT_EQ(capture::adapterDescription("any", devices),
        "Pseudo-device that captures on all interfaces");
    EXPECT_EQ(capture::adapterDescription("wlan0", devices), "Wireless network interface");
    EXPECT_EQ(capture::adapterDescription("eth0", devices), "Network interface");
    // A name that is not among the devices gets the same general text as a device without a
    // description, not an empty one.
    EXPECT_EQ(capture::adapterDescription("eth9", devices), "Network interface");
}

TEST(CaptureMessages, OpenFailureTextIsFilledInOrder)
{
    // The five values fill the places in the text strictly by position, so the order of this list
    // has to follow the message.
    EXPECT_EQ(capture::messages::formatMessage(capture::messages::kOpenFailed,
                  { "Network interface", "eth0", "10.0.0.2", "permission denied", "still denied" }),
        "Error:pcap_open: Cannot open WinPcap interface.\r\n"
        "Please check WinPcap Interface IP selection or contact tech support.\r\n\r\n"
        "Description: Network interface\r\nDevice Name:eth0\r\nIPv4: 10.0.0.2\r\n"
        "Prom Error: permission denied\r\nNo Prom Error: still denied");
}

} // namespace
