// Hand-built frames and classic savefiles for tests.
#pragma once

#include "support/temp_dir.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// Appends big-endian fields and raw bytes.
struct FrameBuilder
{
    Bytes bytes;
    FrameBuilder &u8(std::uint8_t v);
    FrameBuilder &be16(std::uint16_t v);
    FrameBuilder &be32(std::uint32_t v);
    FrameBuilder &raw(std::initializer_list<std::uint8_t> v);
    FrameBuilder &raw(const Bytes &v);
    FrameBuilder &zeros(std::size_t n);
    FrameBuilder &text(const std::string &s);
    // Ethernet II header: destination, source, EtherType.
    FrameBuilder &ethernet(const Bytes &dst, const Bytes &src, std::uint16_t etherType);
    // A VLAN tag's control field and the type after it; the tag's TPID is
    // the EtherType (or the type) written before.
    FrameBuilder &vlanTag(std::uint16_t control, std::uint16_t nextType);
    // Linux cooked headers: version 1 (16 bytes) and 2 (20 bytes); the
    // address is padded to eight bytes, its length field is its size.
    FrameBuilder &linuxSll(std::uint16_t packetType, const Bytes &address, std::uint16_t protocol,
                           std::uint16_t arphrd = 1);
    FrameBuilder &linuxSll2(std::uint16_t protocol, std::uint32_t interfaceIndex, std::uint8_t packetType,
                            const Bytes &address, std::uint16_t arphrd = 1);
    // A BSD loopback header: the family in little-endian (DLT_NULL as a
    // little-endian machine writes it) or network order (DLT_LOOP).
    FrameBuilder &loopback(std::uint32_t family, bool networkOrder);
    // A 20-byte IPv4 header without options.
    FrameBuilder &ipv4(std::uint8_t protocol, const Bytes &src, const Bytes &dst,
                       std::uint16_t totalLength = 40, std::uint8_t ttl = 64);
    // A 40-byte IPv6 header.
    FrameBuilder &ipv6(std::uint8_t nextHeader, const Bytes &src, const Bytes &dst,
                       std::uint16_t payloadLength = 20, std::uint8_t hopLimit = 64);
    FrameBuilder &tcp(std::uint16_t srcPort, std::uint16_t dstPort, std::uint32_t seq,
                      std::uint32_t ack, std::uint8_t flags, std::uint16_t window = 1024,
                      std::uint16_t checksum = 0);
    FrameBuilder &udp(std::uint16_t srcPort, std::uint16_t dstPort, std::uint16_t length,
                      std::uint16_t checksum = 0);
    // A 28-byte ARP body for IPv4 over Ethernet.
    FrameBuilder &arp(std::uint16_t operation, const Bytes &senderMac, const Bytes &senderIp,
                      const Bytes &targetMac, const Bytes &targetIp);
    Bytes take() { return bytes; }
};

Bytes mac(const std::string &text); // "00:11:22:33:44:55"
Bytes ip4(const std::string &text); // "10.0.0.1"
Bytes ip6(const std::string &text); // "fe80::1"

struct TestPacket
{
    Bytes bytes;
    std::uint32_t seconds = 1700000000;
    std::uint32_t fraction = 0; // micro- or nanoseconds, as the file says
    std::uint32_t wireLength = 0; // 0: same as bytes.size()
};

struct SavefileOptions
{
    bool bigEndian = false;
    bool nanoseconds = false;
    std::uint32_t snapLen = 65536;
    std::uint32_t linkType = 1;
};

// A classic libpcap savefile holding the packets.
Bytes buildSavefile(const std::vector<TestPacket> &packets, SavefileOptions options = {});
// The same packets as a little-endian pcapng file: one section, one interface
// with microsecond stamps, one enhanced packet block each.
Bytes buildPcapng(const std::vector<TestPacket> &packets, std::uint16_t linkType = 1,
                  std::uint32_t snapLength = 65535);
void writeFile(const std::string &path, const Bytes &bytes);
Bytes readFile(const std::string &path);

} // namespace testsupport
