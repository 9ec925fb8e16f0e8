// Rows of cooked and VLAN-tagged captures through the list's passes: the
// long list's buckets, Find and the filter, and the statistics read the
// frames as the rows do.
#include "eventlist_test_support.h"

#include "eventlist/list_text_search.h"
#include "eventlist/row_text_buckets.h"
#include "files/capture_statistics.h"

#include <gtest/gtest.h>

#include <map>

using namespace testsupport;

namespace {

constexpr std::size_t kColumns = decode::EventColumnCount;

// Cooked frames of IPv4 behind a tag or not, ARP and a non-IP protocol.
std::vector<TestPacket> cookedPackets(int count)
{
    std::vector<TestPacket> packets;
    for (int i = 0; i < count; ++i) {
        const std::string host = "10.0." + std::to_string(i % 5) + ".1";
        FrameBuilder f;
        switch (i % 4) {
        case 0:
            f.linuxSll(0, mac("00:11:22:33:44:55"), 0x0800)
                .ipv4(6, ip4(host), ip4("10.9.9.9"))
                .tcp(1, 2, 3, 4, 2);
            break;
        case 1:
            f.linuxSll(4, mac("00:aa:bb:cc:dd:ee"), 0x8100)
                .vlanTag(std::uint16_t(100 + i % 3), 0x0800);
            f.ipv4(17, ip4(host), ip4("10.9.9.9"), 28).udp(53, 53, 8);
            break;
        case 2:
            f.linuxSll(1, mac("00:aa:bb:cc:dd:ee"), 0x0806)
                .arp(1, mac("00:aa:bb:cc:dd:ee"), ip4(host), mac("00:00:00:00:00:00"),
                    ip4("10.9.9.9"));
            break;
        default:
            f.linuxSll(0, mac("00:11:22:33:44:" + std::to_string(10 + i % 3)), 0x88CC).zeros(30);
            break;
        }
        TestPacket packet { f.take() };
        packet.seconds += std::uint32_t(i);
        packets.push_back(packet);
    }
    return packets;
}

} // namespace

TEST(LinkTypeRows, LongListTextsOfACookedCaptureAreThoseOfRowByRow)
{
    const CaptureRows cooked(cookedPackets(400), 113);
    ASSERT_EQ(cooked.packetCount(), 400u);
    std::vector<std::uint32_t> order = cooked.fileOrder();
    std::reverse(order.begin(), order.end());
    const EventRows rows = cooked.rows(order);
    const TempDir dir;
    std::string cell;
    int checked = 0;
    const int error = rowtext::forEachRowBlockThroughBuckets(
        rows,
        [&](int first, int count, const std::vector<std::string_view> &cells) {
            for (int row = first; row < first + count; ++row) {
                for (std::size_t column = 0; column < kColumns; ++column) {
                    rows.cellText(row, int(column), cell);
                    EXPECT_EQ(cells[std::size_t(row - first) * kColumns + column], cell)
                        << "row " << row << " column " << column;
                    ++checked;
                }
            }
            return 0;
        },
        capture::FilePlace(dir + "/pkttmp.html"), nullptr, 7);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(checked, 400 * int(kColumns));
    // The rows are the cooked frames' own: the first row shows the last packet.
    rows.cellText(0, decode::ColumnSource, cell);
    EXPECT_EQ(cell, "00-11-22-33-44-10"); // packet 399 (399 % 3 == 0)
    rows.cellText(2, decode::ColumnComments, cell);
    EXPECT_EQ(cell.rfind("VLAN 101: len: 28, ttl: 64, src: 53", 0), 0u) << cell;
}

TEST(LinkTypeRows, FindFilterAndStatisticsSeeTheAddressesInsideTagsAndCookedHeaders)
{
    const CaptureRows cooked(cookedPackets(40), 113);
    const EventRows rows = cooked.rows(cooked.fileOrder());
    // 10.0.3.1 is the source of packets 3, 8, 13, ...: tagged UDP (i % 4 == 1),
    // ARP (2), TCP (0) and never the non-IP ones.
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < 40; ++i) {
        if (i % 5 == 3 && i % 4 != 3)
            expected.push_back(i);
    }
    EXPECT_EQ(listsearch::packetsOfRowsContaining(rows, "10.0.3.1"), expected);
    EXPECT_EQ(listsearch::findRow(rows, "vlan 102", -1, 0), 5);
    EXPECT_EQ(listsearch::findRow(rows, "00-11-22-33-44-12", decode::ColumnSource, 0), 11);

    const auto stats = files::computeCaptureStatistics(*cooked.file, *cooked.offsets);
    ASSERT_TRUE(stats);
    std::map<std::string, std::uint64_t> protocols;
    for (const files::ProtocolTotal &p : stats->protocols)
        protocols[p.word] = p.total.packets;
    EXPECT_EQ(protocols,
        (std::map<std::string, std::uint64_t> {
            { "TCP", 10 }, { "UDP", 10 }, { "ARP", 10 }, { "unknown", 10 } }));
    ASSERT_FALSE(stats->topDestinations.empty());
    EXPECT_EQ(stats->topDestinations[0].text, "10.9.9.9");
    EXPECT_EQ(stats->topDestinations[0].packets, 30u);
    std::uint64_t sources = 0;
    for (const files::AddressTotal &a : stats->topSources)
        sources += a.packets;
    EXPECT_EQ(sources, 40u); // cooked non-IP frames count under their sender's address
}
