// The Timestamp cell's forms over five hand-built packets: seconds since
// the first packet, the row above and a reference packet in the middle, with
// times that go backwards; every way of reading the rows (one cell, a block
// of rows, buckets of a long sorted list, the clipboard text, a search)
// gives the same cells, and sorting orders the times as they are shown.
#include "eventlist_test_support.h"

#include "eventlist/list_text_search.h"
#include "eventlist/row_text_buckets.h"
#include "eventlist/sort_class.h"
#include "files/clipboard_text.h"
#include "files/html_report.h"

#include <gtest/gtest.h>

using namespace testsupport;
using decode::TimeForm;

namespace {

// Times from 11/14/23 22:13:20 UTC; packet 3 comes 123 microseconds before packet 2.
std::vector<TestPacket> fivePackets()
{
    const struct
    {
        std::uint32_t seconds;
        std::uint32_t micros;
    } times[] = { { 1700000000, 100000 }, { 1700000000, 600000 }, { 1700000012, 945678 },
        { 1700000012, 945555 }, { 1700000075, 0 } };
    std::vector<TestPacket> packets;
    for (std::size_t i = 0; i < std::size(times); ++i) {
        FrameBuilder f;
        f.ethernet(mac("00:11:22:33:44:55"), mac("00:aa:bb:cc:dd:ee"), 0x0800)
            .ipv4(17, ip4("10.0.0.1"), ip4("10.0.0.2"), std::uint16_t(28 + i))
            .udp(1, 2, std::uint16_t(8 + i))
            .zeros(i); // 42 bytes and up: each packet's length tells it apart
        TestPacket packet { f.take() };
        packet.seconds = times[i].seconds;
        packet.fraction = times[i].micros;
        packets.push_back(packet);
    }
    return packets;
}

struct TimeDisplayTest : SharedCaptureTest<0>
{
    static void SetUpTestSuite() { capture = new CaptureRows(fivePackets()); }

    static EventRows rows(TimeDisplay time, std::vector<std::uint32_t> order = {})
    {
        if (order.empty())
            order = capture->fileOrder();
        return EventRows(capture->file, capture->offsets,
            std::make_shared<const EventRows::Order>(std::move(order)), false, time);
    }
    // The Timestamp cells top to bottom, one row at a time.
    static std::vector<std::string> timeCells(const EventRows &rows)
    {
        std::vector<std::string> cells(std::size_t(rows.rowCount()));
        for (int row = 0; row < rows.rowCount(); ++row)
            rows.cellText(row, decode::ColumnTimestamp, cells[std::size_t(row)]);
        return cells;
    }
    // The packets top to bottom after a sort of the Timestamp column.
    static std::vector<std::uint32_t> sorted(
        const EventRows &rows, CSortClass::Kind kind, bool ascending = true)
    {
        return CSortClass(rows, decode::ColumnTimestamp, kind).sort(ascending);
    }
};

using Cells = std::vector<std::string>;

} // namespace

TEST_F(TimeDisplayTest, EachFormOverTheFileOrder)
{
    const struct
    {
        const char *what;
        TimeDisplay time;
        Cells cells;
    } cases[] = {
        { "date and time of day", { TimeForm::DateAndTime, 2 },
            { "11/14/23 22:13:20.100000 (42)", "11/14/23 22:13:20.600000 (43)",
                "11/14/23 22:13:32.945678 (44)", "11/14/23 22:13:32.945555 (45)",
                "11/14/23 22:14:35.000000 (46)" } },
        { "since the first packet", { TimeForm::SinceFirst, 2 },
            { "0.000000 (42)", "0.500000 (43)", "12.845678 (44)", "12.845555 (45)",
                "74.900000 (46)" } },
        { "since the row above", { TimeForm::SincePrevious, -1 },
            { "0.000000 (42)", "0.500000 (43)", "12.345678 (44)", "-0.000123 (45)",
                "62.054445 (46)" } },
        { "since the reference packet in the middle", { TimeForm::SinceReference, 2 },
            { "-12.845678 (42)", "-12.345678 (43)", "0.000000 (44)", "-0.000123 (45)",
                "62.054322 (46)" } },
        { "no reference: since the first packet", { TimeForm::SinceReference, -1 },
            { "0.000000 (42)", "0.500000 (43)", "12.845678 (44)", "12.845555 (45)",
                "74.900000 (46)" } },
        { "a reference beyond the file: since the first packet", { TimeForm::SinceReference, 5 },
            { "0.000000 (42)", "0.500000 (43)", "12.845678 (44)", "12.845555 (45)",
                "74.900000 (46)" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(timeCells(rows(c.time)), c.cells);
    }
}

// "Previous shown" is the row above in the list's present order: after a
// filter and a sort, and so across the edges of blocks and buckets.
TEST_F(TimeDisplayTest, SincePreviousFollowsTheShownOrder)
{
    const TimeDisplay previous { TimeForm::SincePrevious, -1 };
    const struct
    {
        const char *what;
        std::vector<std::uint32_t> order;
        Cells cells;
    } cases[] = {
        { "filtered", { 0, 2, 4 }, { "0.000000 (42)", "12.845678 (44)", "62.054322 (46)" } },
        { "filtered and sorted", { 4, 1, 3 },
            { "0.000000 (46)", "-74.400000 (43)", "12.345555 (45)" } },
        { "sorted backwards", { 4, 3, 2, 1, 0 },
            { "0.000000 (46)", "-62.054445 (45)", "0.000123 (44)", "-12.345678 (43)",
                "-0.500000 (42)" } },
    };
    const files::FilePlace scratch { capture->dir + "/pkttmp.html" };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const EventRows shown = rows(previous, c.order);
        EXPECT_EQ(timeCells(shown), c.cells);

        // A block of rows from the first, and one that starts below it.
        std::vector<std::string> block;
        ASSERT_TRUE(shown.rowsCellTexts(0, shown.rowCount(), block, nullptr));
        for (std::size_t row = 0; row < c.cells.size(); ++row)
            EXPECT_EQ(block[row * decode::EventColumnCount + decode::ColumnTimestamp], c.cells[row])
                << row;
        ASSERT_TRUE(shown.rowsCellTexts(1, shown.rowCount() - 1, block, nullptr));
        for (std::size_t row = 1; row < c.cells.size(); ++row)
            EXPECT_EQ(
                block[(row - 1) * decode::EventColumnCount + decode::ColumnTimestamp], c.cells[row])
                << row;

        // Buckets of one and two rows: the row above is in the bucket before.
        for (std::size_t bucketRows : { 1, 2 }) {
            Cells through;
            EXPECT_EQ(rowtext::forEachRowBlockThroughBuckets(
                          shown,
                          [&](int, int count, const std::vector<std::string_view> &cells) {
                              for (int row = 0; row < count; ++row)
                                  through.emplace_back(
                                      cells[std::size_t(row) * decode::EventColumnCount
                                          + decode::ColumnTimestamp]);
                              return 0;
                          },
                          scratch, nullptr, bucketRows),
                0);
            EXPECT_EQ(through, c.cells) << bucketRows << " rows a bucket";
        }

        // A search finds the text the row shows, and the row it shows it in.
        const std::string needle = c.cells[2].substr(0, c.cells[2].find(' '));
        EXPECT_EQ(listsearch::findRow(shown, needle, decode::ColumnTimestamp, 0), 2);
        EXPECT_EQ(listsearch::findRow(shown, needle, -1, 0), 2);
    }
}

TEST_F(TimeDisplayTest, CopiedRowsShowTheShownForm)
{
    const files::FilePlace scratch { capture->dir + "/pkttmp.html" };
    const std::string text
        = files::allRowsClipboardText(rows({ TimeForm::SinceReference, 2 }, { 4, 0 }), scratch);
    EXPECT_EQ(text,
        "No.\tTimestamp (bytes in packet)\tSource IPv4/IPv6 (or mac)\tDest IPv4/IPv6 (or "
        "mac)\tProtocol\tComments\t\r\n"
        "5\t62.054322 (46)\t10.0.0.1\t10.0.0.2\tUDP\tlen: 32, ttl: 64, src: 1, dest: 2, udp len: "
        "12, chksum: 0x0000\t\r\n"
        "1\t-12.845678 (42)\t10.0.0.1\t10.0.0.2\tUDP\tlen: 28, ttl: 64, src: 1, dest: 2, udp len: "
        "8, chksum: 0x0000\t\r\n");
    const std::string report
        = files::reportBodyText(rows({ TimeForm::SinceReference, 2 }, { 4, 0 }), scratch);
    EXPECT_LT(report.find("\t\t62.054322 (46)</span></td>"),
        report.find("\t\t-12.845678 (42)</span></td>"));
    EXPECT_EQ(report.find("11/14/23"), std::string::npos);
    EXPECT_EQ(files::selectedRowClipboardText(rows({ TimeForm::SincePrevious, -1 }, { 4, 0 }), 1)
                  .substr(0, 18),
        "1\t-74.900000 (42)\t");
}

// By value, seconds sort as numbers, negative ones first; by text, as the
// cells are spelt; since the row above, by the times shown when the sort starts.
TEST_F(TimeDisplayTest, SortsTheTimesShown)
{
    using Kind = CSortClass::Kind;
    using Order = std::vector<std::uint32_t>;
    const TimeDisplay reference { TimeForm::SinceReference, 2 };
    const TimeDisplay previous { TimeForm::SincePrevious, -1 };
    EXPECT_EQ(sorted(rows(reference), Kind::Value), (Order { 0, 1, 3, 2, 4 }));
    EXPECT_EQ(sorted(rows(reference), Kind::Value, false), (Order { 4, 2, 3, 1, 0 }));
    EXPECT_EQ(sorted(rows(reference), Kind::Text), (Order { 3, 1, 0, 2, 4 }));
    EXPECT_EQ(sorted(rows({ TimeForm::SinceFirst, -1 }), Kind::Value), (Order { 0, 1, 3, 2, 4 }));
    EXPECT_EQ(sorted(rows(previous), Kind::Value), (Order { 3, 0, 1, 2, 4 }));
    EXPECT_EQ(sorted(rows(previous, { 4, 1, 3 }), Kind::Value), (Order { 1, 4, 3 }));
    EXPECT_EQ(sorted(rows(previous, { 4, 1, 3 }), Kind::Text), (Order { 1, 4, 3 }));
}
