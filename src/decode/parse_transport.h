// Picks the section for the protocol an IPv4 or IPv6 header carries.
#pragma once

#include "decode/byte_reader.h"

#include <cstdint>
#include <string>

namespace decode {

enum class NetworkLayer { Ipv4, Ipv6 };

// Appends the section of protocol for the header at offset: ICMP, IGMP, TCP
// and UDP behind either layer, hop-by-hop and ICMPv6 behind IPv6 only, and
// "   No decoder installed for protocol" for anything else.
bool appendTransportSection(std::string &out, const ByteReader &frame, std::size_t offset,
    std::uint8_t protocol, NetworkLayer layer);

} // namespace decode
