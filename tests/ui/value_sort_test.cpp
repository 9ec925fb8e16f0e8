// Sorting numbers, times and addresses by value: the rows against an oracle
// that reads the values back from the cells (and from the capture's own
// times), and the menu choice that turns it on.
#include "eventlist/sort_class.h"
#include "list_tools_test_support.h"
#include "ui/command_ids.h"
#include "ui/main_menu_bar.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <tuple>

using namespace testsupport;

namespace {

// What an address cell spells, read back from its text: the kind (IPv4,
// IPv6, MAC, or no address), its bytes, and for no address the text.
using AddressValue = std::tuple<int, std::vector<std::uint8_t>, std::string>;

AddressValue addressValue(const std::string &text)
{
    std::uint8_t bytes[16];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return { 0, std::vector<std::uint8_t>(bytes, bytes + 4), {} };
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1)
        return { 1, std::vector<std::uint8_t>(bytes, bytes + 16), {} };
    unsigned m[6];
    char more;
    if (std::sscanf(text.c_str(), "%2x-%2x-%2x-%2x-%2x-%2x%c", &m[0], &m[1], &m[2], &m[3], &m[4],
            &m[5], &more)
        == 6)
        return { 2, std::vector<std::uint8_t>(m, m + 6), {} };
    return { 3, {}, text };
}

// A capture's packet as the timestamp oracle sees it: time, then captured length.
using TimeValue = std::tuple<std::int32_t, std::uint64_t, std::size_t>;

struct ValueSortTest : ListToolsFixture, ::testing::Test
{
    ValueSortTest()
    {
        dlg->resize(900, 700);
        dlg->show();
    }

    void listPackets(const std::vector<TestPacket> &packets, SavefileOptions options = {})
    {
        writeFile(paths.workingCapturePath, buildSavefile(packets, options));
        rebuild();
        ASSERT_EQ(model().rowCount(), int(packets.size()));
    }

    std::vector<std::string> cellsInFileOrder(int column) const
    {
        std::vector<std::string> cells(model().rowOrder().size());
        for (int row = 0; row < model().rowCount(); ++row)
            model().cellText(row, column, cells[model().rowOrder()[std::size_t(row)]]);
        return cells;
    }

    // The packets in file order, stably sorted by their values, either way round.
    template<typename Value>
    static std::vector<std::uint32_t> oracleOrder(const std::vector<Value> &values, bool ascending)
    {
        std::vector<std::uint32_t> order(values.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return ascending ? values[a] < values[b] : values[b] < values[a];
        });
        return order;
    }

    std::vector<std::uint32_t> sortedBy(
        int column, bool ascending, CSortClass::Kind kind = CSortClass::Kind::Value)
    {
        return CSortClass(model().snapshot(), column, kind).sort(ascending);
    }

    // Where the packet stands in a row order.
    static std::size_t placeOf(const std::vector<std::uint32_t> &order, std::uint32_t packet)
    {
        return std::size_t(std::find(order.begin(), order.end(), packet) - order.begin());
    }
};

Bytes udp4(const std::string &src, const std::string &dst, std::size_t padding = 0)
{
    FrameBuilder f;
    f.ethernet(mac("00:11:22:33:44:55"), mac("00:aa:bb:cc:dd:ee"), 0x0800)
        .ipv4(17, ip4(src), ip4(dst), std::uint16_t(28 + padding))
        .udp(4000, 53, std::uint16_t(8 + padding))
        .zeros(padding);
    return f.take();
}

Bytes udp6(const std::string &src, const std::string &dst)
{
    return FrameBuilder()
        .ethernet(mac("00:11:22:33:44:55"), mac("00:aa:bb:cc:dd:ee"), 0x86DD)
        .ipv6(17, ip6(src), ip6(dst), 8)
        .udp(1, 2, 8)
        .take();
}

Bytes macFrame(const std::string &src, const std::string &dst)
{
    return FrameBuilder().ethernet(mac(dst), mac(src), 0x9000).zeros(46).take();
}

Bytes arp(const std::string &sender, const std::string &target)
{
    return FrameBuilder()
        .ethernet(mac("ff:ff:ff:ff:ff:ff"), mac("00:aa:bb:cc:dd:ee"), 0x0806)
        .arp(1, mac("00:aa:bb:cc:dd:ee"), ip4(sender), mac("00:00:00:00:00:00"), ip4(target))
        .take();
}

// An IPv4 frame cut off before its addresses: both address cells are empty.
Bytes cutIpv4()
{
    Bytes bytes = udp4("1.2.3.4", "5.6.7.8");
    bytes.resize(14 + 10);
    return bytes;
}

constexpr std::uint32_t kDec13th2025 = 1765620000; // 12/13/25 10:00:00 UTC
constexpr std::uint32_t kJan5th2026 = 1767603600; // 01/05/26 09:00:00 UTC

// Every kind of address cell in one column, repeats, a year boundary, equal
// times with different lengths, equal times and lengths, and a time before 1970.
std::vector<TestPacket> mixedCapture()
{
    const auto packet = [](Bytes bytes, std::uint32_t seconds, std::uint32_t micros) {
        return TestPacket { std::move(bytes), seconds, micros };
    };
    return {
        packet(udp4("10.0.0.10", "10.0.0.2"), kJan5th2026, 5),
        packet(udp6("fe80::1", "2001:db8::1"), kDec13th2025, 7),
        packet(macFrame("00:aa:00:00:00:01", "00:11:22:33:44:55"), kJan5th2026, 5),
        packet(udp4("10.0.0.2", "9.255.255.255"), kDec13th2025, 999999),
        packet(cutIpv4(), kDec13th2025 + 1, 0),
        packet(udp6("::ffff:10.0.0.1", "::1"), 0xF0000000u, 0), // before 1970
        packet(arp("192.168.0.1", "10.0.0.2"), kJan5th2026, 4),
        packet(udp4("10.0.0.10", "10.0.0.2"), kJan5th2026, 5), // the first packet again
        packet(FrameBuilder()
                   .ethernet(mac("01:80:c2:00:00:00"), mac("00:00:00:00:00:01"), 38)
                   .zeros(46)
                   .take(),
            kJan5th2026, 5),
        packet(Bytes { 0x02, 0, 0, 0, 0, 9, 0xAA, 0xBB }, kJan5th2026 + 60, 0), // no source MAC
        packet(udp6("2001:db8::1", "fe80::1"), kDec13th2025, 7),
        packet(cutIpv4(), kDec13th2025 + 1, 0),
        packet(udp4("10.0.0.10", "10.0.0.2", 1), kJan5th2026, 5), // one byte longer than the first
    };
}

TEST_F(ValueSortTest, EachColumnSortsAsItsValuesInBothDirections)
{
    const std::vector<TestPacket> packets = mixedCapture();
    listPackets(packets);
    std::vector<std::uint32_t> numbers(packets.size());
    std::vector<TimeValue> times;
    for (std::uint32_t i = 0; i < packets.size(); ++i) {
        numbers[i] = i + 1;
        times.emplace_back(
            std::int32_t(packets[i].seconds), packets[i].fraction, packets[i].bytes.size());
    }
    std::vector<AddressValue> sources;
    std::vector<AddressValue> destinations;
    for (const std::string &cell : cellsInFileOrder(decode::ColumnSource))
        sources.push_back(addressValue(cell));
    for (const std::string &cell : cellsInFileOrder(decode::ColumnDest))
        destinations.push_back(addressValue(cell));
    // The fixture holds every kind in both address columns, no address included.
    for (const auto *column : { &sources, &destinations }) {
        for (int kind = 0; kind < 4; ++kind) {
            EXPECT_TRUE(std::any_of(column->begin(), column->end(),
                [kind](const AddressValue &v) { return std::get<0>(v) == kind; }))
                << "kind " << kind;
        }
    }

    for (const bool ascending : { true, false }) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        EXPECT_EQ(sortedBy(decode::ColumnNo, ascending), oracleOrder(numbers, ascending));
        EXPECT_EQ(sortedBy(decode::ColumnTimestamp, ascending), oracleOrder(times, ascending));
        EXPECT_EQ(sortedBy(decode::ColumnSource, ascending), oracleOrder(sources, ascending));
        EXPECT_EQ(sortedBy(decode::ColumnDest, ascending), oracleOrder(destinations, ascending));
        // Words and sentences keep their text order.
        for (int column : { int(decode::ColumnProtocol), int(decode::ColumnComments) })
            EXPECT_EQ(
                sortedBy(column, ascending), sortedBy(column, ascending, CSortClass::Kind::Text));
    }

    // A few places spelt out, which the text order has the other way round.
    const auto valueTimes = sortedBy(decode::ColumnTimestamp, true);
    const auto textTimes = sortedBy(decode::ColumnTimestamp, true, CSortClass::Kind::Text);
    EXPECT_EQ(valueTimes.front(), 5u); // before 1970
    EXPECT_LT(placeOf(valueTimes, 1), placeOf(valueTimes, 0)); // 12/13/25 before 01/05/26
    EXPECT_GT(placeOf(textTimes, 1), placeOf(textTimes, 0));
    // Equal times: the shorter packet first, equal lengths in file order, either way round.
    EXPECT_EQ(std::vector<std::uint32_t>(valueTimes.begin() + 7, valueTimes.begin() + 12),
        (std::vector<std::uint32_t> { 0, 7, 12, 2, 8 }));
    const auto descendingTimes = sortedBy(decode::ColumnTimestamp, false);
    EXPECT_EQ(std::vector<std::uint32_t>(descendingTimes.begin() + 1, descendingTimes.begin() + 6),
        (std::vector<std::uint32_t> { 2, 8, 12, 0, 7 }));
    const auto valueSources = sortedBy(decode::ColumnSource, true);
    EXPECT_LT(placeOf(valueSources, 3), placeOf(valueSources, 0)); // 10.0.0.2 before 10.0.0.10
    EXPECT_EQ(std::vector<std::uint32_t>(valueSources.end() - 3, valueSources.end()),
        (std::vector<std::uint32_t> { 4, 9, 11 })); // no address last, in file order
    const auto descendingSources = sortedBy(decode::ColumnSource, false);
    EXPECT_EQ(std::vector<std::uint32_t>(descendingSources.begin(), descendingSources.begin() + 3),
        (std::vector<std::uint32_t> { 4, 9, 11 }));
    const auto numbersDown = sortedBy(decode::ColumnNo, false);
    EXPECT_EQ(numbersDown.front(), 12u);
    EXPECT_EQ(numbersDown.back(), 0u);
}

// A file with nanosecond stamps: packets within one microsecond sort by their nanoseconds.
TEST_F(ValueSortTest, NanosecondStampsOrderWithinAMicrosecond)
{
    const Bytes frame = udp4("10.0.0.1", "10.0.0.2");
    SavefileOptions nanoseconds;
    nanoseconds.nanoseconds = true;
    listPackets(
        { TestPacket { frame, kDec13th2025, 1000999 }, TestPacket { frame, kDec13th2025, 1000001 },
            TestPacket { frame, kDec13th2025, 999999 } },
        nanoseconds);
    EXPECT_EQ(sortedBy(decode::ColumnTimestamp, true), (std::vector<std::uint32_t> { 2, 1, 0 }));
    EXPECT_EQ(sortedBy(decode::ColumnTimestamp, false), (std::vector<std::uint32_t> { 0, 1, 2 }));
}

// Enough packets for the sort's paths over many rows (a split over the
// cores, long runs of equal keys), against the oracle.
TEST_F(ValueSortTest, ManyRowsWithManyRepeatsMatchTheOracle)
{
    std::vector<TestPacket> packets;
    std::uint32_t state = 777;
    const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 70000; ++i) {
        const std::string host
            = "10." + std::to_string(next() % 3) + ".0." + std::to_string(next() % 40);
        Bytes bytes = next() % 7 == 0 ? udp6("fe80::" + std::to_string(next() % 5), "::1")
            : next() % 11 == 0        ? cutIpv4()
                                      : udp4(host, "10.0.0.1", next() % 2);
        packets.push_back(TestPacket { std::move(bytes), kDec13th2025 + next() % 3, next() % 4 });
    }
    listPackets(packets);
    std::vector<TimeValue> times;
    for (const TestPacket &packet : packets)
        times.emplace_back(std::int32_t(packet.seconds), packet.fraction, packet.bytes.size());
    std::vector<AddressValue> sources;
    for (const std::string &cell : cellsInFileOrder(decode::ColumnSource))
        sources.push_back(addressValue(cell));
    // The same order from a list in file order and from one shuffled (as a
    // sort by another column leaves it): equal values stand in file order.
    std::vector<std::uint32_t> shuffled = model().rowOrder();
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    for (const bool fromFileOrder : { true, false }) {
        if (!fromFileOrder)
            model().setRowOrder(shuffled);
        for (const bool ascending : { true, false }) {
            EXPECT_EQ(sortedBy(decode::ColumnTimestamp, ascending), oracleOrder(times, ascending))
                << ascending << fromFileOrder;
            EXPECT_EQ(sortedBy(decode::ColumnSource, ascending), oracleOrder(sources, ascending))
                << ascending << fromFileOrder;
        }
    }
}

// The menu item: off at first, kept in the settings, checked in the menu,
// and a change sorts the sorted column again the new way.
TEST_F(ValueSortTest, MenuChoiceIsKeptAndResortsTheList)
{
    std::vector<TestPacket> packets;
    for (int i = 0; i < 12; ++i)
        packets.push_back(TestPacket { listFrame(Frame::Udp, i + 1) });
    listPackets(packets);
    const auto checked = [this] {
        QAction *action = dlg->mainMenuBar()->action(ids::ID_SORT_BY_VALUE);
        if (!action) {
            ADD_FAILURE() << "no sort by value item";
            return false;
        }
        dlg->mainMenuBar()->updateStates(); // as the menu does when it opens
        EXPECT_TRUE(action->isCheckable());
        EXPECT_EQ(action->text(), QStringLiteral("Sort Numbers and Addresses by Value"));
        return action->isChecked();
    };
    const std::vector<int> textOrder { 1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9 };
    const std::vector<int> valueOrder { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };

    EXPECT_FALSE(checked());
    clickHeader(0);
    EXPECT_EQ(numbers(), textOrder);

    command(ids::ID_SORT_BY_VALUE);
    EXPECT_EQ(settings::store().value("Settings/SortByValue").toInt(), 1);
    EXPECT_TRUE(checked());
    EXPECT_EQ(numbers(), valueOrder); // sorted again, the same way round
    EXPECT_TRUE(list().sortAscending());
    clickHeader(0);
    EXPECT_EQ(numbers(), std::vector<int>(valueOrder.rbegin(), valueOrder.rend()));
    clickHeader(2); // Source: 192.168.5.2 before 192.168.5.10
    EXPECT_EQ(numbers(), valueOrder);

    command(ids::ID_SORT_BY_VALUE);
    EXPECT_EQ(settings::store().value("Settings/SortByValue").toInt(), 0);
    EXPECT_FALSE(checked());
    EXPECT_EQ(numbers(), textOrder);
    EXPECT_EQ(list().sortedColumn(), 2);

    // A list in file order stays so when the choice changes either way.
    model().clearRows();
    listPackets(packets);
    command(ids::ID_SORT_BY_VALUE);
    command(ids::ID_SORT_BY_VALUE);
    EXPECT_EQ(numbers(), valueOrder);
    EXPECT_EQ(list().sortedColumn(), 2);
    EXPECT_TRUE(list().sortAscending());
}

} // namespace
