// ICMP (ICMPv4 texts, behind IPv4 or IPv6) and ICMPv6 sections.
#include "packet_text_support.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace packettext;

TEST(ParseIcmp, EchoRequest)
{
    const Bytes frame = ipv4Frame(1)
                            .u8(8)
                            .u8(0)
                            .raw({ 0x4D, 0x5A })
                            .be16(0x0001)
                            .be16(0x0007)
                            .text("abcd")
                            .take();
    // The payload "abcd" adds no line: the section ends with the sequence number.
    EXPECT_EQ(afterNetworkLines(parseOf(frame)),
        "\r\n   ICMP HEADER\r\n"
        "   type:code:comment: 8:0:Echo Request\r\n"
        "   ICMP Chksum: 0x4D5A\r\n"
        "   ICMP ID: 1\r\n"
        "   ICMP Seq: 7\r\n");
}

TEST(ParseIcmp, CodeNamesAndIcmpv4TextsBehindIpv6)
{
    const Bytes unreachable = ipv4Frame(1).u8(3).u8(3).be16(0).be32(0).zeros(28).take();
    EXPECT_NE(parseOf(unreachable)
                  .find("   type:code:comment: 3:3:Destination Unreachable:Port Unreachable\r\n"),
        std::string::npos);

    // Next header 1 behind IPv6 takes the ICMPv4 texts, not the ICMPv6 ones.
    const Bytes overIpv6 = ipv6Frame(1).u8(8).u8(0).be16(0xFFFF).be16(65535).be16(0).take();
    // An ID of 65535 shows that the field is printed unsigned; as a signed 16-bit value it would
    // come out as -1.
    EXPECT_EQ(afterNetworkLines(parseOf(overIpv6)),
        "\r\n   ICMP HEADER\r\n"
        "   type:code:comment: 8:0:Echo Request\r\n"
        "   ICMP Chksum: 0xFFFF\r\n"
        "   ICMP ID: 65535\r\n"
        "   ICMP Seq: 0\r\n");
}

TEST(ParseIcmp, CutShort)
{
    // The ICMP part is 8 bytes. One byte less leaves half a sequence number, and its line is left
    // out rather than printed from the byte that is there.
    const Bytes frame = ipv4Frame(1).u8(0).u8(0).be16(0x1234).be16(9).be16(10).take();
    EXPECT_EQ(afterNetworkLines(parseOfFirst(frame, frame.size() - 1)),
        "\r\n   ICMP HEADER\r\n"
        "   type:code:comment: 0:0:Echo Reply\r\n"
        "   ICMP Chksum: 0x1234\r\n"
        "   ICMP ID: 9\r\n");
    // Just the type byte is left. Type and code share a line, so without the code only the heading
    // remains.
    EXPECT_EQ(afterNetworkLines(parseOfFirst(frame, frame.size() - 7)), "\r\n   ICMP HEADER\r\n");
}

TEST(ParseIcmpv6, MessageTextAndChecksum)
{
    // The four bytes after the checksum would read as ID 1 and sequence 1, but the ICMPv6 section
    // ends with the checksum and shows neither.
    const Bytes echo = ipv6Frame(58).u8(128).u8(0).be16(0x1234).be32(0x00010001).take();
    EXPECT_EQ(afterNetworkLines(parseOf(echo)),
        "\r\nICMPv6 HEADER\r\n"
        "   type:code:comment: 128:0:Echo Request\r\n"
        "   ICMP Checksum: 0x1234\r\n");

    // Destination Unreachable is type 1 in ICMPv6 and type 3 in ICMPv4, so this frame shows that
    // next header 58 selects the ICMPv6 names.
    const Bytes unreachable = ipv6Frame(58).u8(1).u8(4).be16(0xA0B0).zeros(4).take();
    EXPECT_EQ(afterNetworkLines(parseOf(unreachable)),
        "\r\nICMPv6 HEADER\r\n"
        "   type:code:comment: 1:4:Destination Unreachable:port unreachable\r\n"
        "   ICMP Checksum: 0xA0B0\r\n");

    // The longest code text does not fit a short line buffer.
    const Bytes nodeQuery = ipv6Frame(58).u8(139).u8(1).be16(0).take();
    // The searched text includes the line end, so a code text cut off at the end would not match.
    EXPECT_NE(parseOf(nodeQuery).find(
                  "   type:code:comment: 139:1:ICMP Node Information Query:The Data field "
                  "contains a name which is the Subject of this Query, or is empty, as in "
                  "the case of a NOOP.\r\n"),
        std::string::npos);

    // 14 Ethernet, 40 IPv6 and 3 ICMPv6 bytes: type and code are whole, but the checksum has one
    // byte of two and loses its line.
    EXPECT_EQ(afterNetworkLines(parseOfFirst(echo, 14 + 40 + 3)),
        "\r\nICMPv6 HEADER\r\n"
        "   type:code:comment: 128:0:Echo Request\r\n");
}
