/*
 * Checks the IPv4 header lines and how they lead on to the next section. Most frames come from
 * ipv4Frame, whose header is 20 bytes; tests that need other header values write the bytes one by
 * one. The protocol number selects the section that follows, and the header length tells where its
 * bytes start. A capture that ends inside the header ends the text before the first line that
 * lacks a byte.
 */
#include "packet_text_support.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace packettext;

TEST(ParseIpv4, HeaderLinesWithTheirWidths)
{
    const Bytes frame = ipv4Frame(6).tcp(1, 2, 3, 4, 0x02).take();
    const std::string text = parseOf(frame);
    // The text is cut where the TCP section starts, so only the heading and header lines are
    // compared. Trailing blanks count: addresses are padded to 15 characters, and the protocol to
    // 10 with a space after it.
    EXPECT_EQ(text.substr(0, text.find("\r\n   TCP HEADER")),
        ipHeading()
            + "IP HEADER\r\n"
              "   IP Version: 4           |  IP Header Len: 20 bytes   |   TOS: 00 (hex)\r\n"
              " IP Total Len: 40    bytes | Identification: 0x1234     | Flags: 2  (hex)\r\n"
              "  Frag Offset: 0x0000      |            TTL: 64         | Protocol: TCP        \r\n"
              " Hdr Checksum: 0xBEEF\r\n"
              "     Src Addr: 10.0.0.1       \r\n"
              "    Dest Addr: 192.168.100.200\r\n");
}

TEST(ParseIpv4, ExtremeFieldValuesAndAnUnnamedProtocol)
{
    // Header length 8 bytes (as stored), TOS B8, all flags and the largest
    // fragment offset, protocol 143 which has no name.
    const Bytes frame = FrameBuilder()
                            .ethernet(kHostB, kHostA, 0x0800)
                            .u8(0x42)
                            .u8(0xB8)
                            .be16(65535)
                            .be16(0xFFFF)
                            .be16(0xFFFF)
                            .u8(255)
                            .u8(143)
                            .be16(0x0001)
                            .raw(ip4("255.255.255.255"))
                            .raw(ip4("0.0.0.0"))
                            .take();
    // The first byte 0x42 gives version 4 and length 2 * 4 = 8, yet the full set of header lines
    // is printed. 0xFFFF splits into the top three bits, 7, and the low thirteen, 0x1FFF, which is
    // shown as stored and not multiplied by 8.
    EXPECT_EQ(parseOf(frame),
        ipHeading()
            + "IP HEADER\r\n"
              "   IP Version: 4           |  IP Header Len:  8 bytes   |   TOS: B8 (hex)\r\n"
              " IP Total Len: 65535 bytes | Identification: 0xFFFF     | Flags: 7  (hex)\r\n"
              "  Frag Offset: 0x1FFF      |            TTL: 255        | Protocol: 143        \r\n"
              " Hdr Checksum: 0x0001\r\n"
              "     Src Addr: 255.255.255.255\r\n"
              "    Dest Addr: 0.0.0.0        \r\n"
              "   No decoder installed for protocol\r\n");
}

TEST(ParseIpv4, ProtocolsWithoutASectionSayNoDecoder)
{
    // 0 (hop-by-hop) and 58 (ICMPv6) have sections only behind IPv6.
    for (std::uint8_t protocol : { 47, 0, 58, 41, 100 }) {
        // The 20 zero bytes make sure that the message comes from the protocol number and not from
        // a lack of captured data.
        const Bytes frame = ipv4Frame(protocol).zeros(20).take();
        EXPECT_EQ(afterNetworkLines(parseOf(frame)), "   No decoder installed for protocol\r\n")
            << int(protocol);
    }
    const std::string longName = parseOf(ipv4Frame(99).take());
    // A name longer than its column is printed whole and pushes the line end out.
    EXPECT_NE(longName.find("| Protocol: any private encryption scheme \r\n"), std::string::npos);
}

TEST(ParseIpv4, OptionsMoveTheTransportHeader)
{
    // Header length 24: four option bytes, then UDP.
    const Bytes frame = FrameBuilder()
                            .ethernet(kHostB, kHostA, 0x0800)
                            .u8(0x46)
                            .u8(0)
                            .be16(32)
                            .be16(1)
                            .be16(0)
                            .u8(1)
                            .u8(17)
                            .be16(0)
                            .raw(ip4("10.0.0.1"))
                            .raw(ip4("10.0.0.2"))
                            .raw({ 0x94, 0x04, 0, 0 })
                            .udp(53, 1024, 8)
                            .take();
    const std::string text = parseOf(frame);
    EXPECT_NE(text.find("IP Header Len: 24 bytes"), std::string::npos);
    // The low half of 0x46 gives 6 * 4 = 24, so UDP starts after the options. Read at byte 20, the
    // source port would be 0x9404 = 37892 instead of 53.
    EXPECT_EQ(afterNetworkLines(text),
        "\r\n   UDP HEADER\r\n"
        "   Source Port: 53          | Dest Port: 1024 \r\n"
        "       UDP Len: 8     bytes |    ChkSum: 0x0000\r\n");
}

TEST(ParseIpv4, CutShortHeaderEndsTheParse)
{
    const Bytes frame = ipv4Frame(6).tcp(1, 2, 3, 4, 0x02).take();
    const std::string full = parseOf(frame);
    // Takes the expected text from the full parse, up to the line where the cut one should stop. A
    // line start that is not found would give the whole text.
    const auto upToLine
        = [&](const char *lineStart) { return full.substr(0, full.find(lineStart)); };
    // The first line also shows the TOS, which is in byte 1, so the version and length in byte 0
    // are not enough to print it.
    EXPECT_EQ(parseOfFirst(frame, 14 + 1), ipHeading() + "IP HEADER\r\n");
    // The TTL in byte 8 is captured but the protocol in byte 9 is not; they share a line, which is
    // left out as a whole.
    EXPECT_EQ(parseOfFirst(frame, 14 + 9), upToLine("  Frag Offset:"));
    EXPECT_EQ(parseOfFirst(frame, 14 + 19), upToLine("    Dest Addr:"));
    // The IP header is whole but nothing of TCP was captured.
    EXPECT_EQ(parseOfFirst(frame, 14 + 20), upToLine("   Src Port"));
}
