// Which devices the helper captures on: Ethernet network interfaces, the
// ones the window lists, and nothing else libpcap can open. Some of those
// others are taken by opening them (a netfilter queue or log group bound by
// the helper is one its owner cannot bind), so they are refused by name
// before anything is opened; any other link type is refused as soon as the
// open shows it, before a packet is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace capture::helper {

// Why device may not even be opened, judged by its name (libpcap picks what
// it opens by the name alone); empty when it may be.
std::string refusalByName(std::string_view device);

// Why device is not a network interface the window would list: libpcap's
// flags for it (PCAP_IF_*) and whether the kernel knows a network interface
// of that name. Empty when it is one.
std::string refusalByKind(std::string_view device, std::uint32_t flags, bool networkInterface);

// Why the opened device cannot be captured on, by its link type
// (pcap_datalink); empty for Ethernet.
std::string refusalByLinkType(std::string_view device, int linkType);

} // namespace capture::helper
