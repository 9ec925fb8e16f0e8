/*
 * Checks the TCP section of the parse text over IPv4 and IPv6, from whole segments and from
 * captures that end inside the TCP header. Frames are built in memory, parsed to text, and
 * stripped of the lines before the transport section where the exact TCP lines matter.
 */
#include "packet_text_support.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace packettext;

TEST(ParseTcp, EveryFieldOfASegment)
{
    // The acknowledgement number is above 2^31, so a signed conversion would print it negative;
    // 0x01020304 reads 16909060 only in network byte order.
    const Bytes frame
        = ipv4Frame(6).tcp(49152, 80, 0x01020304, 4000000000u, 0x18, 0xFAF0, 0xABCD).take();
    EXPECT_EQ(afterNetworkLines(parseOf(frame)),
        "\r\n   TCP HEADER\r\n"
        "   Src Port   : 49152\r\n"
        "   Dest Port  : 80\r\n"
        "   Seq Num    : 16909060\r\n"
        "   ACK Num    : 4000000000\r\n"
        "   Header Len : 5 (20 bytes)\r\n"
        "   Flags      : ACK PSH \r\n"
        "   Window size: 0xFAF0\r\n"
        "   TCP Chksum : 0xABCD\r\n"
        "   Urgent ptr : 0x0000\r\n");
}

TEST(ParseTcp, FlagsLine)
{
    struct Case
    {
        // The high nibble counts 32-bit words: 0xA0 gives 10, so 40 bytes.
        std::uint8_t dataOffsetByte;
        std::uint8_t flagsByte;
        const char *headerLen;
        const char *flags;
    };
    const Case cases[] = {
        { 0xA0, 0x02, "10 (40 bytes)", "SYN " },
        { 0x50, 0x3F, "5 (20 bytes)", "URG ACK PSH RST SYN FIN " },
        { 0x5F, 0xC0, "5 (20 bytes)", "" }, // ECN bits and the reserved nibble are not flags
        { 0xF0, 0x11, "15 (60 bytes)", "ACK FIN " },
    };
    for (const Case &c : cases) {
        // Written field by field to set the data offset byte freely. The 40 zeros bring the
        // segment to 60 bytes, the longest header a case declares.
        const Bytes frame = ipv4Frame(6)
                                .be16(1)
                                .be16(2)
                                .be32(3)
                                .be32(4)
                                .u8(c.dataOffsetByte)
                                .u8(c.flagsByte)
                                .be16(0)
                                .be16(0)
                                .be16(0)
                                .zeros(40)
                                .take();
        const std::string text = parseOf(frame);
        EXPECT_NE(
            text.find(std::string("   Header Len : ") + c.headerLen + "\r\n"), std::string::npos)
            << c.flags;
        // With no flag set the line must still be there, ending right after the colon and space.
        EXPECT_NE(text.find(std::string("   Flags      : ") + c.flags + "\r\n"), std::string::npos)
            << c.flags;
    }
}

TEST(ParseTcp, BehindIpv6)
{
    const Bytes frame = ipv6Frame(6).tcp(443, 50000, 1, 2, 0x10).take();
    const std::string expected = "\r\n   TCP HEADER\r\n"
                                 "   Src Port   : 443\r\n"
                                 "   Dest Port  : 50000\r\n";
    EXPECT_EQ(afterNetworkLines(parseOf(frame)).substr(0, expected.size()), expected);
}

TEST(ParseTcp, CutShortSegment)
{
    const Bytes frame = ipv4Frame(6).tcp(49152, 80, 7, 8, 0x02).take();
    // The 13 TCP bytes reach through the data offset at byte 12 but not the flags at byte 13, so
    // the text stops after the header length.
    const std::string after = afterNetworkLines(parseOfFirst(frame, 14 + 20 + 13));
    EXPECT_EQ(after,
        "\r\n   TCP HEADER\r\n"
        "   Src Port   : 49152\r\n"
        "   Dest Port  : 80\r\n"
        "   Seq Num    : 7\r\n"
        "   ACK Num    : 8\r\n"
        "   Header Len : 5 (20 bytes)\r\n");
    // With 19 bytes only half of the urgent pointer is there, and its line is left out. Cutting
    // off the first text works because a longer capture only adds lines.
    EXPECT_EQ(afterNetworkLines(parseOfFirst(frame, 14 + 20 + 19)).substr(after.size()),
        "   Flags      : SYN \r\n"
        "   Window size: 0x0400\r\n"
        "   TCP Chksum : 0x0000\r\n");
}
