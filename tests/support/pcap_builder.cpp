#include "support/pcap_builder.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

FrameBuilder &FrameBuilder::u8(std::uint8_t v)
{
    bytes.push_back(v);
    return *this;
}
FrameBuilder &FrameBuilder::be16(std::uint16_t v)
{
    return u8(v >> 8).u8(v & 0xFF);
}
FrameBuilder &FrameBuilder::be32(std::uint32_t v)
{
    return be16(v >> 16).be16(v & 0xFFFF);
}
FrameBuilder &FrameBuilder::raw(std::initializer_list<std::uint8_t> v)
{
    bytes.insert(bytes.end(), v);
    return *this;
}
FrameBuilder &FrameBuilder::raw(const Bytes &v)
{
    bytes.insert(bytes.end(), v.begin(), v.end());
    return *this;
}
FrameBuilder &FrameBuilder::zeros(std::size_t n)
{
    bytes.insert(bytes.end(), n, 0);
    return *this;
}
FrameBuilder &FrameBuilder::text(const std::string &s)
{
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
}
FrameBuilder &FrameBuilder::ethernet(const Bytes &dst, const Bytes &src, std::uint16_t etherType)
{
    return raw(dst).raw(src).be16(etherType);
}
FrameBuilder &FrameBuilder::vlanTag(std::uint16_t control, std::uint16_t nextType)
{
    return be16(control).be16(nextType);
}
FrameBuilder &FrameBuilder::linuxSll(std::uint16_t packetType, const Bytes &address, std::uint16_t protocol,
                                     std::uint16_t arphrd)
{
    Bytes padded = address;
    padded.resize(8);
    return be16(packetType).be16(arphrd).be16(std::uint16_t(address.size())).raw(padded).be16(protocol);
}
FrameBuilder &FrameBuilder::linuxSll2(std::uint16_t protocol, std::uint32_t interfaceIndex,
                                      std::uint8_t packetType, const Bytes &address, std::uint16_t arphrd)
{
    Bytes padded = address;
    padded.resize(8);
    return be16(protocol).be16(0).be32(interfaceIndex).be16(arphrd).u8(packetType)
            .u8(std::uint8_t(address.size())).raw(padded);
}
FrameBuilder &FrameBuilder::loopback(std::uint32_t family, bool networkOrder)
{
    return networkOrder ? be32(family) : be32(__builtin_bswap32(family));
}
FrameBuilder &FrameBuilder::ipv4(std::uint8_t protocol, const Bytes &src, const Bytes &dst,
                                 std::uint16_t totalLength, std::uint8_t ttl)
{
    return u8(0x45).u8(0).be16(totalLength).be16(0x1234).be16(0x4000).u8(ttl).u8(protocol).be16(
                   0xBEEF).raw(src).raw(dst);
}
FrameBuilder &FrameBuilder::ipv6(std::uint8_t nextHeader, const Bytes &src, const Bytes &dst,
                                 std::uint16_t payloadLength, std::uint8_t hopLimit)
{
    return be32(0x60000000).be16(payloadLength).u8(nextHeader).u8(hopLimit).raw(src).raw(dst);
}
FrameBuilder &FrameBuilder::tcp(std::uint16_t srcPort, std::uint16_t dstPort, std::uint32_t seq,
                                std::uint32_t ack, std::uint8_t flags, std::uint16_t window,
                                std::uint16_t checksum)
{
    return be16(srcPort).be16(dstPort).be32(seq).be32(ack).u8(0x50).u8(flags).be16(window).be16(
                   checksum).be16(0);
}
FrameBuilder &FrameBuilder::udp(std::uint16_t srcPort, std::uint16_t dstPort, std::uint16_t length,
                                std::uint16_t checksum)
{
    return be16(srcPort).be16(dstPort).be16(length).be16(checksum);
}
FrameBuilder &FrameBuilder::arp(std::uint16_t operation, const Bytes &senderMac, const Bytes &senderIp,
                                const Bytes &targetMac, const Bytes &targetIp)
{
    return be16(1).be16(0x0800).u8(6).u8(4).be16(operation).raw(senderMac).raw(senderIp).raw(targetMac).raw(
        targetIp);
}

Bytes mac(const std::string &text)
{
    Bytes out;
    // Each step covers two hex digits and one separator, so the 17 characters of a full address
    // give six bytes. The separator itself is not looked at.
    for (std::size_t i = 0; i < text.size(); i += 3)
        out.push_back(std::uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    if (out.size() != 6)
        throw std::invalid_argument("bad mac " + text);
    return out;
}
Bytes ip4(const std::string &text)
{
    Bytes out(4);
    // inet_pton writes network byte order, which is what a frame needs, so the bytes go in
    // unswapped.
    if (inet_pton(AF_INET, text.c_str(), out.data()) != 1)
        throw std::invalid_argument("bad ip4 " + text);
    return out;
}
Bytes ip6(const std::string &text)
{
    Bytes out(16);
    if (inet_pton(AF_INET6, text.c_str(), out.data()) != 1)
        throw std::invalid_argument("bad ip6 " + text);
    return out;
}

namespace {
void put32(Bytes &out, std::uint32_t v, bool big)
{
    // For 0xa1b2c3d4, big gives a1 b2 c3 d4 and little gives d4 c3 b2 a1.
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(big ? v >> (24 - 8 * i) : v >> (8 * i)));
}
void put16(Bytes &out, std::uint16_t v, bool big)
{
    out.push_back(std::uint8_t(big ? v >> 8 : v));
    out.push_back(std::uint8_t(big ? v : v >> 8));
}
} // namespace

Bytes buildSavefile(const std::vector<TestPacket> &packets, SavefileOptions o)
{
    Bytes out;
    // The magic number tells a reader both the byte order and the unit of the fractions, so it
    // must follow the same options as the rest.
    put32(out, o.nanoseconds ? 0xa1b23c4d : 0xa1b2c3d4, o.bigEndian);
    put16(out, 2, o.bigEndian);
    put16(out, 4, o.bigEndian);
    put32(out, 0, o.bigEndian);
    put32(out, 0, o.bigEndian);
    put32(out, o.snapLen, o.bigEndian);
    put32(out, o.linkType, o.bigEndian);
    for (const TestPacket &p : packets) {
        put32(out, p.seconds, o.bigEndian);
        put32(out, p.fraction, o.bigEndian);
        put32(out, std::uint32_t(p.bytes.size()), o.bigEndian);
        // A wireLength above the stored size marks the packet as cut short in capture. The bytes
        // are stored whole, whatever snapLen says.
        put32(out, p.wireLength ? p.wireLength : std::uint32_t(p.bytes.size()), o.bigEndian);
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    }
    return out;
}

Bytes buildPcapng(const std::vector<TestPacket> &packets, std::uint16_t linkType, std::uint32_t snapLength)
{
    Bytes out;
    const auto block = [&out](std::uint32_t type, const Bytes &body) {
        // The 12 bytes are the type and the length, which stands at both ends; the body counts
        // with its padding. A 5-byte body gives 12 + 8 = 20.
        const std::uint32_t length = std::uint32_t(12 + (body.size() + 3) / 4 * 4);
        put32(out, type, false);
        put32(out, length, false);
        out.insert(out.end(), body.begin(), body.end());
        // The outer remainder turns a padding of 4 into 0 for a body that is already aligned.
        out.resize(out.size() + (4 - body.size() % 4) % 4, 0);
        put32(out, length, false);
    };
    Bytes section;
    put32(section, 0x1a2b3c4d, false); // byte-order magic
    put16(section, 1, false);
    put16(section, 0, false);
    put32(section, 0xffffffff, false); // section length unknown
    put32(section, 0xffffffff, false);
    block(0x0a0d0d0a, section);
    Bytes interface;
    // With no options after these fields, pcapng's default resolution of microseconds applies, so
    // a packet's fraction must be in microseconds here.
    put16(interface, linkType, false);
    put16(interface, 0, false);
    put32(interface, snapLength, false);
    block(0x00000001, interface);
    for (const TestPacket &p : packets) {
        // Widening before the multiplication avoids a 32-bit overflow. 1700000000 seconds become
        // 1700000000000000, stored as high half 395812 and low half 404635648.
        const std::uint64_t stamp = std::uint64_t(p.seconds) * 1000000 + p.fraction;
        Bytes body;
        put32(body, 0, false); // interface 0
        put32(body, std::uint32_t(stamp >> 32), false);
        put32(body, std::uint32_t(stamp), false);
        put32(body, std::uint32_t(p.bytes.size()), false);
        put32(body, p.wireLength ? p.wireLength : std::uint32_t(p.bytes.size()), false);
        body.insert(body.end(), p.bytes.begin(), p.bytes.end());
        // The packet data is padded here, so block() finds nothing left to pad; the captured
        // length above keeps the true size.
        body.resize((body.size() + 3) / 4 * 4, 0);
        block(0x00000006, body);
    }
    return out;
}

void writeFile(const std::string &path, const Bytes &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers both open
    // and write.
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened gives empty bytes, not an exception.
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}


} // namespace testsupport
