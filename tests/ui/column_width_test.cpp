// Readable numbers: every column of the event list fits its widest cell over
// all rows, not only the rows on screen, and the packet counter shows its
// whole text however large the counts.
#include "eventlist/widest_cells.h"
#include "list_tools_test_support.h"
#include "support/qt_wait.h"
#include "ui/command_ids.h"

#include <QAbstractItemDelegate>
#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// A TCP frame whose Comments cell is as long as a TCP cell gets: every flag,
// the largest numbers.
Bytes longCommentsFrame()
{
    return FrameBuilder()
        .ethernet(mac("00:11:22:33:44:55"), mac("00:aa:bb:cc:dd:ee"), 0x0800)
        .ipv4(6, ip4("192.168.5.1"), ip4("192.168.7.200"), 40, 255)
        .tcp(65535, 65535, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x3F, 65535, 0xFFFF)
        .take();
}

Bytes longSourceFrame()
{
    return FrameBuilder()
        .ethernet(mac("00:11:22:33:44:55"), mac("00:aa:bb:cc:dd:ee"), 0x86DD)
        .ipv6(17, ip6("2001:db8:abcd:ef01:2345:6789:abcd:ef01"), ip6("fe80::1"), 8)
        .udp(4000, 53, 8)
        .take();
}

struct ColumnWidthTest : ListToolsFixture, ::testing::Test
{
    ColumnWidthTest()
    {
        dlg->show();
        QApplication::processEvents();
    }

    // Writes count short UDP packets, with the given packets at the given rows.
    void writeCapture(int count, const std::vector<std::pair<int, TestPacket>> &special = {})
    {
        std::vector<TestPacket> packets;
        packets.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i)
            packets.push_back(TestPacket { listFrame(Frame::Udp, 1 + i % 9) });
        for (const auto &[row, packet] : special)
            packets[std::size_t(row)] = packet;
        writeFile(paths.workingCapturePath, buildSavefile(packets));
    }

    // The width a cell of the row needs, as the list's delegate measures it.
    int cellNeeds(int row, int column) const
    {
        QStyleOptionViewItem option;
        option.initFrom(&list());
        option.font = list().font();
        const QModelIndex index = model().index(row, column);
        return list().itemDelegateForIndex(index)->sizeHint(option, index).width();
    }
    // The cells of column that the column's width cuts (a grid line takes a pixel).
    std::vector<int> cutRows(int column, int firstRow, int endRow) const
    {
        std::vector<int> cut;
        const int room = list().horizontalHeader()->sectionSize(column) - 1;
        for (int row = firstRow; row < endRow; ++row) {
            if (cellNeeds(row, column) > room)
                cut.push_back(row);
        }
        return cut;
    }
};

TEST_F(ColumnWidthTest, AfterARebuildEveryCellOfEveryRowFits)
{
    constexpr int kRows = 20000;
    const int longComments = 17321;
    const int longSource = 19000;
    const int longTimestamp = 19500; // a damaged fraction: ten digits of "microseconds"
    writeCapture(kRows,
        { { longComments, TestPacket { longCommentsFrame() } }, { longSource, TestPacket { longSourceFrame() } },
            { longTimestamp, TestPacket { listFrame(Frame::Udp, 1), 1700000000, 0xFFFFFFFFu } } });
    rebuild();
    ASSERT_EQ(model().rowCount(), kRows);
    // The widest cells of every row come from quiet work after the rebuild.
    dlg->jobs().waitUntilQuietDone();
    ASSERT_GT(cellNeeds(longComments, decode::ColumnComments), cellNeeds(0, decode::ColumnComments));
    ASSERT_GT(cellNeeds(longSource, decode::ColumnSource), cellNeeds(0, decode::ColumnSource));
    ASSERT_GT(cellNeeds(longTimestamp, decode::ColumnTimestamp), cellNeeds(0, decode::ColumnTimestamp));

    // Fitted at the end of the rebuild, again by the command while at the
    // top, and again while at the end of the list.
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 1) {
            list().verticalScrollBar()->setValue(0);
            command(ids::ID_AUTOSIZE);
        } else if (pass == 2) {
            list().scrollToBottom();
            command(ids::ID_AUTOSIZE);
        }
        SCOPED_TRACE(pass);
        for (int column = 0; column < decode::EventColumnCount; ++column)
            EXPECT_EQ(cutRows(column, 0, kRows), std::vector<int> {}) << "column " << column;
    }
    // The widths are the widest cells', not more than a few pixels beyond.
    EXPECT_LE(list().horizontalHeader()->sectionSize(decode::ColumnComments),
        cellNeeds(longComments, decode::ColumnComments) + 4);
    EXPECT_LE(list().horizontalHeader()->sectionSize(decode::ColumnNo), cellNeeds(kRows - 1, 0) + 1 + 4);

    // A header double click fits the column to all rows too.
    list().horizontalHeader()->resizeSection(decode::ColumnComments, 30);
    list().resizeColumnToContents(decode::ColumnComments);
    EXPECT_EQ(cutRows(decode::ColumnComments, longComments, longComments + 1), std::vector<int> {});

    // A clear forgets the rows: the hint row alone is fitted.
    const int longWidth = cellNeeds(longComments, decode::ColumnComments);
    command(ids::ID_CLEAR_FILE);
    ASSERT_TRUE(model().isHintRowShown());
    command(ids::ID_AUTOSIZE);
    EXPECT_LT(list().horizontalHeader()->sectionSize(decode::ColumnComments), longWidth);
    EXPECT_EQ(cutRows(decode::ColumnTimestamp, 0, 1), std::vector<int> {});
}

TEST_F(ColumnWidthTest, RowsAppendedAsDuringACaptureWidenNoAsTheCountGrows)
{
    constexpr int kRows = 100001;
    writeCapture(kRows);
    const auto file = capture::CaptureFile::open(paths.workingCapturePath, nullptr);
    ASSERT_TRUE(file);
    const std::vector<std::uint64_t> offsets = file->recordOffsets();
    ASSERT_EQ(offsets.size(), std::size_t(kRows));

    // As the live rows come: the file first, then batches of records.
    model().beginRows(file);
    list().horizontalHeader()->resizeSection(decode::ColumnNo, 10);
    int listed = 0;
    int lastWidth = 0;
    for (int upTo : { 9, 10, 9999, 10000, 99999, 100000, kRows }) {
        SCOPED_TRACE(upTo);
        model().appendRecords(offsets.data() + listed, std::size_t(upTo - listed));
        listed = upTo;
        EXPECT_EQ(cutRows(decode::ColumnNo, listed - 1, listed), std::vector<int> {});
        EXPECT_EQ(cutRows(decode::ColumnTimestamp, listed - 1, listed), std::vector<int> {});
        const int width = list().horizontalHeader()->sectionSize(decode::ColumnNo);
        EXPECT_GE(width, lastWidth);
        if (upTo == 10000 || upTo == 100000) { // one more digit
            EXPECT_GT(width, lastWidth);
        }
        lastWidth = width;
    }
}

TEST_F(ColumnWidthTest, WidestCellsGoByTheWidthOfTheCharactersNotTheirCount)
{
    // 'i' narrow, 'W' and '-' wide: "FF-FF-..." outweighs the longer dotted address.
    auto advances = std::make_shared<CharAdvances>();
    advances->fill(64);
    (*advances)['-'] = 64 * 10;
    (*advances)['.'] = 16;
    WidestCells widest(advances);
    const Bytes dotted = FrameBuilder()
                             .ethernet(mac("00:11:22:33:44:55"), mac("00:aa:bb:cc:dd:ee"), 0x0800)
                             .ipv4(17, ip4("192.168.100.100"), ip4("10.0.0.1"), 28)
                             .udp(1, 2, 8)
                             .take();
    const Bytes dashed = FrameBuilder()
                             .ethernet(mac("00:11:22:33:44:55"), mac("00:aa:bb:cc:dd:ee"), 0x9999)
                             .zeros(20)
                             .take();
    for (const Bytes *frame : { &dotted, &dashed, &dotted }) {
        decode::PacketRecord record;
        record.seconds = 1700000000;
        record.micros = frame == &dashed ? 4000000 : 5; // a damaged file's fraction
        record.capturedLength = std::uint32_t(frame->size());
        record.bytes = frame->data();
        widest.add(record);
    }
    EXPECT_EQ(widest.packets(), 3u);
    EXPECT_EQ(widest.longestCaptured(), std::uint32_t(std::max(dotted.size(), dashed.size())));
    EXPECT_EQ(widest.widestText(decode::ColumnSource), "00-AA-BB-CC-DD-EE");
    EXPECT_EQ(widest.widestAdvance(decode::ColumnSource), 64u * 12 + 64u * 10 * 5);
    EXPECT_EQ(widest.largestMicros(), 4000000u);
    // No. and Timestamp follow from the figures; their cells are not measured.
    EXPECT_EQ(widest.widestText(decode::ColumnTimestamp), "");
    EXPECT_EQ(widest.widestAdvance(decode::ColumnNo), 0u);
}

// The counter's texts at their largest, at the window's default size and at
// its minimum: the whole text shows, and the box covers no other control.
TEST_F(ColumnWidthTest, PacketCounterShowsTenDigitCountsWhole)
{
    auto *counter = qobject_cast<QLineEdit *>(dlg->control(ids::IDC_PACKET_COUNTER));
    ASSERT_TRUE(counter);
    const QRect own = counter->geometry();
    ASSERT_TRUE(pumpUntil([&] { return dlg->minimumSize().width() > 0; }, 2000));
    const QString tip = QStringLiteral("Received: 1, dropped by the kernel: 2, dropped by the interface: 3");
    for (const QSize &size : { dlg->size(), dlg->minimumSize() }) {
        dlg->resize(size);
        QApplication::processEvents();
        for (const QString &text : { QStringLiteral("0 packets"), QStringLiteral("4294967295 packets"),
                 QStringLiteral("99999 packets (1401279 dropped)"),
                 QStringLiteral("4294967295 packets (4294967295 dropped)"),
                 QStringLiteral("9999999999 packets (8589934590 dropped)") }) {
            SCOPED_TRACE(text.toStdString());
            emit dlg->captureSession().packetCountChanged(text, tip);
            QApplication::processEvents();
            EXPECT_EQ(counter->text(), text);
            EXPECT_EQ(counter->toolTip(), tip);
            const QRect box = counter->geometry();
            if (text == QLatin1String("0 packets")) {
                EXPECT_EQ(box, own);
            }
            // The text's lines, each within the box's text area.
            const QFontMetrics metrics = counter->fontMetrics();
            const QStringList lines = box.height() > own.height()
                ? QString(text).replace(QStringLiteral(" ("), QStringLiteral("\n(")).split(QLatin1Char('\n'))
                : QStringList { text };
            const int textRoom = box.width() - 2 * 2 - 2 * counter->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
            for (const QString &line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line) + 2, textRoom) << line.toStdString();
            EXPECT_LE(int(lines.size()) * metrics.lineSpacing(), box.height() - 2);
            for (QWidget *other : dlg->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (other != counter && other->isVisible()) {
                    EXPECT_FALSE(box.intersects(other->geometry())) << other->metaObject()->className();
                }
            }
        }
    }
}

} // namespace
