/*
 * Checks the ARP text of a whole request, of other operation codes and of captures cut short.
 * arpFrame builds 14 Ethernet and 28 ARP bytes in which only the operation varies, and
 * kRequestLines holds the lines expected when it is 1. The lines are not in the order of the
 * bytes, so where a cut parse ends depends on which line is printed first, not on which field
 * comes first in the frame.
 */
#include "packet_text_support.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace packettext;

namespace {
const std::string kArpHeading = "Parse of ARP Packet received: 11/14/23 22:13:20.004512\r\n\r\n";

Bytes arpFrame(std::uint16_t operation)
{
    return FrameBuilder()
        .ethernet(mac("ff:ff:ff:ff:ff:ff"), kHostA, 0x0806)
        .be16(1)
        .be16(0x0800)
        .u8(6)
        .u8(4)
        .be16(operation)
        .raw(kHostA)
        .raw(ip4("192.168.1.10"))
        .raw(mac("0a:0b:0c:0d:0e:0f"))
        .raw(ip4("192.168.1.254"))
        .take();
}

const std::string kRequestLines = "Header Fields:\r\n"
                                  "  Operation Type:         Request\r\n"
                                  "  Hardware Address Space: 1 (1=Ethernet)\r\n"
                                  "  Protocol Address Space: 0x0800 (0x0800=IP)\r\n"
                                  "  Source IP Address:      192.168.1.10\r\n"
                                  "  Dest IP Address:        192.168.1.254\r\n"
                                  "  Source MAC Address:     00:11:22:33:44:55\r\n"
                                  "  Dest MAC Address:       0A:0B:0C:0D:0E:0F\r\n"
                                  "  IP Address Length:      4 bytes\r\n"
                                  "  MAC Address Length:     6 bytes\r\n";
} // namespace

TEST(ParseArp, RequestShowsEveryField)
{
    EXPECT_EQ(parseOf(arpFrame(1)), kArpHeading + kRequestLines);
}

TEST(ParseArp, AnyOperationButOneIsAReply)
{
    // 0x0100 is stored as the bytes 01 00 and would pass for 1, a request, if they were read in
    // the wrong order.
    for (std::uint16_t operation : { 2, 0, 3, 0x0100 }) {
        const std::string text = parseOf(arpFrame(operation));
        EXPECT_NE(text.find("  Operation Type:         Reply\r\n"), std::string::npos) << operation;
    }
}

TEST(ParseArp, CutShortEndsBeforeTheFirstLineMissingAByte)
{
    const Bytes frame = arpFrame(1);
    // ARP bytes 0-23 captured: the target IPv4 address (24-27) is missing, so
    // the parse ends after the source address although later lines' bytes exist.
    EXPECT_EQ(parseOfFirst(frame, 14 + 24),
        kArpHeading
            + "Header Fields:\r\n"
              "  Operation Type:         Request\r\n"
              "  Hardware Address Space: 1 (1=Ethernet)\r\n"
              "  Protocol Address Space: 0x0800 (0x0800=IP)\r\n"
              "  Source IP Address:      192.168.1.10\r\n");
    // The operation is in ARP bytes 6-7 but is printed first. With 7 bytes captured its second one
    // is missing, so no field line appears.
    EXPECT_EQ(parseOfFirst(frame, 14 + 7), kArpHeading + "Header Fields:\r\n");
    // Only byte 27, the last of the target IPv4 address, is missing, and that drops the whole
    // line.
    EXPECT_EQ(parseOfFirst(frame, 14 + 27),
        kArpHeading + kRequestLines.substr(0, kRequestLines.find("  Dest IP")));
}
