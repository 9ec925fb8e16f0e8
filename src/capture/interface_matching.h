// Joining the system's adapters with libpcap's capture devices.
//
// Pure functions over lists handed in, so the rules can be tested without
// the machine's own interfaces; interface_discovery.h feeds them the real lists.
//
// Adapters and devices are matched by their whole name. (Linux interface names
// are prefixes of one another, eth1 of eth10, br0 of br0.100, so matching a
// name contained in the device name would capture on the wrong interface.)
#pragma once

#include "capture/interface_entry.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// At most this many adapters are kept, and at most this many interface lines listed.
inline constexpr int kMaxInterfaces = 64;

// One entry of libpcap's device list.
struct CaptureDevice
{
    std::string name;
    std::string description; // libpcap's text, empty when it has none
    std::uint32_t flags = 0; // PCAP_IF_* bits
};

struct InterfaceTable
{
    // Index = adapter index, the adapter's position in the system's list.
    std::vector<InterfaceEntry> adapters;
    // One adapter index per interface line, in libpcap's device order.
    std::vector<int> listedAdapters;

    // The adapter at index, or null when there is none.
    const InterfaceEntry *adapter(int index) const;
};

// One line of the interface combo box.
struct InterfaceLine
{
    QString text; // "%s (%s) - %s": friendly name, IPv4 text, description
    int adapterIndex = -1; // the line's item data
};

// The description an adapter gets: libpcap's text for its device when there is
// one, else a plain word on what kind of interface it is.
std::string deviceDescriptionText(const CaptureDevice &device);
std::string adapterDescription(
    const std::string &adapterName, const std::vector<CaptureDevice> &devices);

// The interface list: for each non-loopback device in order, the first adapter
// of the same name whose IPv4 text does not start with "169.254.". Adapters past
// the 64th are not considered; devices past the 64th listed one are dropped.
std::vector<int> matchDevicesToAdapters(
    const std::vector<InterfaceEntry> &adapters, const std::vector<CaptureDevice> &devices);

// The capture device for an adapter: the first non-loopback device of the same
// name, or -1.
int findCaptureDevice(const std::string &adapterName, const std::vector<CaptureDevice> &devices);

// The combo box lines, in interface list order. Empty means the dialog shows
// messages::kNoInterfacesFound.
std::vector<InterfaceLine> interfaceLines(const InterfaceTable &table);

} // namespace capture
