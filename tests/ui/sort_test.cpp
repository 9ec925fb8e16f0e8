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
