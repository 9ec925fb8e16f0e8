// The viewer's classification order, the two MAC-addressed parses and frames it cannot decode.
#include "packet_text_support.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace packettext;

namespace {
// Ends in a blank line, so a parse with nothing after its heading is exactly this string, as the
// cut frames below expect. The time is the same in each expectation.
const std::string kStpHeading = "Parse of STP Packet received: 11/14/23 22:13:20.004512\r\n\r\n";
const std::string kHpHeading
    = "Parse of HP Switch Protocol Packet received: 11/14/23 22:13:20.004512\r\n\r\n";
} // namespace

TEST(ParseLink, SpanningTreeShowsTheLengthFieldAsSignedWithNoLineEnd)
{
    // Bytes 12 and 13 hold a length here, not an EtherType: 38 matches the 38 zero bytes that
    // follow.
    const Bytes bpdu = FrameBuilder().ethernet(kSpanningTree, kHostA, 38).zeros(38).take();
    EXPECT_EQ(
        parseOf(bpdu), kStpHeading + "Spanning Tree Protocol (for Bridges), data length = 38");

    // LLDP shares the bridge address prefix, so its EtherType is printed as the length: 0x88CC is
    // 35020, which as a signed 16-bit number is 35020 - 65536 = -30516.
    const Bytes lldp
        = FrameBuilder().ethernet(mac("01:80:c2:00:00:0e"), kHostA, 0x88CC).zeros(46).take();
    EXPECT_EQ(
        parseOf(lldp), kStpHeading + "Spanning Tree Protocol (for Bridges), data length = -30516");
}

TEST(ParseLink, HpSwitchProtocol)
{
    const Bytes frame
        = FrameBuilder().ethernet(kHpSwitch, kHostA, 60).text("switch-7").zeros(52).take();
    EXPECT_EQ(parseOf(frame), kHpHeading + "HP Switch Protocol, data length = 60");
}

TEST(ParseLink, DestinationAddressIsTestedBeforeTheEtherType)
{
    // A well-formed ARP EtherType does not win over a bridge destination; 0x0806 comes out as
    // length 2054.
    const Bytes arpToBridge
        = FrameBuilder().ethernet(mac("01:80:c2:00:00:01"), kHostA, 0x0806).zeros(28).take();
    EXPECT_EQ(parseOf(arpToBridge),
        kStpHeading + "Spanning Tree Protocol (for Bridges), data length = 2054");

    const Bytes ipToSwitch = FrameBuilder()
                                 .ethernet(kHpSwitch, kHostA, 0x0800)
                                 .ipv4(6, ip4("10.0.0.1"), ip4("10.0.0.2"))
                                 .zeros(20)
                                 .take();
    EXPECT_EQ(parseOf(ipToSwitch), kHpHeading + "HP Switch Protocol, data length = 2048");

    // 01-80-C3 is not a bridge group address.
    const Bytes nearMiss
        = FrameBuilder().ethernet(mac("01:80:c3:00:00:00"), kHostA, 0x88CC).zeros(46).take();
    EXPECT_EQ(parseOf(nearMiss), "Unable to decode this packet type.");
}

TEST(ParseLink, UnknownEtherTypeIsNotDecoded)
{
    const Bytes unnamed = FrameBuilder()
                              .ethernet(kHostB, kHostA, 0x88B5)
                              .be16(5)
                              .be16(0x0800)
                              .ipv4(6, ip4("10.0.0.1"), ip4("10.0.0.2"))
                              .take();
    const decode::PacketTexts texts = textsOf(unnamed, unnamed.size());
    EXPECT_EQ(texts.parse, "Unable to decode this packet type.");
    EXPECT_EQ(texts.hex.substr(0, 23), "Ethernet Header:\r\n0000 ");
    EXPECT_NE(texts.hex.find("\r\n001E "), std::string::npos)
        << "the packet part is dumped in full";
}

TEST(ParseLink, FramesTooShortForTheirHeader)
{
    const Bytes bpdu = FrameBuilder().ethernet(kSpanningTree, kHostA, 38).zeros(38).take();
    // The destination is there, the length field is not: the heading alone.
    EXPECT_EQ(parseOfFirst(bpdu, 13), kStpHeading);
    // Six bytes are just the destination address, which is enough to choose the heading.
    EXPECT_EQ(parseOfFirst(bpdu, 6), kStpHeading);
    // Too short to know the destination or the EtherType.
    EXPECT_EQ(parseOfFirst(bpdu, 5), "Unable to decode this packet type.");
    EXPECT_EQ(parseOfFirst(bpdu, 0), "Unable to decode this packet type.");

    const Bytes arp = FrameBuilder().ethernet(kHostB, kHostA, 0x0806).zeros(28).take();
    // An ARP frame is known by its EtherType in bytes 12 and 13, so 13 bytes are one too few and
    // 14 give the headings without any field.
    EXPECT_EQ(parseOfFirst(arp, 13), "Unable to decode this packet type.");
    EXPECT_EQ(parseOfFirst(arp, 14),
        "Parse of ARP Packet received: 11/14/23 22:13:20.004512\r\n\r\n"
        "Header Fields:\r\n");
}
