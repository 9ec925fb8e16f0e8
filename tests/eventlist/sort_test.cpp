// The sort of the event list by one column, against a plain stable sort of
// the folded cells in file order, from every starting order.
#include "eventlist_test_support.h"

#include "capture/job_progress.h"
#include "eventlist/list_text_search.h"
#include "eventlist/sort_class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace testsupport;

namespace {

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
    // Every byte value, at every place in an eight- or sixteen-byte block, in blocks with
    // and without a byte above 0x7F.
    for (const int highFrom : { 128, 256 }) {
        std::string all;
        std::string expected;
        for (int shift = 0; shift < 16; ++shift) {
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
    // Folding from a place (a sort key's text after its binary part): the
    // bytes before it stay as they are, at every length and place.
    for (const bool latin : { false, true }) {
        for (std::size_t size = 0; size <= 40; ++size) {
            for (std::size_t from = 0; from <= size + 1; ++from) {
                std::string text;
                for (std::size_t i = 0; i < size; ++i)
                    text.push_back(latin && i % 3 == 0 ? char(0xC4) : char('A' + i % 26));
                std::string expected = text;
                for (std::size_t i = from; i < size; ++i)
                    expected[i] = char(expected[i] + 0x20);
                listsearch::foldCase(text, from);
                EXPECT_EQ(text, expected) << "size " << size << ", from " << from << (latin ? ", Latin-1" : "");
            }
        }
    }
}

// Keys of different lengths, long shared beginnings and repeats, against a
// plain stable sort of the rows in file order: equal cells stand in file
// order whatever the order before. The large list also takes the paths for many rows: a
// bucket split over the cores, the entries spread by every core, and runs
// of thousands of equal cells. TCP and ARP frames whose Comments differ only
// late (the checksum, the target address) take the rounds past the first.
// The rows start in file order, shuffled, and filtered to a few.
TEST(Sort, ChunkedComparisonMatchesAPlainStableSort)
{
    struct Case
    {
        int packets;
        std::vector<int> columns;
    };
    for (const Case &sortCase : { Case { 300, { 0, 1, 2, 3, 4, 5 } }, Case { 100000, { 1, 2, 5 } } }) {
        const CaptureRows capture(mixedPackets(sortCase.packets));
        ASSERT_EQ(capture.packetCount(), std::size_t(sortCase.packets));
        std::vector<std::uint32_t> shuffled = capture.fileOrder();
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
        std::vector<std::uint32_t> few;
        for (std::size_t i = 0; i < shuffled.size(); i += 7)
            few.push_back(shuffled[i]);
        for (const auto &start : { capture.fileOrder(), shuffled, few }) {
            const EventRows rows = capture.rows(start);
            for (int column : sortCase.columns) {
                const CSortClass sorter(rows, column);
                for (bool ascending : { true, false }) {
                    std::vector<std::uint32_t> expected = start;
                    std::sort(expected.begin(), expected.end());
                    std::vector<std::string> keys(capture.packetCount());
                    for (std::size_t row = 0; row < start.size(); ++row) {
                        std::string &cell = keys[start[row]];
                        rows.cellText(int(row), column, cell);
                        listsearch::foldCase(cell);
                    }
                    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
                        return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
                    });
                    EXPECT_EQ(sorter.sort(ascending), expected) << sortCase.packets << " packets, "
                                                                << start.size() << " rows, column " << column
                                                                << " ascending " << ascending;
                }
            }
        }
    }
}

TEST(Sort, ACancelledSortGivesNoOrder)
{
    const CaptureRows capture(mixedPackets(2000));
    capture::JobProgress progress;
    progress.cancel();
    EXPECT_TRUE(CSortClass(capture.rows(capture.fileOrder()), 5).sort(true, &progress).empty());
}

} // namespace
