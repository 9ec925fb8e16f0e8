// IPv6 header lines and the hop-by-hop section.
#include "packet_text_support.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace packettext;

TEST(ParseIpv6, HeaderLinesAndNextHeaderSection)
{
    const Bytes frame = ipv6Frame(58).u8(128).u8(0).be16(0x1234).be32(0).take();
    // Unlike in the IPv4 lines, the addresses are not padded, so the line end follows the last
    // digit.
    EXPECT_EQ(parseOf(frame),
        ipv6Heading()
            + "IPv6 HEADER\r\n"
              "   IP Version: 6         |  IP Header Len: 40 bytes\r\n"
              "     DSCP/ECN: 0/0 (hex) |     Flow Label: 0 (hex)\r\n"
              "    Hop Limit: 64        |       Protocol: ICMPv6     \r\n"
              "     Src Addr: fe80::1\r\n"
              "    Dest Addr: 2001:db8::42\r\n"
              "\r\nICMPv6 HEADER\r\n"
              "   type:code:comment: 128:0:Echo Request\r\n"
              "   ICMP Checksum: 0x1234\r\n");
}

TEST(ParseIpv6, TrafficClassSplitsIntoSixBitDscpAndEcnAndTheFlowLabelHasTwentyBits)
{
    // Traffic class 0xB9: DSCP 46 (expedited forwarding), ECN 1.
    const Bytes frame = FrameBuilder()
                            .ethernet(kHostB, kHostA, 0x86DD)
                            .raw({ 0x6B, 0x9F, 0xFF, 0xFF })
                            .be16(0)
                            .u8(59)
                            .u8(1)
                            .raw(ip6("::"))
                            .raw(ip6("ff02::1:ff00:1"))
                            .take();
    const std::string text = parseOf(frame);
    // The bytes 6B 9F FF FF hold version 6, traffic class B9 and flow label FFFFF. B9 is 101110 01
    // in binary: the upper six bits are 2E (46) and the lower two are 1. The DSCP is printed in
    // upper case and the flow label in lower case.
    EXPECT_NE(text.find("     DSCP/ECN: 2E/1 (hex) |     Flow Label: fffff (hex)\r\n"),
        std::string::npos);
    EXPECT_NE(
        text.find("    Hop Limit: 1         |       Protocol: unassigned \r\n"), std::string::npos);
    EXPECT_NE(
        text.find("     Src Addr: ::\r\n    Dest Addr: ff02::1:ff00:1\r\n"), std::string::npos);
    EXPECT_EQ(afterNetworkLines(text), "   No decoder installed for protocol\r\n");
}

TEST(ParseIpv6, UnnamedNextHeaderShowsItsNumber)
{
    const std::string text = parseOf(ipv6Frame(200).zeros(8).take());
    // The number takes the place of the name in the same padded column, so the line keeps its
    // width.
    EXPECT_NE(
        text.find("    Hop Limit: 64        |       Protocol: 200        \r\n"), std::string::npos);
    EXPECT_EQ(afterNetworkLines(text), "   No decoder installed for protocol\r\n");
}

TEST(ParseIpv6, CutShortHeader)
{
    const Bytes frame = ipv6Frame(6).tcp(1, 2, 3, 4, 0x02).take();
    // The version is in byte 0, but with three of the first four bytes captured even its line is
    // missing.
    EXPECT_EQ(parseOfFirst(frame, 14 + 3), ipv6Heading() + "IPv6 HEADER\r\n");
    // The destination address is in bytes 24-39; byte 39 is missing, so the text ends after the
    // source address.
    EXPECT_EQ(parseOfFirst(frame, 14 + 39),
        ipv6Heading()
            + "IPv6 HEADER\r\n"
              "   IP Version: 6         |  IP Header Len: 40 bytes\r\n"
              "     DSCP/ECN: 0/0 (hex) |     Flow Label: 0 (hex)\r\n"
              "    Hop Limit: 64        |       Protocol: TCP        \r\n"
              "     Src Addr: fe80::1\r\n");
}

TEST(ParseHopByHop, NextOptionAndLengthWithNoLineEnd)
{
    const Bytes mld = ipv6Frame(0).raw({ 58, 0, 5, 2, 0, 0, 1, 0 }).u8(143).u8(0).be16(0).take();
    // The ICMPv6 message behind the 8-byte options header is in the frame but gets no section: the
    // parse ends with this line. The header length is the stored byte, which counts units of 8
    // bytes beyond the first 8, hence 0 here.
    EXPECT_EQ(afterNetworkLines(parseOf(mld)),
        "\r\nHop By Hop Options\r\n"
        "next option: ICMPv6, header length: 0");

    const Bytes unnamed = ipv6Frame(0).raw({ 101, 255 }).zeros(6).take();
    // A length of 255 stands for 2048 bytes, far more than the 8 in the frame. It is only printed,
    // so the missing bytes do not matter. Number 101 has no name and is shown as it is.
    EXPECT_EQ(afterNetworkLines(parseOf(unnamed)),
        "\r\nHop By Hop Options\r\n"
        "next option: 101, header length: 255");

    // The one captured byte names the next option, but the length on the same line is missing, so
    // neither is printed.
    EXPECT_EQ(afterNetworkLines(parseOfFirst(mld, 14 + 40 + 1)), "\r\nHop By Hop Options\r\n");
}
