// Frames behind VLAN tags and behind link headers other than Ethernet's:
// the cells of their rows and the viewer's texts.
#include "decode/event_row.h"
#include "packet_text_support.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace packettext;
using decode::LinkType;

namespace {

decode::PacketRecord recordOf(const Bytes &frame, LinkType link)
{
    decode::PacketRecord record;
    record.seconds = kSeconds;
    record.micros = kMicros;
    record.capturedLength = std::uint32_t(frame.size());
    record.wireLength = record.capturedLength;
    record.bytes = frame.data();
    record.link = link;
    return record;
}

// Source, Dest, Protocol and Comments, joined by "|".
std::string decodedCells(const Bytes &frame, LinkType link)
{
    std::string out;
    decode::appendDecodedCells(out, recordOf(frame, link));
    for (char &c : out) {
        if (c == '\t')
            c = '|';
    }
    out.pop_back();
    return out;
}

std::string parseOf(const Bytes &frame, LinkType link)
{
    useUtc();
    return decode::PacketParseText(recordOf(frame, link));
}

std::string hexOf(const Bytes &frame, LinkType link)
{
    return decode::ParsePacketTexts(recordOf(frame, link)).hex;
}

// The network header and what follows, as each link carries it.
Bytes tcpPacket()
{
    return FrameBuilder()
        .ipv4(6, ip4("10.0.0.1"), ip4("192.168.1.2"), 40, 64)
        .tcp(1234, 80, 1000, 2000, 0x12, 512, 0xabcd)
        .take();
}
Bytes udp6Packet()
{
    return FrameBuilder()
        .ipv6(17, ip6("fe80::1"), ip6("2001:db8::42"))
        .udp(53, 5353, 20, 0x1111)
        .zeros(12)
        .take();
}
Bytes arpPacket()
{
    return FrameBuilder().arp(1, kHostA, ip4("10.0.0.1"), kHostB, ip4("10.0.0.2")).take();
}

const char kTcpComments[] = "len: 40, ttl: 64, src: 1234, dest: 80, seq: 1000, ack: 2000, flags: "
                            "ACK SYN  win: 512, chksum: 0xABCD";
const char kUdp6Comments[]
    = "len: 20, HopLimit: 64, src: 53, dest: 5353, udp len: 20, chksum: 0x1111";
const char kArpComments[] = "Request: src mac: 00-11-22-33-44-55, dest mac: 66-77-88-99-AA-BB";

Bytes ethernet(std::uint16_t type, const Bytes &payload, const Bytes &destination = kHostB)
{
    return FrameBuilder().ethernet(destination, kHostA, type).raw(payload).take();
}
Bytes oneTag(std::uint16_t tpid, std::uint16_t control, std::uint16_t type, const Bytes &payload,
    const Bytes &destination = kHostB)
{
    return FrameBuilder()
        .ethernet(destination, kHostA, tpid)
        .vlanTag(control, type)
        .raw(payload)
        .take();
}
Bytes twoTags(std::uint16_t outer, std::uint16_t inner, std::uint16_t type, const Bytes &payload)
{
    return FrameBuilder()
        .ethernet(kHostB, kHostA, 0x88A8)
        .vlanTag(outer, 0x8100)
        .vlanTag(inner, type)
        .raw(payload)
        .take();
}
Bytes cooked(std::uint16_t protocol, const Bytes &payload, const Bytes &address = kHostA)
{
    return FrameBuilder().linuxSll(0, address, protocol).raw(payload).take();
}
Bytes cooked2(std::uint16_t protocol, const Bytes &payload, const Bytes &address = kHostA)
{
    return FrameBuilder().linuxSll2(protocol, 3, 4, address).raw(payload).take();
}
Bytes loopback(std::uint32_t family, bool networkOrder, const Bytes &payload)
{
    return FrameBuilder().loopback(family, networkOrder).raw(payload).take();
}
Bytes first(Bytes frame, std::size_t bytes)
{
    frame.resize(bytes);
    return frame;
}

} // namespace

TEST(LinkLayer, RowCellsOfEveryLinkTypeAndTagLayout)
{
    const std::string tcp = std::string("10.0.0.1|192.168.1.2|TCP|");
    const std::string udp6 = std::string("fe80::1|2001:db8::42|UDP|");
    const std::string arp = std::string("10.0.0.1|10.0.0.2|ARP|");
    const Bytes hpSwitchData = FrameBuilder().text("switch-7").zeros(38).take();
    struct Case
    {
        const char *name;
        LinkType link;
        Bytes frame;
        std::string cells;
    };
    const Case cases[] = {
        { "one 802.1Q tag", LinkType::Ethernet, oneTag(0x8100, 2423, 0x0800, tcpPacket()),
            tcp + "VLAN 2423: " + kTcpComments },
        { "priority bits are not the id", LinkType::Ethernet,
            oneTag(0x9100, (5 << 13) | 0x1000 | 100, 0x0800, tcpPacket()),
            tcp + "VLAN 100: " + kTcpComments },
        { "802.1ad outer and 802.1Q inner", LinkType::Ethernet,
            twoTags(10, 2423, 0x86DD, udp6Packet()), udp6 + "VLAN 10/2423: " + kUdp6Comments },
        { "a tag around ARP", LinkType::Ethernet,
            oneTag(0x8100, 7, 0x0806, arpPacket(), mac("ff:ff:ff:ff:ff:ff")),
            arp + "VLAN 7: " + kArpComments },
        { "a tag around IPv6", LinkType::Ethernet, oneTag(0x8100, 4094, 0x86DD, udp6Packet()),
            udp6 + "VLAN 4094: " + kUdp6Comments },
        { "a tag around the switch protocol", LinkType::Ethernet,
            oneTag(0x8100, 3, 46, hpSwitchData, kHpSwitch),
            "00-11-22-33-44-55|09-00-09-00-00-67|HP LLC|VLAN 3: HP Switch Protocol, data length = "
            "46" },
        { "a tag around an unnamed protocol", LinkType::Ethernet,
            oneTag(
                0x8100, 5, 0x0800, FrameBuilder().ipv4(103, ip4("1.2.3.4"), ip4("5.6.7.8")).take()),
            "1.2.3.4|5.6.7.8||VLAN 5: " },
        { "a tag around an unknown type", LinkType::Ethernet, oneTag(0x8100, 5, 0x88B5, Bytes(42)),
            "00-11-22-33-44-55|66-77-88-99-AA-BB|unknown|VLAN 5: Unknown packet type, length = "
            "60" },
        { "cut after the tag's control field", LinkType::Ethernet,
            first(oneTag(0x8100, 2423, 0x0800, tcpPacket()), 16),
            "00-11-22-33-44-55|66-77-88-99-AA-BB|unknown|Unknown packet type, length = 16" },
        { "cut inside the second tag: the first is whole", LinkType::Ethernet,
            first(twoTags(10, 2423, 0x0800, tcpPacket()), 21),
            "00-11-22-33-44-55|66-77-88-99-AA-BB|unknown|VLAN 10: Unknown packet type, length = "
            "21" },
        { "switch protocol cut inside its tag", LinkType::Ethernet,
            first(oneTag(0x8100, 3, 46, hpSwitchData, kHpSwitch), 15),
            "00-11-22-33-44-55|09-00-09-00-00-67|HP LLC|" },
        { "IPv4 cut inside its header behind a tag", LinkType::Ethernet,
            first(oneTag(0x8100, 9, 0x0800, tcpPacket()), 30), "||TCP|VLAN 9: " },

        { "cooked IPv4", LinkType::LinuxSll, cooked(0x0800, tcpPacket()), tcp + kTcpComments },
        { "cooked ARP", LinkType::LinuxSll, cooked(0x0806, arpPacket()), arp + kArpComments },
        { "cooked IPv6 with a tag", LinkType::LinuxSll,
            FrameBuilder().linuxSll(4, kHostA, 0x8100).vlanTag(20, 0x86DD).raw(udp6Packet()).take(),
            udp6 + "VLAN 20: " + kUdp6Comments },
        { "cooked non-IP shows the sender's address", LinkType::LinuxSll, cooked(0x88CC, Bytes(30)),
            "00-11-22-33-44-55||unknown|Unknown packet type, length = 46" },
        { "cooked non-IP with a four-byte address", LinkType::LinuxSll,
            cooked(0x6558, Bytes(30), ip4("10.9.8.7")),
            "||unknown|Unknown packet type, length = 46" },
        { "cooked header cut short", LinkType::LinuxSll, first(cooked(0x0800, tcpPacket()), 15),
            "||unknown|Unknown packet type, length = 15" },
        { "cooked v2 IPv6", LinkType::LinuxSll2, cooked2(0x86DD, udp6Packet()),
            udp6 + kUdp6Comments },
        { "cooked v2 IPv4", LinkType::LinuxSll2, cooked2(0x0800, tcpPacket()), tcp + kTcpComments },
        { "cooked v2 non-IP", LinkType::LinuxSll2, cooked2(0x0004, Bytes(10)),
            "00-11-22-33-44-55||unknown|Unknown packet type, length = 30" },

        { "raw IPv4", LinkType::RawIp, tcpPacket(), tcp + kTcpComments },
        { "raw IPv6", LinkType::RawIp, udp6Packet(), udp6 + kUdp6Comments },
        { "raw, neither version", LinkType::RawIp, Bytes { 0x50, 1, 2, 3 },
            "||unknown|Unknown packet type, length = 4" },
        { "IPv4 link type", LinkType::RawIpv4, tcpPacket(), tcp + kTcpComments },
        { "IPv6 link type", LinkType::RawIpv6, udp6Packet(), udp6 + kUdp6Comments },

        { "null, little-endian IPv4", LinkType::BsdNull, loopback(2, false, tcpPacket()),
            tcp + kTcpComments },
        { "null, big-endian IPv4", LinkType::BsdNull, loopback(2, true, tcpPacket()),
            tcp + kTcpComments },
        { "null, Linux IPv6", LinkType::BsdNull, loopback(10, false, udp6Packet()),
            udp6 + kUdp6Comments },
        { "null, BSD IPv6", LinkType::BsdNull, loopback(24, false, udp6Packet()),
            udp6 + kUdp6Comments },
        { "null, macOS IPv6", LinkType::BsdNull, loopback(30, false, udp6Packet()),
            udp6 + kUdp6Comments },
        { "loop, IPv6", LinkType::BsdLoop, loopback(28, true, udp6Packet()), udp6 + kUdp6Comments },
        { "loop, another family", LinkType::BsdLoop, loopback(7, true, Bytes(20)),
            "||unknown|Unknown packet type, length = 24" },
        { "loopback header cut short", LinkType::BsdNull, Bytes { 2, 0 },
            "||unknown|Unknown packet type, length = 2" },

        { "a link type not decoded", LinkType::Other, ethernet(0x0800, tcpPacket()),
            "||unknown|Unknown packet type, length = 54" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodedCells(c.frame, c.link), c.cells);
    }
}

// Behind any link header and tags the network layer reads as it does behind
// Ethernet: the viewer's text is the link's lines, a blank line, then the
// Ethernet frame's parse; the row's cells are the Ethernet row's.
TEST(LinkLayer, TheNetworkLayerReadsAsBehindEthernet)
{
    struct Inner
    {
        std::uint16_t type;
        Bytes packet;
        std::uint32_t family;
    };
    const Inner inners[]
        = { { 0x0800, tcpPacket(), 2 }, { 0x86DD, udp6Packet(), 10 }, { 0x0806, arpPacket(), 0 } };
    for (const Inner &inner : inners) {
        const Bytes plain = ethernet(inner.type, inner.packet);
        const std::string parse = parseOf(plain, LinkType::Ethernet);
        const std::string cells = decodedCells(plain, LinkType::Ethernet);
        const std::string ipCells = cells.substr(0, cells.rfind('|') + 1);
        const std::string comments = cells.substr(cells.rfind('|') + 1);
        const std::string arphrd = "ARPHRD 1, ";
        char protocol[8];
        std::snprintf(protocol, sizeof protocol, "%04X", inner.type);
        SCOPED_TRACE(protocol);

        EXPECT_EQ(
            parseOf(oneTag(0x8100, (3 << 13) | 2423, inner.type, inner.packet), LinkType::Ethernet),
            "VLAN: 2423, priority: 3\r\n\r\n" + parse);
        EXPECT_EQ(parseOf(twoTags(10, 2423, inner.type, inner.packet), LinkType::Ethernet),
            "VLAN: 10, priority: 0\r\nVLAN: 2423, priority: 0\r\n\r\n" + parse);
        EXPECT_EQ(decodedCells(twoTags(10, 2423, inner.type, inner.packet), LinkType::Ethernet),
            ipCells + "VLAN 10/2423: " + comments);
        EXPECT_EQ(parseOf(cooked(inner.type, inner.packet), LinkType::LinuxSll),
            "Linux cooked capture: packet type 0 (to us), " + arphrd
                + "address 00:11:22:33:44:55, protocol 0x" + protocol + "\r\n\r\n" + parse);
        EXPECT_EQ(parseOf(cooked2(inner.type, inner.packet), LinkType::LinuxSll2),
            "Linux cooked capture v2: packet type 4 (sent by us), " + arphrd
                + "interface 3, address 00:11:22:33:44:55, protocol 0x" + protocol + "\r\n\r\n"
                + parse);
        EXPECT_EQ(decodedCells(cooked(inner.type, inner.packet), LinkType::LinuxSll), cells);
        EXPECT_EQ(decodedCells(cooked2(inner.type, inner.packet), LinkType::LinuxSll2), cells);
        if (inner.type == 0x0806)
            continue; // no ARP without a link layer
        EXPECT_EQ(parseOf(inner.packet, LinkType::RawIp), "Raw IP: no link header\r\n\r\n" + parse);
        EXPECT_EQ(decodedCells(inner.packet, LinkType::RawIp), cells);
        const std::string family = inner.family == 2 ? "2 (IPv4)" : "10 (IPv6)";
        EXPECT_EQ(parseOf(loopback(inner.family, false, inner.packet), LinkType::BsdNull),
            "BSD loopback: family " + family + "\r\n\r\n" + parse);
        EXPECT_EQ(
            decodedCells(loopback(inner.family, true, inner.packet), LinkType::BsdLoop), cells);
    }
}

TEST(LinkLayer, ViewerTextsOfOtherFrames)
{
    const std::string hpHeading
        = "Parse of HP Switch Protocol Packet received: 11/14/23 22:13:20.004512\r\n\r\n";
    const Bytes hpSwitch
        = oneTag(0x8100, 3, 46, FrameBuilder().text("switch-7").zeros(38).take(), kHpSwitch);
    EXPECT_EQ(parseOf(hpSwitch, LinkType::Ethernet),
        "VLAN: 3, priority: 0\r\n\r\n" + hpHeading + "HP Switch Protocol, data length = 46");
    // A tag cut short: the switch heading alone; an unknown frame otherwise.
    EXPECT_EQ(parseOf(first(hpSwitch, 17), LinkType::Ethernet), hpHeading);
    EXPECT_EQ(parseOf(first(oneTag(0x8100, 2423, 0x0800, tcpPacket()), 16), LinkType::Ethernet),
        "Unable to decode this packet type.");
    EXPECT_EQ(parseOf(first(twoTags(10, 2423, 0x0800, tcpPacket()), 20), LinkType::Ethernet),
        "VLAN: 10, priority: 0\r\n\r\nUnable to decode this packet type.");
    // Five tags are more than are decoded.
    FrameBuilder deep;
    deep.ethernet(kHostB, kHostA, 0x8100);
    for (int tag = 1; tag < 5; ++tag)
        deep.vlanTag(std::uint16_t(tag), 0x8100);
    deep.vlanTag(5, 0x0800).raw(tcpPacket());
    EXPECT_EQ(decodedCells(deep.take(), LinkType::Ethernet),
        "00-11-22-33-44-55|66-77-88-99-AA-BB|unknown|VLAN 1/2/3/4: Unknown packet type, length = "
        "74");

    EXPECT_EQ(parseOf(cooked(0x88CC, Bytes(30), {}), LinkType::LinuxSll),
        "Linux cooked capture: packet type 0 (to us), ARPHRD 1, address (none), protocol "
        "0x88CC\r\n\r\n"
        "Unable to decode this packet type.");
    EXPECT_EQ(parseOf(first(cooked(0x0800, tcpPacket()), 15), LinkType::LinuxSll),
        "Unable to decode this packet type.");
    EXPECT_EQ(parseOf(loopback(7, true, Bytes(4)), LinkType::BsdLoop),
        "BSD loopback: family 7\r\n\r\nUnable to decode this packet type.");
    EXPECT_EQ(parseOf(ethernet(0x0800, tcpPacket()), LinkType::Other),
        "Unable to decode this packet type.");
}

TEST(LinkLayer, HexDumpNamesTheLinkHeader)
{
    const std::string cookedHex = hexOf(cooked(0x0800, tcpPacket()), LinkType::LinuxSll);
    EXPECT_EQ(cookedHex.rfind("Linux Cooked Header:\r\n0000 00 00 00 01 00 06 00 11 ", 0), 0u)
        << cookedHex;
    EXPECT_NE(cookedHex.find("\r\n\r\nPacket:\r\n0010 45 00 "), std::string::npos) << cookedHex;
    const std::string cooked2Hex = hexOf(cooked2(0x0800, tcpPacket()), LinkType::LinuxSll2);
    EXPECT_EQ(cooked2Hex.rfind("Linux Cooked Header v2:\r\n0000 08 00 ", 0), 0u) << cooked2Hex;
    EXPECT_NE(cooked2Hex.find("\r\n\r\nPacket:\r\n0014 45 00 "), std::string::npos) << cooked2Hex;
    const std::string loopHex = hexOf(loopback(2, true, tcpPacket()), LinkType::BsdLoop);
    EXPECT_EQ(loopHex.rfind("Loopback Header:\r\n0000 00 00 00 02 ", 0), 0u) << loopHex;
    EXPECT_NE(loopHex.find("\r\n\r\nPacket:\r\n0004 45 00 "), std::string::npos) << loopHex;
    EXPECT_EQ(hexOf(tcpPacket(), LinkType::RawIp).rfind("Packet:\r\n0000 45 00 ", 0), 0u);
    // A cooked header cut short dumps what there is.
    EXPECT_EQ(hexOf(Bytes { 0, 4 }, LinkType::LinuxSll),
        "Linux Cooked Header:\r\n0000 00 04 " + std::string(14 * 3, ' ') + ".."
            + std::string(14, ' ') + "\r\n\r\nPacket:\r\n");
}
