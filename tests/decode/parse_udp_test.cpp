/*
 * Checks the two-column UDP section of the parse text, where one line carries two fields and
 * appears only when both were captured.
 */
#include "packet_text_support.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace packettext;

TEST(ParseUdp, PortsAndLengthAreLeftAlignedInFivePlaces)
{
    const Bytes frame = ipv4Frame(17).udp(53, 51234, 29, 0x0BAD).zeros(21).take();
    EXPECT_EQ(afterNetworkLines(parseOf(frame)),
        "\r\n   UDP HEADER\r\n"
        "   Source Port: 53          | Dest Port: 51234\r\n"
        "       UDP Len: 29    bytes |    ChkSum: 0x0BAD\r\n");
}

TEST(ParseUdp, BehindIpv6AndCutShort)
{
    // The length field is printed as sent: 65535, though no payload follows.
    const Bytes frame = ipv6Frame(17).udp(5353, 5353, 65535, 0xFFFF).take();
    EXPECT_EQ(afterNetworkLines(parseOf(frame)),
        "\r\n   UDP HEADER\r\n"
        "   Source Port: 5353        | Dest Port: 5353 \r\n"
        "       UDP Len: 65535 bytes |    ChkSum: 0xFFFF\r\n");
    EXPECT_EQ(afterNetworkLines(parseOfFirst(frame, frame.size() - 1)),
        "\r\n   UDP HEADER\r\n"
        "   Source Port: 5353        | Dest Port: 5353 \r\n");
    // Three UDP bytes hold the source port but half the destination port, so neither is shown.
    EXPECT_EQ(afterNetworkLines(parseOfFirst(frame, frame.size() - 5)), "\r\n   UDP HEADER\r\n");
}
