// Event list rows: classification, address cells, summaries, truncation.
#include "decode/event_row.h"
#include "support/pcap_builder.h"

#include <gtest/gtest.h>

using namespace testsupport;
using decode::EventColumn;

namespace {

// Builds frames byte by byte and checks the text that each column of the event list shows for
// them. The frame helpers return complete frames, and cell wraps one in a packet record and asks
// the decoder for a single column. Tables of cases then cover how a frame is classified, which
// addresses are shown and how the comment is worded. The last tests shorten the frames and check
// whole lines with their separators. Expected times are in UTC.
const Bytes kMacA = mac("00:11:22:33:44:55");
const Bytes kMacB = mac("66:77:88:99:aa:bb");

// Wire and captured length are both the frame's size; a test that needs them to differ fills its
// own record. The record points into frame, which has to live until the cell is written.
std::string cell(const Bytes &frame, EventColumn column, std::uint64_t position = 0,
                 std::uint32_t seconds = 1700000000, std::uint32_t micros = 0)
{
    decode::PacketRecord record;
    record.seconds = std::int32_t(seconds);
    record.micros = micros;
    record.capturedLength = std::uint32_t(frame.size());
    record.wireLength = record.capturedLength;
    record.bytes = frame.data();
    std::string out;
    decode::appendEventCell(out, column, record, position);
    return out;
}

// 14 + 20 + 20 = 54 bytes, the number the timestamp cells show in brackets.
Bytes tcpFrame(std::uint8_t flags)
{
    return FrameBuilder()
            .ethernet(kMacB, kMacA, 0x0800)
            .ipv4(6, ip4("10.0.0.1"), ip4("192.168.1.2"), 40, 64)
            .tcp(1234, 80, 1000, 2000, flags, 512, 0xabcd)
            .take();
}

// 14 + 28 = 42 bytes. The target address inside the ARP part is always kMacB, whatever dst is, so
// the comments must take it from there and not from the Ethernet header.
Bytes arpFrame(std::uint16_t operation, const Bytes &dst = mac("ff:ff:ff:ff:ff:ff"))
{
    return FrameBuilder()
            .ethernet(dst, kMacA, 0x0806)
            .be16(1).be16(0x0800).u8(6).u8(4).be16(operation)
            .raw(kMacA).raw(ip4("10.0.0.1")).raw(kMacB).raw(ip4("10.0.0.2"))
            .take();
}

// lengthField fills the two bytes that hold either a type or a length. The frame is 14 + 46 = 60
// bytes long.
Bytes stpFrame(const Bytes &dst, std::uint16_t lengthField)
{
    return FrameBuilder().ethernet(dst, kMacA, lengthField).zeros(46).take();
}

// Both group records are always written, and records only sets the count field. The count can thus
// be smaller or larger than what the frame holds. The IP length is 20 + 8 + 8 + 8 = 44.
Bytes igmpFrame(std::uint8_t type, std::uint16_t records, std::uint8_t type1, const Bytes &group1,
                std::uint8_t type2 = 0, const Bytes &group2 = Bytes(4))
{
    return FrameBuilder()
            .ethernet(kMacB, kMacA, 0x0800)
            .ipv4(2, ip4("10.0.0.1"), ip4("224.0.0.22"), 44, 1)
            .u8(type).u8(0).be16(0xfa11).be16(0).be16(records)
            .u8(type1).u8(0).be16(0).raw(group1)
            .u8(type2).u8(0).be16(0).raw(group2)
            .take();
}

} // namespace

TEST(EventRow, NumberAndTimestampCells)
{
    const Bytes frame = tcpFrame(0);
    EXPECT_EQ(cell(frame, decode::ColumnNo, 0), "1");
    // Positions count from 0, the numbers shown from 1.
    EXPECT_EQ(cell(frame, decode::ColumnNo, 99), "100");
    // 2026-12-13 04:38:53 UTC; the tests run with TZ=UTC.
    EXPECT_EQ(cell(frame, decode::ColumnTimestamp, 0, 1797136733, 4512), "12/13/26 04:38:53.004512 (54)");
    EXPECT_EQ(cell(frame, decode::ColumnTimestamp, 0, 1797136733, 5), "12/13/26 04:38:53.000005 (54)");
}

TEST(EventRow, TimestampShowsCapturedNotWireLength)
{
    Bytes frame = tcpFrame(0);
    frame.resize(40);
    // Captured length 40, wire length 1514: the cell must show the first.
    decode::PacketRecord record { 0, 0, 40, 1514, frame.data() };
    std::string out;
    decode::appendEventCell(out, decode::ColumnTimestamp, record, 0);
    EXPECT_EQ(out, "01/01/70 00:00:00.000000 (40)");
}

TEST(EventRow, SecondBefore1970StillGivesARow)
{
    const Bytes frame = tcpFrame(0);
    // cell turns the largest unsigned value into -1, one second before the epoch.
    EXPECT_EQ(cell(frame, decode::ColumnTimestamp, 0, std::uint32_t(-1), 0), "12/31/69 23:59:59.000000 (54)");
}

TEST(EventRow, AddressCellsFollowTheFrameKind)
{
    struct Case
    {
        const char *name;
        Bytes frame;
        std::string source, dest, protocol;
    };
    const Case cases[] = {
        { "arp", arpFrame(1), "10.0.0.1", "10.0.0.2", "ARP" },
        { "arp to stp address stays arp", arpFrame(1, mac("01:80:c2:00:00:00")), "10.0.0.1", "10.0.0.2", "ARP" },
        { "ipv4", tcpFrame(0), "10.0.0.1", "192.168.1.2", "TCP" },
        { "lldp is stp", stpFrame(mac("01:80:c2:00:00:0e"), 0x88CC), "00-11-22-33-44-55", "01-80-C2-00-00-0E", "STP" },
        { "switch protocol", stpFrame(mac("09:00:09:00:00:67"), 60), "00-11-22-33-44-55", "09-00-09-00-00-67", "HP LLC" },
        { "unnamed ethertype is unknown", FrameBuilder().ethernet(kMacB, kMacA, 0x88B5).zeros(46).take(),
          "00-11-22-33-44-55", "66-77-88-99-AA-BB", "unknown" },
        { "ipv6", FrameBuilder().ethernet(kMacB, kMacA, 0x86DD).ipv6(17, ip6("fe80::1"), ip6("2001:db8::ff00:42:8329")).udp(1, 2, 8).take(),
          "fe80::1", "2001:db8::ff00:42:8329", "UDP" },
        { "ipv6 to stp address is stp", FrameBuilder().ethernet(mac("01:80:c2:00:00:00"), kMacA, 0x86DD).ipv6(17, ip6("fe80::1"), ip6("fe80::2")).take(),
          "00-11-22-33-44-55", "01-80-C2-00-00-00", "STP" },
        { "ipv6 hop-by-hop", FrameBuilder().ethernet(kMacB, kMacA, 0x86DD).ipv6(0, ip6("::1"), ip6("::2")).u8(58).u8(0).zeros(6).take(),
          "::1", "::2", "HopByHop" },
        { "ipv4 protocol without name", FrameBuilder().ethernet(kMacB, kMacA, 0x0800).ipv4(103, ip4("1.2.3.4"), ip4("5.6.7.8")).take(),
          "1.2.3.4", "5.6.7.8", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell(c.frame, decode::ColumnSource), c.source);
        EXPECT_EQ(cell(c.frame, decode::ColumnDest), c.dest);
        EXPECT_EQ(cell(c.frame, decode::ColumnProtocol), c.protocol);
    }
}

TEST(EventRow, Comments)
{
    Bytes withOptions = FrameBuilder()
                                .ethernet(kMacB, kMacA, 0x0800)
                                .u8(0x46).u8(0).be16(52).be32(0).u8(5).u8(17).be16(0).raw(ip4("1.1.1.1")).raw(ip4("2.2.2.2"))
                                .be32(0x01010101)
                                .udp(53, 5353, 12, 0x0102)
                                .take();
    struct Case
    {
        const char *name;
        Bytes frame;
        std::string comments;
    };
    const Case cases[] = {
        { "arp reply", arpFrame(2), "Reply: src mac: 00-11-22-33-44-55, dest mac: 66-77-88-99-AA-BB" },
        { "rarp counts as reply", arpFrame(3), "Reply: src mac: 00-11-22-33-44-55, dest mac: 66-77-88-99-AA-BB" },
        { "arp request", arpFrame(1), "Request: src mac: 00-11-22-33-44-55, dest mac: 66-77-88-99-AA-BB" },
        { "tcp syn ack", tcpFrame(0x12),
          "len: 40, ttl: 64, src: 1234, dest: 80, seq: 1000, ack: 2000, flags: ACK SYN  win: 512, chksum: 0xABCD" },
        { "tcp no flags", tcpFrame(0),
          "len: 40, ttl: 64, src: 1234, dest: 80, seq: 1000, ack: 2000, flags:  win: 512, chksum: 0xABCD" },
        { "tcp all flags", tcpFrame(0xFF),
          "len: 40, ttl: 64, src: 1234, dest: 80, seq: 1000, ack: 2000, flags: URG ACK PSH RST SYN FIN  win: 512, chksum: 0xABCD" },
        { "numbers at their digit-count edges",
          FrameBuilder().ethernet(kMacB, kMacA, 0x0800).ipv4(6, ip4("1.1.1.1"), ip4("2.2.2.2"), 100, 0)
                        .tcp(0, 65535, 4294967295u, 0, 0x01, 10, 0x000A).take(),
          "len: 100, ttl: 0, src: 0, dest: 65535, seq: 4294967295, ack: 0, flags: FIN  win: 10, chksum: 0x000A" },
        { "udp after options", withOptions, "len: 52, ttl: 5, src: 53, dest: 5353, udp len: 12, chksum: 0x0102" },
        { "icmp echo", FrameBuilder().ethernet(kMacB, kMacA, 0x0800).ipv4(1, ip4("1.1.1.1"), ip4("2.2.2.2"), 28, 128)
                                .u8(8).u8(0).be16(0x0f0f).be16(1).be16(5).take(),
          "len: 28, ttl: 128, chksum: 0x0F0F, id: 1, seq: 5, code/type/desc: 8:0:Echo Request" },
        { "igmpv3 one record", igmpFrame(0x22, 1, 4, ip4("239.1.1.1")),
          "len: 44, ttl: 1, msg type: V3 Membership Report, join group: 239.1.1.1" },
        { "igmpv3 empty type word", igmpFrame(0x22, 1, 1, ip4("239.1.1.1")),
          "len: 44, ttl: 1, msg type: V3 Membership Report,  group: 239.1.1.1" },
        { "igmpv3 two records", igmpFrame(0x22, 2, 4, ip4("239.1.1.1"), 3, ip4("239.2.2.2")),
          "len: 44, ttl: 1, msg type: V3 Membership Report, join group: 239.1.1.1/leave group: 239.2.2.2" },
        { "igmp record count 7", igmpFrame(0x22, 7, 4, ip4("239.1.1.1")), "" },
        { "igmpv2 report", FrameBuilder().ethernet(kMacB, kMacA, 0x0800).ipv4(2, ip4("1.1.1.1"), ip4("224.0.0.251"), 28, 1)
                                   .u8(0x16).u8(0).be16(0).raw(ip4("224.0.0.251")).take(),
          "" },
        { "ipv6 icmpv6", FrameBuilder().ethernet(kMacB, kMacA, 0x86DD).ipv6(58, ip6("::1"), ip6("::2"), 8, 255)
                                 .u8(1).u8(4).be16(0x1234).zeros(4).take(),
          "len: 8, HopLimit: 255, chksum: 0x1234, code/type/desc: 1:4:Destination Unreachable:port unreachable" },
        { "hop-by-hop to icmpv6", FrameBuilder().ethernet(kMacB, kMacA, 0x86DD).ipv6(0, ip6("::1"), ip6("::2"), 8, 1)
                                          .u8(58).u8(0).zeros(6).take(),
          "HopLimit: 1, next option: ICMPv6, header length: 0" },
        { "hop-by-hop to unnamed", FrameBuilder().ethernet(kMacB, kMacA, 0x86DD).ipv6(0, ip6("::1"), ip6("::2"), 8, 1)
                                           .u8(103).u8(2).zeros(6).take(),
          "HopLimit: 1, next option: (null), header length: 2" },
        { "routing header", FrameBuilder().ethernet(kMacB, kMacA, 0x86DD).ipv6(43, ip6("::1"), ip6("::2")).zeros(8).take(), "" },
        { "stp", stpFrame(mac("01:80:c2:00:00:00"), 38), "Spanning Tree Protocol (Bridges), data length = 38" },
        { "stp negative length", stpFrame(mac("01:80:c2:00:00:0e"), 0x88CC), "Spanning Tree Protocol (Bridges), data length = -30516" },
        { "switch", stpFrame(mac("09:00:09:00:00:67"), 0x8000), "HP Switch Protocol, data length = -32768" },
        { "unknown", FrameBuilder().ethernet(kMacB, kMacA, 0x88B5).zeros(46).take(), "Unknown packet type, length = 60" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell(c.frame, decode::ColumnComments), c.comments);
    }
}

// Every prefix of every kind of frame gives a row; cells whose bytes are
// missing are empty as a whole, never partly filled.
TEST(EventRow, TruncatedFramesGiveEmptyCellsNotPartialOnes)
{
    const Bytes frames[] = {
        arpFrame(1), tcpFrame(0x12), igmpFrame(0x22, 2, 4, ip4("239.1.1.1"), 3, ip4("239.2.2.2")),
        FrameBuilder().ethernet(kMacB, kMacA, 0x86DD).ipv6(6, ip6("fe80::1"), ip6("fe80::2")).tcp(1, 2, 3, 4, 5).take(),
        stpFrame(mac("01:80:c2:00:00:00"), 38),
    };
    const EventColumn columns[] = { decode::ColumnSource, decode::ColumnDest, decode::ColumnProtocol,
                                    decode::ColumnComments };
    for (const Bytes &full : frames) {
        // Starts at 14 because a frame without its full Ethernet header is classified as unknown;
        // its cells would be neither empty nor equal to the full frame's. Those cases are checked
        // separately below.
        for (std::size_t n = 14; n <= full.size(); ++n) {
            // The copy holds just n bytes, so the decoder can't see the rest of the frame.
            const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
            SCOPED_TRACE(n);
            for (EventColumn column : columns) {
                const std::string text = cell(cut, column);
                // A cell has two allowed results: nothing, or the same text as for the whole
                // frame. Half an address or a comment that stops early fails.
                EXPECT_TRUE(text.empty() || text == cell(full, column)) << text;
            }
        }
    }
    // The fixed cases.
    EXPECT_EQ(cell(Bytes { 0x01, 0x80 }, decode::ColumnSource), "");
    EXPECT_EQ(cell(Bytes { 0x01, 0x80 }, decode::ColumnProtocol), "unknown");
    // Even two bytes give a comment, with the captured length in it.
    EXPECT_EQ(cell(Bytes { 0x01, 0x80 }, decode::ColumnComments), "Unknown packet type, length = 2");
    Bytes shortTcp = tcpFrame(0x12);
    // Ten of the 20 TCP bytes remain. The ports are there, yet the comment stays empty because
    // later fields are missing; the cells that need only the IP header are unaffected.
    shortTcp.resize(14 + 20 + 10);
    EXPECT_EQ(cell(shortTcp, decode::ColumnSource), "10.0.0.1");
    EXPECT_EQ(cell(shortTcp, decode::ColumnProtocol), "TCP");
    EXPECT_EQ(cell(shortTcp, decode::ColumnComments), "");
    Bytes shortIp = tcpFrame(0x12);
    // Fourteen of the 20 IP bytes remain. The protocol is at offset 9 and can still be read, but
    // the source address covers offsets 12 to 15 and is cut in half, so its cell is empty.
    shortIp.resize(14 + 14);
    EXPECT_EQ(cell(shortIp, decode::ColumnSource), "");
    EXPECT_EQ(cell(shortIp, decode::ColumnProtocol), "TCP");
}

TEST(EventRow, RowLineAndHeaderLine)
{
    std::string out;
    decode::appendEventHeaderLine(out);
    EXPECT_EQ(out, "No.\tTimestamp (bytes in packet)\tSource IPv4/IPv6 (or mac)\tDest IPv4/IPv6 (or mac)\tProtocol\tComments\t\r\n");
    const Bytes frame = arpFrame(1);
    // The captured length is 14 + 28 = 42 and the wire length 60. The 42 at the start of the line
    // is a different number: position 41 plus one.
    decode::PacketRecord record { 0, 7, std::uint32_t(frame.size()), 60, frame.data() };
    // The row is appended, so the header line has to be removed first.
    out.clear();
    decode::appendEventRowLine(out, record, 41);
    EXPECT_EQ(out, "42\t01/01/70 00:00:00.000007 (42)\t10.0.0.1\t10.0.0.2\tARP\t"
                   "Request: src mac: 00-11-22-33-44-55, dest mac: 66-77-88-99-AA-BB\t\r\n");
}
