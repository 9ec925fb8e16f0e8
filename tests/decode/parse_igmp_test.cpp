/*
 * Checks the IGMP text behind IPv4 and IPv6. v3Report puts two 8-byte records behind the 8-byte
 * IGMP header whatever record count it is given, so a test can make the count differ from what the
 * frame holds. The tests look at the text after the "Dest Addr:" line, where the IGMP lines start
 * at once, without the blank line and heading that the ICMP sections have.
 */
#include "packet_text_support.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace packettext;

namespace {
// An IGMPv3 report of two records without sources.
Bytes v3Report(std::uint16_t recordCount, std::uint8_t firstType, std::uint8_t secondType)
{
    // The second record claims auxiliary data and 3 sources, though none follow. Its values differ
    // from the zeros of the first record, which shows that the lines of each record come from its
    // own bytes.
    return ipv4Frame(2)
        .u8(0x22)
        .u8(0)
        .be16(0xE9F6)
        .be16(0)
        .be16(recordCount)
        .u8(firstType)
        .u8(0)
        .be16(0)
        .raw(ip4("239.1.1.1"))
        .u8(secondType)
        .u8(2)
        .be16(3)
        .raw(ip4("239.2.2.2"))
        .take();
}
} // namespace

TEST(ParseIgmp, TwoRecordsFollowTheIpLinesWithoutHeading)
{
    EXPECT_EQ(afterNetworkLines(parseOf(v3Report(2, 4, 3))),
        "   IGMP Message = V3 Membership Report\r\n"
        "   Max response time = 0\r\n"
        "   Checksum = 0xE9F6\r\n"
        "   Number of records = 2\r\n"
        "   Record 1: join group: 239.1.1.1\r\n"
        "   Record 1: Aux Data Length = 0\r\n"
        "   Record 1: Number of Sources = 0\r\n"
        "   Record 2: leave group: 239.2.2.2\r\n"
        "   Record 2: Aux Data Length = 2\r\n"
        "   Record 2: Number of Sources = 3\r\n");
}

TEST(ParseIgmp, RecordLinesOnlyForOneOrTwoRecords)
{
    const std::string one = afterNetworkLines(parseOf(v3Report(1, 1, 3)));
    EXPECT_NE(one.find("   Record 1:  group: 239.1.1.1\r\n"), std::string::npos)
        << "unknown type word is empty";
    // The bytes of the second record are in the frame, so it is the count of 1 that keeps its
    // lines out.
    EXPECT_EQ(one.find("Record 2"), std::string::npos);
    // With a count of 3 not even the first two records are listed. 256 is stored as 01 00 and
    // would read as 1 with its bytes swapped. The search is case-sensitive and so passes over the
    // "Number of records" line.
    for (std::uint16_t count : { 0, 3, 256 })
        EXPECT_EQ(
            afterNetworkLines(parseOf(v3Report(count, 4, 3))).find("Record"), std::string::npos)
            << count;
}

TEST(ParseIgmp, Version2ReportIsReadWithTheVersion3Layout)
{
    // Group 224.0.0.251: its last two bytes (0x00FB) stand where the record count would.
    const Bytes mdns
        = ipv4Frame(2).u8(0x16).u8(0).be16(0x0904).raw(ip4("224.0.0.251")).zeros(18).take();
    EXPECT_EQ(afterNetworkLines(parseOf(mdns)),
        "   IGMP Message = V2 Membership Report\r\n"
        "   Max response time = 0\r\n"
        "   Checksum = 0x0904\r\n"
        "   Number of records = 251\r\n");

    // Group 239.255.0.1 reads as one record; unpadded, its record is not there.
    const Bytes unpadded = ipv4Frame(2).u8(0x16).u8(100).be16(0).raw(ip4("239.255.0.1")).take();
    EXPECT_EQ(afterNetworkLines(parseOf(unpadded)),
        "   IGMP Message = V2 Membership Report\r\n"
        "   Max response time = 100\r\n"
        "   Checksum = 0x0000\r\n"
        "   Number of records = 1\r\n");
}

TEST(ParseIgmp, BehindIpv6AndUnknownType)
{
    const Bytes frame = ipv6Frame(2).u8(0x30).u8(5).be16(0x0102).be16(0).be16(0).take();
    // An unknown type does not end the section: the three lines after it are still printed.
    EXPECT_EQ(afterNetworkLines(parseOf(frame)),
        "   IGMP Message = Unknown message type\r\n"
        "   Max response time = 5\r\n"
        "   Checksum = 0x0102\r\n"
        "   Number of records = 0\r\n");
}
