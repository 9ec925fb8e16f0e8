// Sorting the event list by a header click.
#include "list_tools_test_support.h"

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

// Eight packets with ties in every sorted column but "No.": Protocol (ARP 3 7,
// TCP 2 5, UDP 1 4 6 8), Source (192.168.5.1: 2 4 6 7; .2: 1 3 5 8) and
// Timestamp (the earlier second: 1 3 5 6, of which 5 is the longer frame;
// the later: 2 4 7 8, of which 2 is the longer).
std::vector<TestPacket> tiedPackets()
{
    const struct
    {
        Frame kind;
        int host;
        std::uint32_t second;
    } packets[] = { { Frame::Udp, 2, 0 }, { Frame::Tcp, 1, 1 }, { Frame::Arp, 2, 0 },
        { Frame::Udp, 1, 1 }, { Frame::Tcp, 2, 0 }, { Frame::Udp, 1, 0 }, { Frame::Arp, 1, 1 },
        { Frame::Udp, 2, 1 } };
    std::vector<TestPacket> built;
    for (const auto &packet : packets)
        built.push_back(
            TestPacket { listFrame(packet.kind, packet.host), 1765620000u + packet.second, 0 });
    return built;
}

// Rows whose cells are equal stand in file order, whatever order the list
// showed before the click (a sort by another column, a filter's order),
// ascending and descending, by text and by value.
TEST_F(SortTest, EqualCellsStandInFileOrderWhateverTheOrderBefore)
{
    writeFile(paths.workingCapturePath, buildSavefile(tiedPackets()));
    rebuild();
    ASSERT_EQ(model().rowCount(), 8);

    // A sort by another column first, by header clicks: "No." descending.
    clickHeader(0);
    clickHeader(0);
    ASSERT_EQ(numbers(), (std::vector<int> { 8, 7, 6, 5, 4, 3, 2, 1 }));
    clickHeader(4);
    EXPECT_EQ(numbers(), (std::vector<int> { 3, 7, 2, 5, 1, 4, 6, 8 }));

    const std::vector<int> reversed { 8, 7, 6, 5, 4, 3, 2, 1 };
    const std::vector<int> shuffled { 5, 1, 7, 3, 8, 2, 6, 4 };
    const struct
    {
        int column;
        bool descending;
        bool byValue;
        std::vector<int> before;
        std::vector<int> expected;
    } cases[] = {
        { decode::ColumnProtocol, false, false, reversed, { 3, 7, 2, 5, 1, 4, 6, 8 } },
        { decode::ColumnProtocol, true, false, reversed, { 1, 4, 6, 8, 2, 5, 3, 7 } },
        { decode::ColumnProtocol, true, true, shuffled, { 1, 4, 6, 8, 2, 5, 3, 7 } },
        { decode::ColumnSource, false, false, reversed, { 2, 4, 6, 7, 1, 3, 5, 8 } },
        { decode::ColumnSource, true, false, shuffled, { 1, 3, 5, 8, 2, 4, 6, 7 } },
        { decode::ColumnSource, false, true, shuffled, { 2, 4, 6, 7, 1, 3, 5, 8 } },
        { decode::ColumnSource, true, true, reversed, { 1, 3, 5, 8, 2, 4, 6, 7 } },
        { decode::ColumnTimestamp, false, false, shuffled, { 1, 3, 6, 5, 4, 7, 8, 2 } },
        { decode::ColumnTimestamp, true, false, reversed, { 2, 4, 7, 8, 5, 1, 3, 6 } },
        { decode::ColumnTimestamp, false, true, reversed, { 1, 3, 6, 5, 4, 7, 8, 2 } },
        { decode::ColumnTimestamp, true, true, shuffled, { 2, 4, 7, 8, 5, 1, 3, 6 } },
    };
    for (const auto &sortCase : cases) {
        SCOPED_TRACE(testing::Message()
            << "column " << sortCase.column << (sortCase.descending ? " down" : " up")
            << (sortCase.byValue ? " by value" : " by text"));
        setSortByValueEnabled(sortCase.byValue);
        // The clicks before decide the direction: the column sorted up goes down next.
        clickHeader((sortCase.column + 1) % decode::EventColumnCount);
        if (sortCase.descending)
            clickHeader(sortCase.column);
        std::vector<std::uint32_t> before;
        for (int number : sortCase.before)
            before.push_back(std::uint32_t(number - 1));
        list().showRows(before);
        ASSERT_EQ(numbers(), sortCase.before);
        clickHeader(sortCase.column);
        EXPECT_EQ(list().sortAscending(), !sortCase.descending);
        EXPECT_EQ(numbers(), sortCase.expected);
        expectRowsKeepTheirPackets();
    }
    setSortByValueEnabled(false);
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

} // namespace
