// Sorting the event list by a header click.
#include "list_tools_test_support.h"
#include "eventlist/sort_class.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;

namespace {

struct SortTest : ListToolsFixture, ::testing::Test
{
    SortTest()
    {
        dlg->resize(900, 700);
        dlg->show();
    }

    // The rows still show their own packets: the "No." cell is the row's packet plus one.
    void expectRowsKeepTheirPackets()
    {
        std::vector<int> shown = numbers();
        for (int row = 0; row < model().rowCount(); ++row)
            EXPECT_EQ(shown[std::size_t(row)], model().packetOfRow(row) + 1) << "row " << row;
        std::sort(shown.begin(), shown.end());
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], int(i) + 1);
    }
};

std::vector<Frame> udpFrames(int count)
{
    return std::vector<Frame>(std::size_t(count), Frame::Udp);
}

TEST_F(SortTest, NumberColumnSortsAsTextAndASecondClickReverses)
{
    load(udpFrames(12));
    EXPECT_EQ(list().sortedColumn(), -1);

    clickHeader(0);
    EXPECT_EQ(numbers(), (std::vector<int> { 1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_TRUE(list().sortAscending());
    expectRowsKeepTheirPackets();

    clickHeader(0);
    EXPECT_EQ(numbers(), (std::vector<int> { 9, 8, 7, 6, 5, 4, 3, 2, 12, 11, 10, 1 }));
    EXPECT_FALSE(list().sortAscending());
    expectRowsKeepTheirPackets();

    // Another column starts ascending again, whatever the last direction was.
    clickHeader(2);
    EXPECT_EQ(list().sortedColumn(), 2);
    EXPECT_TRUE(list().sortAscending());
    EXPECT_EQ(column(2).front(), QStringLiteral("192.168.5.1"));
    EXPECT_EQ(column(2).at(1), QStringLiteral("192.168.5.10"));
}

TEST_F(SortTest, OnlyTheLeftButtonSorts)
{
    load(udpFrames(12));
    const std::vector<int> fileOrder = numbers();
    clickHeader(0, Qt::RightButton);
    clickHeader(0, Qt::MiddleButton);
    EXPECT_EQ(numbers(), fileOrder);
    EXPECT_EQ(list().sortedColumn(), -1);

    // A right click after a left click on the same header still does nothing.
    clickHeader(0);
    const std::vector<int> sorted = numbers();
    clickHeader(0, Qt::RightButton);
    EXPECT_EQ(numbers(), sorted);
    EXPECT_TRUE(list().sortAscending());
}

TEST_F(SortTest, EqualCellsKeepTheirOrderInBothDirections)
{
    load({ Frame::Udp, Frame::Tcp, Frame::Arp, Frame::Udp, Frame::Tcp, Frame::Udp, Frame::Arp });
    clickHeader(4); // Protocol
    EXPECT_EQ(numbers(), (std::vector<int> { 3, 7, 2, 5, 1, 4, 6 }));
    clickHeader(4);
    EXPECT_EQ(numbers(), (std::vector<int> { 1, 4, 6, 2, 5, 3, 7 }));
    expectRowsKeepTheirPackets();
}

TEST_F(SortTest, SortStateOutlivesClearAndRebuild)
{
    load(udpFrames(12));
    clickHeader(0);
    clickHeader(0); // descending
    list().selectRow(0);

    // Clear and a new capture: the rebuilt list comes in file order, and the
    // sort state is remembered.
    model().clearRows();
    model().showHintRow();
    EXPECT_EQ(model().rowCount(), 1);
    load(udpFrames(12));
    EXPECT_EQ(list().sortedColumn(), 0);
    EXPECT_FALSE(list().sortAscending());
    EXPECT_EQ(numbers().front(), 1);
    EXPECT_EQ(numbers().back(), 12);

    // The next click on that column reverses the last direction.
    clickHeader(0);
    EXPECT_TRUE(list().sortAscending());
    EXPECT_EQ(numbers(), (std::vector<int> { 1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST_F(SortTest, TheSelectedPacketStaysSelected)
{
    load(udpFrames(12));
    list().selectRow(1); // packet 2
    clickHeader(0);
    ASSERT_GE(list().selectedRow(), 0);
    EXPECT_EQ(model().packetOfRow(list().selectedRow()), 1);
    EXPECT_EQ(list().selectedRow(), 4); // 1, 10, 11, 12, 2
}

TEST_F(SortTest, EmptyListsAndSingleRowsAcceptTheClick)
{
    // The hint row alone.
    clickHeader(1);
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_TRUE(model().isHintRowShown());
    EXPECT_EQ(list().sortedColumn(), 1);

    model().clearRows();
    clickHeader(1);
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_FALSE(list().sortAscending());

    load(udpFrames(1));
    clickHeader(3);
    EXPECT_EQ(numbers(), std::vector<int> { 1 });
}

// The text comparison: both sides folded to lower case, then compared by character code.
TEST(SortKeys, FoldCaseBeforeComparing)
{
    const auto folded = [](std::string text) {
        listsearch::foldCase(text);
        return text;
    };
    EXPECT_EQ(folded("ABC"), folded("abc"));
    EXPECT_LT(folded("a"), folded("B"));
    EXPECT_LT(folded("_"), folded("a"));
    EXPECT_LT(folded("_"), folded("A"));
    EXPECT_EQ(folded("Z@[\xC0\xDE\xD7\xDF\xFF"), "z@[\xE0\xFE\xD7\xDF\xFF");
    // Every byte value, at every place in an eight-byte word, in words with
    // and without a byte above 0x7F.
    for (const int highFrom : { 128, 256 }) {
        std::string all;
        std::string expected;
        for (int shift = 0; shift < 8; ++shift) {
            all.append(std::size_t(shift), 'Q');
            expected.append(std::size_t(shift), 'q');
            for (int c = 0; c < highFrom; ++c) {
                all.push_back(char(c));
                const bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
                expected.push_back(char(capital ? c + 0x20 : c));
            }
        }
        EXPECT_EQ(folded(all), expected) << "bytes below " << highFrom;
    }
}

// Case folding through the list: a MAC text in capitals against an IPv6 text in small letters.
TEST_F(SortTest, CapitalsAndSmallLettersCompareFolded)
{
    const Bytes unknown = FrameBuilder()
                              .ethernet(mac("00:11:22:33:44:55"), mac("ac:00:00:00:00:01"), 0x9000)
                              .zeros(46)
                              .take();
    const Bytes v6 = FrameBuilder()
                         .ethernet(mac("00:11:22:33:44:55"), mac("00:aa:bb:cc:dd:ee"), 0x86DD)
                         .ipv6(17, ip6("ab::1"), ip6("fe80::2"), 8)
                         .udp(1, 2, 8)
                         .take();
    writeFile(
        paths.workingCapturePath, buildSavefile({ TestPacket { unknown }, TestPacket { v6 } }));
    rebuild();
    ASSERT_EQ(column(2),
        (std::vector<QString> { QStringLiteral("AC-00-00-00-00-01"), QStringLiteral("ab::1") }));
    clickHeader(2);
    EXPECT_EQ(column(2),
        (std::vector<QString> { QStringLiteral("ab::1"), QStringLiteral("AC-00-00-00-00-01") }));
}

// Keys of different lengths, long shared beginnings and repeats, against a
// plain stable sort. The large list also takes the paths for many rows: a
// bucket split over the cores, the entries spread by every core, and runs
// of thousands of equal cells. TCP and ARP frames whose Comments differ only
// late (the checksum, the target address) take the rounds past the first.
TEST_F(SortTest, ChunkedComparisonMatchesAPlainStableSort)
{
    struct Case
    {
        int packets;
        std::vector<int> columns;
    };
    for (const Case &sortCase : { Case { 300, { 0, 1, 2, 3, 4, 5 } }, Case { 100000, { 1, 2, 5 } } }) {
        std::vector<TestPacket> packets;
        std::uint32_t state = 12345;
        const auto next = [&state] { return state = state * 1103515245u + 12345u; };
        const Frame kinds[] = { Frame::Udp, Frame::Tcp, Frame::Arp, Frame::Marked };
        for (int i = 0; i < sortCase.packets; ++i) {
            TestPacket packet { listFrame(kinds[next() % 4], int(next() % 250)) };
            if (next() % 3 == 0) {
                FrameBuilder late;
                late.ethernet(mac("00:11:22:33:44:55"), mac("00:aa:bb:cc:dd:ee"), 0x0800)
                    .ipv4(6, ip4("10.1.1.1"), ip4("10.1.1.2"), 40)
                    .tcp(4000, 80, 7, next() % 3 * 5, std::uint8_t(next() % 4), std::uint16_t(next() % 2 * 99),
                        std::uint16_t(next() % 3));
                packet.bytes = late.take();
            } else if (next() % 5 == 0) {
                packet.bytes[packet.bytes.size() - 1] = std::uint8_t(next() % 3); // the ARP target, or UDP padding
            }
            packet.seconds = 1700000000u + (next() % 3) * 86400u + (next() % 4) * 7u;
            packet.fraction = (next() >> 8) % 5 == 0 ? 0u : (next() >> 8) % 1000000u; // many repeats
            packets.push_back(packet);
        }
        writeFile(paths.workingCapturePath, buildSavefile(packets));
        rebuild();
        for (int column : sortCase.columns) {
            const CSortClass sorter(model().snapshot(), column);
            for (bool ascending : { true, false }) {
                std::vector<std::uint32_t> expected = model().rowOrder();
                std::vector<std::string> keys(expected.size());
                for (std::size_t row = 0; row < keys.size(); ++row) {
                    std::string cell;
                    model().cellText(int(row), column, cell);
                    listsearch::foldCase(cell);
                    keys[expected[row]] = cell;
                }
                std::stable_sort(
                    expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
                        return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
                    });
                EXPECT_EQ(sorter.sort(ascending), expected) << sortCase.packets << " packets, column "
                                                            << column << " ascending " << ascending;
            }
        }
    }
}

} // namespace
