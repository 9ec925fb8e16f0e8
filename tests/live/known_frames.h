// The frames the live tests put on the wire: one of each kind the event list
// decodes, to addresses the capture end does not own (so its kernel answers none).
#pragma once

#include "support/pcap_builder.h"

#include <vector>

namespace livetest {

using testsupport::Bytes;
using testsupport::FrameBuilder;
using testsupport::ip4;
using testsupport::ip6;
using testsupport::mac;

// The leading 02 marks both addresses as unicast and locally administered, so they cannot clash
// with a vendor-assigned one.
inline const Bytes kTo = mac("02:00:00:00:99:02");
inline const Bytes kFrom = mac("02:00:00:00:99:01");

inline Bytes padded(Bytes frame)
{
    // 60 bytes is the Ethernet minimum without the checksum. A 42-byte ARP frame gains 18 zeros;
    // the 62-byte IPv6 frame passes unchanged.
    if (frame.size() < 60)
        frame.resize(60, 0);
    return frame;
}

inline Bytes tcpFrame(std::uint16_t port)
{
    // The IPv4 length of 40 is two 20-byte headers; it leaves out the Ethernet header and the
    // padding. Flag 0x02 is SYN.
    return padded(FrameBuilder()
                      .ethernet(kTo, kFrom, 0x0800)
                      .ipv4(6, ip4("10.99.1.2"), ip4("10.99.1.50"), 40)
                      .tcp(40000, port, 1, 0, 0x02)
                      .take());
}

// A UDP frame of exactly size bytes (at least 42), for floods.
inline Bytes udpFrameOfSize(std::size_t size)
{
    // The 42 is 14 Ethernet, 20 IPv4 and 8 UDP bytes, so 1514 gives a payload of 1472 and an IPv4
    // length of 1500. A smaller size would wrap around to a huge payload.
    const std::uint16_t payload = std::uint16_t(size - 42);
    return FrameBuilder()
        .ethernet(kTo, kFrom, 0x0800)
        .ipv4(17, ip4("10.99.1.2"), ip4("10.99.1.50"), std::uint16_t(28 + payload))
        .udp(40003, 9, std::uint16_t(8 + payload))
        .zeros(payload)
        .take();
}

// A UDP frame of 1000 bytes to port 9 that carries its number i (bytes 42
// and 43), to tell which frames a file kept.
inline Bytes numberedFrame(int i)
{
    Bytes bytes = udpFrameOfSize(1000);
    bytes[42] = std::uint8_t(i >> 8);
    bytes[43] = std::uint8_t(i);
    return bytes;
}

struct KnownFrames
{
    // A broadcast ARP request: the target's hardware address is six zeros because it is what is
    // being asked for.
    Bytes arp = padded(FrameBuilder()
                           .ethernet(mac("ff:ff:ff:ff:ff:ff"), kFrom, 0x0806)
                           .be16(1)
                           .be16(0x0800)
                           .u8(6)
                           .u8(4)
                           .be16(1)
                           .raw(kFrom)
                           .raw(ip4("10.99.1.2"))
                           .zeros(6)
                           .raw(ip4("10.99.1.77"))
                           .take());
    Bytes http = tcpFrame(80);
    // Differs from http only in the destination port, so a port 80 filter must tell them apart by
    // that alone.
    Bytes https = tcpFrame(443);
    Bytes udp = padded(FrameBuilder()
                           .ethernet(kTo, kFrom, 0x0800)
                           .ipv4(17, ip4("10.99.1.2"), ip4("10.99.1.50"), 28)
                           .udp(40001, 53, 8)
                           .take());
    Bytes icmp = padded(FrameBuilder()
                            .ethernet(kTo, kFrom, 0x0800)
                            .ipv4(1, ip4("10.99.1.2"), ip4("10.99.1.50"), 28)
                            .u8(8)
                            .u8(0)
                            .be16(0)
                            .be16(1)
                            .be16(1)
                            .take());
    // The IPv6 length of 8 counts only what follows the 40-byte header, unlike the IPv4 lengths
    // above.
    Bytes ipv6 = padded(FrameBuilder()
                            .ethernet(kTo, kFrom, 0x86DD)
                            .ipv6(17, ip6("fd00::2"), ip6("fd00::50"), 8)
                            .udp(40002, 5353, 8)
                            .take());

    // Tests compare the capture file and the listed protocols with this order, and expect six
    // packets, so a change here must be matched there.
    std::vector<Bytes> all() const { return { arp, http, https, udp, icmp, ipv6 }; }
};

} // namespace livetest
