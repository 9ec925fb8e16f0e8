// The texts of a list out of file order, made in one pass through temporary
// buckets, are those of reading the rows one by one in row order: the cells,
// and the report's and the clipboard's texts byte for byte, with buckets
// small enough to make many; no temporary file stays behind on any path.
#include "eventlist_test_support.h"

#include "capture/job_progress.h"
#include "decode/event_row.h"
#include "eventlist/row_text_buckets.h"
#include "files/clipboard_text.h"
#include "files/html_report.h"
#include "support/small_tmpfs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>

using namespace testsupport;

namespace {

constexpr int kPackets = 3000;
constexpr std::size_t kColumns = decode::EventColumnCount;

struct RowTextBucketsTest : SharedCaptureTest<kPackets, 99>
{
    // Sorted-like (shuffled), reversed, filtered and shuffled, a packet shown
    // in two rows, and rows that show no packet of the file.
    static std::vector<std::pair<const char *, std::vector<std::uint32_t>>> orders()
    {
        const std::vector<std::uint32_t> all = capture->fileOrder();
        std::vector<std::uint32_t> shuffled = all;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(8));
        const std::vector<std::uint32_t> reversed(all.rbegin(), all.rend());
        std::vector<std::uint32_t> filtered;
        for (std::uint32_t packet : shuffled) {
            if (packet % 3 == 1)
                filtered.push_back(packet);
        }
        std::vector<std::uint32_t> twice = filtered;
        twice.insert(twice.begin() + 5, filtered[40]);
        twice.push_back(filtered[0]);
        std::vector<std::uint32_t> beyond = filtered;
        beyond.insert(beyond.begin() + 3, kPackets + 7);
        beyond.push_back(kPackets);
        return { { "shuffled", shuffled }, { "reversed", reversed }, { "filtered", filtered }, { "twice", twice },
            { "beyond the file", beyond } };
    }

    static std::size_t filesIn(const std::string &folder)
    {
        return std::size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
    }
};

// The rows read through buckets of a given size, as a list the report and
// the clipboard read.
struct BucketedRows : files::RowSource
{
    BucketedRows(const EventRows &rows, std::size_t bucketRows) : rows(rows), bucketRows(bucketRows) { }
    int columnCount() const override { return rows.columnCount(); }
    int rowCount() const override { return rows.rowCount(); }
    std::string headerText(int column) const override { return rows.headerText(column); }
    void cellText(int row, int column, std::string &out) const override { rows.cellText(row, column, out); }
    int forEachRowBlock(const files::RowBlockTaker &take, const capture::FilePlace &scratch,
        capture::JobProgress *progress) const override
    {
        return rowtext::forEachRowBlockThroughBuckets(rows, take, scratch, progress, bucketRows);
    }
    const EventRows &rows;
    const std::size_t bucketRows;
};

// The same rows read cell by cell in row order: the oracle.
struct RowByRow : files::RowSource
{
    explicit RowByRow(const EventRows &rows) : rows(rows) { }
    int columnCount() const override { return rows.columnCount(); }
    int rowCount() const override { return rows.rowCount(); }
    std::string headerText(int column) const override { return rows.headerText(column); }
    void cellText(int row, int column, std::string &out) const override { rows.cellText(row, column, out); }
    const EventRows &rows;
};

} // namespace

TEST_F(RowTextBucketsTest, BlocksHoldEveryRowsCellsInRowOrder)
{
    const TempDir dir;
    const capture::FilePlace scratch(dir + "/pkttmp.html");
    for (const auto &[name, order] : orders()) {
        const EventRows rows = capture->rows(order);
        for (const std::size_t bucketRows : { std::size_t(1), std::size_t(7), std::size_t(1000), order.size() }) {
            // No more buckets than the most there may be: 1 row each would be too many.
            const std::size_t rowsPerBucket
                = std::max(bucketRows, (order.size() + rowtext::kMostBuckets - 1) / rowtext::kMostBuckets);
            capture::JobProgress progress;
            int next = 0;
            std::string cell;
            const int error = rowtext::forEachRowBlockThroughBuckets(rows,
                [&](int first, int count, const std::vector<std::string_view> &cells) {
                    EXPECT_EQ(first, next);
                    EXPECT_EQ(cells.size(), std::size_t(count) * kColumns);
                    EXPECT_EQ(std::size_t(count), std::min(rowsPerBucket, order.size() - std::size_t(first)));
                    for (int row = first; row < first + count; ++row) {
                        for (std::size_t column = 0; column < kColumns; ++column) {
                            rows.cellText(row, int(column), cell);
                            EXPECT_EQ(cells[std::size_t(row - first) * kColumns + column], cell)
                                << name << " row " << row << " column " << column;
                        }
                    }
                    next = first + count;
                    return 0;
                },
                scratch, &progress, bucketRows);
            EXPECT_EQ(error, 0) << name;
            EXPECT_EQ(next, rows.rowCount()) << name << " in buckets of " << bucketRows;
            EXPECT_EQ(progress.done(), progress.total()) << name;
            EXPECT_EQ(filesIn(dir), 0u) << name;
        }
    }
}

TEST_F(RowTextBucketsTest, ReportAndClipboardTextsAreThoseOfRowByRowReading)
{
    const TempDir dir;
    const capture::FilePlace scratch(dir + "/pkttmp.html");
    for (const auto &[name, order] : orders()) {
        const EventRows rows = capture->rows(order);
        const BucketedRows bucketed(rows, 13);
        const RowByRow oracle(rows);
        const std::string report = files::reportBodyText(bucketed, scratch);
        EXPECT_GT(report.size(), order.size() * 100);
        EXPECT_EQ(report, files::reportBodyText(oracle, scratch)) << name;
        const std::string copied = files::allRowsClipboardText(bucketed, scratch);
        EXPECT_GT(copied.size(), order.size() * 20);
        EXPECT_EQ(copied, files::allRowsClipboardText(oracle, scratch)) << name;
        EXPECT_EQ(filesIn(dir), 0u) << name;
    }
}

// Lists long enough that every core takes a share: of the rows when the
// packet set and the rows of its packets are found (over two million rows),
// and of the texts when they are made. Every packet shows in many rows.
TEST_F(RowTextBucketsTest, LongListsOfFewPacketsComeBackInRowOrderOnEveryCore)
{
    const TempDir dir;
    const capture::FilePlace scratch(dir + "/pkttmp.html");
    std::vector<std::uint32_t> many;
    for (std::uint32_t row = 0; row < 2'200'000; ++row)
        many.push_back(std::uint32_t((std::uint64_t(row) * 7919 + row / 3001) % kPackets));
    many.insert(many.begin() + 1'500'000, kPackets + 1); // a row showing no packet of the file
    const EventRows rows = capture->rows(many);
    std::size_t next = 0;
    std::string number;
    const int error = rowtext::forEachRowBlockThroughBuckets(rows,
        [&](int first, int count, const std::vector<std::string_view> &cells) {
            EXPECT_EQ(std::size_t(first), next);
            for (int row = first; row < first + count; ++row) {
                rows.cellText(row, 0, number);
                const std::string_view *cell = &cells[std::size_t(row - first) * kColumns];
                if (cell[0] != number || (many[std::size_t(row)] < kPackets && cell[kColumns - 1].empty())) {
                    ADD_FAILURE() << "row " << row << " shows " << cell[0] << ", not " << number;
                    return EIO;
                }
            }
            next = std::size_t(first + count);
            return 0;
        },
        scratch, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(next, many.size());

    // Texts made on every core, against the clipboard's lines made one by one.
    const std::vector<std::uint32_t> some(many.begin(), many.begin() + 30'000);
    const EventRows someRows = capture->rows(some);
    std::string expected;
    std::string cell;
    for (int column = 0; column < someRows.columnCount(); ++column)
        expected += someRows.headerText(column) + "\t";
    expected += "\r\n";
    for (int row = 0; row < someRows.rowCount(); ++row) {
        for (int column = 0; column < someRows.columnCount(); ++column) {
            someRows.cellText(row, column, cell);
            expected += cell + "\t";
        }
        expected += "\r\n";
    }
    EXPECT_EQ(files::allRowsClipboardText(BucketedRows(someRows, some.size()), scratch), expected);
    EXPECT_EQ(files::allRowsClipboardText(RowByRow(someRows), scratch), expected);
    EXPECT_EQ(filesIn(dir), 0u);
}

// A packet whose record cannot be read (its offset no longer holds one) has
// empty cells through the buckets too, and its neighbours theirs.
TEST_F(RowTextBucketsTest, ARowWhoseRecordCannotBeReadHasEmptyCells)
{
    const TempDir dir;
    std::vector<std::uint64_t> offsets(capture->offsets->begin(), capture->offsets->end());
    constexpr std::uint32_t kDamaged = 17;
    offsets[kDamaged] = capture->file->sizeInBytes() - 3; // no whole record header there
    std::vector<std::uint32_t> order = capture->fileOrder();
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    const EventRows rows(capture->file, std::make_shared<const EventRows::Offsets>(offsets.begin(), offsets.end()),
        std::make_shared<const EventRows::Order>(order), false);
    std::string cell;
    int damagedRows = 0;
    const int error = rowtext::forEachRowBlockThroughBuckets(rows,
        [&](int first, int count, const std::vector<std::string_view> &cells) {
            for (int row = first; row < first + count; ++row) {
                const bool damaged = order[std::size_t(row)] == kDamaged;
                damagedRows += damaged;
                for (std::size_t column = 0; column < kColumns; ++column) {
                    rows.cellText(row, int(column), cell);
                    const std::string_view made = cells[std::size_t(row - first) * kColumns + column];
                    EXPECT_EQ(made, cell) << "row " << row << " column " << column;
                    EXPECT_EQ(made.empty(), damaged) << "row " << row << " column " << column;
                }
            }
            return 0;
        },
        capture::FilePlace(dir + "/pkttmp.html"), nullptr, 100);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(damagedRows, 1);
    EXPECT_EQ(filesIn(dir), 0u);
}

// Frames of no bytes and frames cut short keep exactly what they have
// through the buckets, and so show the cells reading row by row shows.
TEST_F(RowTextBucketsTest, EmptyAndCutShortFramesComeBackAsRowByRow)
{
    std::vector<TestPacket> packets = mixedPackets(40, 3);
    packets.insert(packets.begin() + 7, TestPacket { Bytes() });
    packets.push_back(TestPacket { Bytes(packets[0].bytes.begin(), packets[0].bytes.begin() + 10) });
    packets.push_back(TestPacket { Bytes(packets[1].bytes.begin(), packets[1].bytes.begin() + 37) });
    const CaptureRows few(packets);
    std::vector<std::uint32_t> order = few.fileOrder();
    std::reverse(order.begin(), order.end());
    const EventRows rows = few.rows(order);
    const TempDir dir;
    std::string cell;
    const int error = rowtext::forEachRowBlockThroughBuckets(rows,
        [&](int first, int count, const std::vector<std::string_view> &cells) {
            for (int row = first; row < first + count; ++row) {
                for (std::size_t column = 0; column < kColumns; ++column) {
                    rows.cellText(row, int(column), cell);
                    EXPECT_EQ(cells[std::size_t(row - first) * kColumns + column], cell)
                        << "row " << row << " column " << column;
                }
            }
            return 0;
        },
        capture::FilePlace(dir + "/pkttmp.html"), nullptr, 5);
    EXPECT_EQ(error, 0);
    rows.cellText(int(order.size()) - 8, 1, cell); // the empty frame's Timestamp
    EXPECT_NE(cell.find("(0)"), std::string::npos) << cell;
    EXPECT_EQ(filesIn(dir), 0u);
}

TEST_F(RowTextBucketsTest, CancelAndFailuresEndThePassAndLeaveNoFile)
{
    const TempDir dir;
    const capture::FilePlace scratch(dir + "/pkttmp.html");
    const EventRows rows = capture->rows(orders()[0].second);
    const auto takeAll = [](int, int, const std::vector<std::string_view> &) { return 0; };

    capture::JobProgress cancelled;
    cancelled.cancel();
    EXPECT_EQ(rowtext::forEachRowBlockThroughBuckets(rows, takeAll, scratch, &cancelled, 100), ECANCELED);

    // A cancel while the blocks are handed on; and a taker's own failure.
    capture::JobProgress progress;
    int blocks = 0;
    EXPECT_EQ(rowtext::forEachRowBlockThroughBuckets(rows,
                  [&](int, int, const std::vector<std::string_view> &) {
                      if (++blocks == 2)
                          progress.cancel();
                      return 0;
                  },
                  scratch, &progress, 100),
        ECANCELED);
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(rowtext::forEachRowBlockThroughBuckets(
                  rows, [](int first, int, const std::vector<std::string_view> &) { return first > 0 ? EIO : 0; },
                  scratch, nullptr, 100),
        EIO);
    EXPECT_EQ(filesIn(dir), 0u);

    EXPECT_EQ(rowtext::forEachRowBlockThroughBuckets(rows, takeAll, dir + "/gone/pkttmp.html", nullptr, 100),
        ENOENT);

    // A disk that fills while the texts are written.
    SmallTmpfs small(dir + "/small", "64k");
    if (!small.mounted())
        GTEST_SKIP() << small.skipReason();
    EXPECT_EQ(rowtext::forEachRowBlockThroughBuckets(rows, takeAll, small.path() + "/pkttmp.html", nullptr, 100),
        ENOSPC);
    EXPECT_EQ(filesIn(small.path()), 0u);
}
