// The link-layer header a capture file's frames begin with, decided once per
// file from the DLT value libpcap gives for it.
#pragma once

#include <cstdint>

namespace decode {

enum class LinkType : std::uint8_t {
    Ethernet, // DLT_EN10MB
    LinuxSll, // DLT_LINUX_SLL: "tcpdump -i any" before libpcap 1.10
    LinuxSll2, // DLT_LINUX_SLL2
    RawIp, // DLT_RAW: an IPv4 or IPv6 header, told apart by its version
    RawIpv4, // DLT_IPV4
    RawIpv6, // DLT_IPV6
    BsdNull, // DLT_NULL: address family in the writer's byte order
    BsdLoop, // DLT_LOOP: address family in network byte order
    Other, // any other: frames are not decoded
};

// The decoded link type of dlt; Other for one not decoded.
LinkType linkTypeOfDlt(int dlt);

} // namespace decode
