// Passes over the rows in file order give what reading the rows one by one
// in row order gives, whatever the order: the filter's and Find's rows, the
// cell texts of a block and the statistics.
#include "eventlist_test_support.h"

#include "capture/job_progress.h"
#include "eventlist/file_order_pass.h"
#include "eventlist/list_text_search.h"
#include "eventlist/row_statistics.h"
#include "files/capture_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>

using namespace testsupport;

namespace {

// Enough packets for several runs per worker, some read in sequence and
// some through the mapping.
constexpr int kPackets = 40000;

struct FileOrderPassTest : SharedCaptureTest<kPackets>
{
    // Row orders a list takes: file order, sorted-like (shuffled), reversed,
    // filtered to many and to a few packets, and a shuffled few.
    static std::vector<std::pair<const char *, std::vector<std::uint32_t>>> orders()
    {
        const std::vector<std::uint32_t> all = capture->fileOrder();
        std::vector<std::uint32_t> shuffled = all;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
        std::vector<std::uint32_t> reversed(all.rbegin(), all.rend());
        std::vector<std::uint32_t> half;
        std::vector<std::uint32_t> few;
        for (std::uint32_t packet : shuffled) {
            if (packet % 2 == 0)
                half.push_back(packet);
            if (packet % 97 == 0)
                few.push_back(packet);
        }
        std::vector<std::uint32_t> fewInFileOrder = few;
        std::sort(fewInFileOrder.begin(), fewInFileOrder.end());
        return { { "file order", all }, { "shuffled", shuffled }, { "reversed", reversed }, { "half", half },
            { "few", few }, { "few in file order", fewInFileOrder } };
    }
};

// Texts with few, many, no and all rows matching, in one cell or any.
const std::vector<std::pair<std::string, int>> kSearches = {
    { "10.0.0.2", -1 }, { "ab::3", 2 }, { "192.168.2.17", -1 }, { "udp", 4 }, { "nowhere", -1 }, { "", -1 },
    { "\t", -1 }, { "/23", 1 }, { "17", 0 },
};

TEST_F(FileOrderPassTest, FilterAndFindGiveTheRowsOfARowByRowSearch)
{
    ASSERT_EQ(capture->packetCount(), std::size_t(kPackets));
    for (const auto &[name, order] : orders()) {
        const EventRows rows = capture->rows(order);
        for (const auto &[text, column] : kSearches) {
            listsearch::RowMatcher oracle(rows, text);
            std::vector<int> matching;
            std::vector<std::uint32_t> kept;
            for (int row = 0; row < rows.rowCount(); ++row) {
                if (oracle.matches(row, column)) {
                    matching.push_back(row);
                    kept.push_back(order[std::size_t(row)]);
                }
            }
            if (column < 0) {
                EXPECT_EQ(listsearch::packetsOfRowsContaining(rows, text), kept) << name << " / " << text;
            }
            // Find from the top, from just past each of a few matches, and
            // from beyond the last one.
            std::vector<int> starts { 0, rows.rowCount() - 1 };
            for (std::size_t i = 0; i < matching.size(); i += 1 + matching.size() / 5)
                starts.push_back(matching[i] + 1);
            for (int from : starts) {
                const auto next = std::lower_bound(matching.begin(), matching.end(), from);
                const int expected = next == matching.end() ? -1 : *next;
                EXPECT_EQ(listsearch::findRow(rows, text, column, from), expected)
                    << name << " / " << text << " from " << from;
            }
        }
    }
}

TEST_F(FileOrderPassTest, BlockCellTextsAreTheRowsCells)
{
    for (const auto &[name, order] : orders()) {
        const EventRows rows = capture->rows(order);
        const int first = rows.rowCount() / 3;
        const int count = std::min(rows.rowCount() - first, 20000);
        std::vector<std::string> cells { "left over" };
        ASSERT_TRUE(rows.rowsCellTexts(first, count, cells, nullptr));
        ASSERT_EQ(cells.size(), std::size_t(count) * decode::EventColumnCount);
        std::string cell;
        for (int row = first; row < first + count; ++row) {
            for (int column = 0; column < decode::EventColumnCount; ++column) {
                rows.cellText(row, column, cell);
                ASSERT_EQ(cells[std::size_t(row - first) * decode::EventColumnCount + std::size_t(column)], cell)
                    << name << " row " << row << " column " << column;
            }
        }
    }
}

TEST_F(FileOrderPassTest, StatisticsAreThoseOfTheRowsInTheirOrder)
{
    for (const auto &[name, order] : orders()) {
        const EventRows rows = capture->rows(order);
        const auto inFileOrder = statisticsOfRows(rows);
        const auto inRowOrder = files::computeCaptureStatistics(*capture->file, *capture->offsets, &order);
        ASSERT_TRUE(inFileOrder && inRowOrder);
        EXPECT_EQ(inFileOrder->total.packets, order.size());
        EXPECT_EQ(files::statisticsText(*inFileOrder), files::statisticsText(*inRowOrder)) << name;
        EXPECT_EQ(inFileOrder->buckets.size(), inRowOrder->buckets.size()) << name;
    }
}

// The set of a block's packets: only those of the block's rows, walked
// ascending, each with its rank.
TEST_F(FileOrderPassTest, ThePacketSetOfABlock)
{
    for (const auto &[name, order] : orders()) {
        const EventRows rows = capture->rows(order);
        const std::size_t begin = order.size() / 4;
        const std::size_t end = order.size() / 2;
        const fileorder::PacketSet set(rows, begin, end);
        std::vector<std::uint32_t> expected(order.begin() + std::ptrdiff_t(begin), order.begin() + std::ptrdiff_t(end));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(set.packets(), expected) << name;
        ASSERT_EQ(set.size(), expected.size()) << name;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(set.contains(expected[i])) << name;
            ASSERT_EQ(set.rank(expected[i]), i) << name;
        }
        EXPECT_FALSE(set.contains(order[0])) << name;
        // A walk over part of the file sees the packets of that part with their ranks.
        std::vector<std::pair<std::uint32_t, std::size_t>> part;
        set.forEach(1000, 1070, [&](std::uint32_t packet, std::size_t rank) { part.emplace_back(packet, rank); });
        std::vector<std::pair<std::uint32_t, std::size_t>> expectedPart;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i] >= 1000 && expected[i] < 1070)
                expectedPart.emplace_back(expected[i], i);
        }
        EXPECT_EQ(part, expectedPart) << name;
    }
}

// A match near the start is found after reading the first small block; one
// near the end after the blocks grow.
TEST_F(FileOrderPassTest, FindStopsAtTheFirstBlockHoldingAMatch)
{
    std::vector<std::uint32_t> order = orders()[1].second; // shuffled
    const EventRows rows = capture->rows(order);
    listsearch::RowMatcher oracle(rows, "10.0.0.2");
    int firstMatch = -1;
    for (int row = 0; row < rows.rowCount() && firstMatch < 0; ++row) {
        if (oracle.matches(row, -1))
            firstMatch = row;
    }
    ASSERT_GE(firstMatch, 0);
    ASSERT_LT(firstMatch, int(fileorder::SearchBlocks::kFirstRows));
    capture::JobProgress progress;
    EXPECT_EQ(listsearch::findRow(rows, "10.0.0.2", -1, 0, &progress), firstMatch);
    EXPECT_LE(progress.done(), fileorder::SearchBlocks::kFirstRows);

    // The blocks: small, growing, then the rest at once.
    fileorder::SearchBlocks blocks(10, 10000000);
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    std::size_t begin = 0;
    std::size_t end = 0;
    while (blocks.next(begin, end))
        seen.emplace_back(begin, end);
    const std::vector<std::pair<std::size_t, std::size_t>> expected { { 10, 1034 }, { 1034, 17418 },
        { 17418, 10000000 } };
    EXPECT_EQ(seen, expected);
}

// Cancelled before or during the pass, every job gives nothing.
TEST_F(FileOrderPassTest, CancelledPassesGiveNothing)
{
    const EventRows rows = capture->rows(orders()[1].second);
    capture::JobProgress cancelled;
    cancelled.cancel();
    EXPECT_EQ(listsearch::findRow(rows, "nowhere", -1, 0, &cancelled), -1);
    EXPECT_TRUE(listsearch::packetsOfRowsContaining(rows, "", &cancelled).empty());
    EXPECT_FALSE(statisticsOfRows(rows, &cancelled));
    std::vector<std::string> cells;
    EXPECT_FALSE(rows.rowsCellTexts(0, rows.rowCount(), cells, &cancelled));

    // Cancelled from a visit: the pass ends without visiting every pair.
    const fileorder::PacketSet set(rows, 0, std::size_t(rows.rowCount()));
    capture::JobProgress progress;
    std::atomic<std::size_t> visited { 0 };
    EXPECT_FALSE(fileorder::visitInFileOrder(rows, set, &progress, [] { return 0; },
        [&](int, std::uint32_t, std::size_t, const decode::PacketRecord *) {
            if (++visited == 100)
                progress.cancel();
        }));
    EXPECT_LT(visited.load(), set.size());
}

} // namespace
