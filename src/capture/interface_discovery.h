// Interface discovery on this machine: the adapters from getifaddrs, the
// devices from pcap_findalldevs, joined by interface_matching.h.
//
// Runs once at start-up, on the user-interface thread, before any capture.
#pragma once

#include "capture/interface_matching.h"

#include <QString>

#include <string>
#include <vector>

namespace capture {

// One entry of the system's address list (getifaddrs gives one per interface
// and address): the interface name and, for an IPv4 address, its text.
struct InterfaceAddress
{
    std::string interfaceName;
    std::string ipv4Text; // empty for entries that are not IPv4 addresses
    // The interface's link-layer entry, saying that its frames are Ethernet.
    bool ethernetLink = false;
};

// The adapters in the order their names first appear, at most kMaxInterfaces:
// name, friendly name = the interface name, the last IPv4 address listed for
// it. Only interfaces whose link is Ethernet are adapters: captures are of
// Ethernet frames (and the capture helper takes nothing else). Descriptions
// are left empty (they come from the device list).
std::vector<InterfaceEntry> adaptersFromAddresses(const std::vector<InterfaceAddress> &addresses);

// The same from getifaddrs; empty when it fails.
std::vector<InterfaceEntry> systemAdapters();

// libpcap's device list. False when pcap_findalldevs fails or finds nothing;
// error then holds libpcap's text (possibly empty).
bool captureDevices(std::vector<CaptureDevice> &devices, std::string &error);

struct DiscoveryResult
{
    InterfaceTable table;
    // Messages to show, in order, before the main dialog opens.
    std::vector<QString> messages;
};

DiscoveryResult discoverInterfaces();

} // namespace capture
