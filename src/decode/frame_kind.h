// What kind of frame a packet is, by EtherType and destination MAC address.
#pragma once

#include "byte_reader.h"

namespace decode {

enum class FrameKind { Arp, Ipv4, Stp, HpSwitch, Ipv6, Unknown };

constexpr std::uint16_t kEtherTypeArp = 0x0806;
constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;
constexpr std::uint16_t kEtherTypeIpv6 = 0x86DD;
constexpr std::size_t kEthernetHeaderLength = 14;

bool isSpanningTreeDestination(const ByteReader &frame); // 01-80-C2-xx-xx-xx
bool isHpSwitchDestination(const ByteReader &frame); // 09-00-09-00-00-67

// The event list's order: ARP, IPv4, STP, HP switch, IPv6, unknown.
FrameKind classifyForList(const ByteReader &frame);

} // namespace decode
