// The capture statistics window: opened from the context menu, both charts
// filled, following the list through filters, refreshes and clears.
#include "capture/capture_messages.h"
#include "list_tools_test_support.h"
#include "own_window_test_support.h"
#include "support/qt_wait.h"
#include "capture/settings_store.h"
#include "ui/capture_statistics_window.h"
#include "ui/chart_scales.h"
#include "ui/command_ids.h"
#include "ui/job_runner.h"
#include "ui/post_capture_filtering.h"
#include "ui/window_layout.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QRegularExpression>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QValueAxis>
#include <QKeyEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLineSeries>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

using namespace testsupport;

namespace {

struct StatisticsWindowTest : ListToolsFixture, ::testing::Test
{
    CaptureStatisticsWindow *open()
    {
        dlg->onCommand(ids::ID_SHOW_STATISTICS);
        CaptureStatisticsWindow *window = dlg->statisticsWindow();
        if (window) {
            EXPECT_TRUE(settled(window));
        }
        return window;
    }
    static bool settled(CaptureStatisticsWindow *window)
    {
        return pumpUntil([window] { return !window->isUpdating() && window->statistics(); }, 10000);
    }
    std::uint64_t packetsShown(CaptureStatisticsWindow *window)
    {
        return settled(window) ? window->statistics()->total.packets : ~0ull;
    }
    // Sixteen Protocol words, word n in 17 - n packets from its own source,
    // then a frame cut inside its IPv4 header (no addresses); 15 ms apart from
    // 15 ms before a second, so the last second holds 25 ms of traffic.
    // Every frame was cut by a snapshot length: 1514 bytes on the wire.
    void loadManyWordsCutShort()
    {
        const Bytes a = mac("00:11:22:33:44:55"), b = mac("66:77:88:99:aa:bb");
        std::vector<TestPacket> packets;
        std::uint32_t micros = 985000;
        const auto add = [&](Bytes bytes) {
            packets.push_back({ std::move(bytes), 1797136733 + micros / 1000000, micros % 1000000, 1514 });
            micros += 15000;
        };
        for (int word = 1; word <= 16; ++word) {
            for (int i = 0; i < 17 - word; ++i)
                add(FrameBuilder().ethernet(b, a, 0x0800).ipv4(std::uint8_t(word), ip4("10.0.0." + std::to_string(word)), ip4("10.0.1.1")).zeros(20).take());
        }
        add(FrameBuilder().ethernet(b, a, 0x0800).u8(0x45).zeros(4).take());
        writeFile(paths.workingCapturePath, buildSavefile(packets));
        rebuild();
    }
};

// The texts a chart shows: titles, legend, axis labels.
QStringList chartTexts(QChart *chart)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList texts;
    for (QGraphicsItem *item : chart->scene()->items()) {
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible())
            texts << text->toPlainText();
    }
    return texts;
}

bool cutShort(const QString &text)
{
    return text.contains(QChar(0x2026)) || text.contains(QStringLiteral("..."));
}

} // namespace

TEST_F(StatisticsWindowTest, OpensWithBothChartsFilledAndFollowsTheList)
{
    load({ Frame::Udp, Frame::Tcp, Frame::Arp, Frame::Marked, Frame::Udp });
    CaptureStatisticsWindow *window = open();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Capture Statistics"));
    ASSERT_TRUE(window->statistics());
    EXPECT_EQ(window->statistics()->total.packets, 5u);

    // Bars per protocol, the largest on top, as shares of packets and of bytes.
    const auto bars = window->protocolChart()->series();
    ASSERT_EQ(bars.size(), 1);
    auto *barSeries = qobject_cast<QHorizontalBarSeries *>(bars.front());
    ASSERT_TRUE(barSeries);
    ASSERT_EQ(barSeries->count(), 2);
    const QBarSet *packetShares = barSeries->barSets().front();
    ASSERT_EQ(packetShares->count(), 3); // UDP, TCP, ARP
    EXPECT_DOUBLE_EQ(packetShares->at(2), 60.0);
    EXPECT_DOUBLE_EQ(packetShares->at(0), 20.0);

    // Packets and bytes per second over time.
    const auto lines = window->timeChart()->series();
    ASSERT_EQ(lines.size(), 2);
    for (QAbstractSeries *series : lines) {
        auto *line = qobject_cast<QLineSeries *>(series);
        ASSERT_TRUE(line);
        ASSERT_EQ(line->count(), 1); // every frame in the same second
        EXPECT_GT(line->at(0).y(), 0.0);
    }
    EXPECT_EQ(window->summaryTable()->item(0, 0)->text(), QStringLiteral("Packets"));
    EXPECT_EQ(window->summaryTable()->item(0, 1)->text(), QStringLiteral("5"));

    // The filter leaves the UDP rows (the marked one is UDP too).
    postFilter(QStringLiteral("udp"));
    EXPECT_EQ(packetsShown(window), 3u);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Capture Statistics (filtered)"));

    command(ids::ID_REFRESH);
    EXPECT_EQ(packetsShown(window), 5u);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Capture Statistics"));

    load({ Frame::Arp, Frame::Arp }); // a new capture, as Load and Stop bring one
    EXPECT_EQ(packetsShown(window), 2u);

    command(ids::ID_CLEAR_FILE);
    EXPECT_EQ(packetsShown(window), 0u);
    EXPECT_TRUE(window->statistics()->protocols.empty());

    // One window: asking again brings the same one forward.
    dlg->onCommand(ids::ID_SHOW_STATISTICS);
    EXPECT_EQ(dlg->statisticsWindow(), window);
}

TEST_F(StatisticsWindowTest, RefusedWhileCapturing)
{
    load({ Frame::Udp });
    dlg->holdCaptureMarkerForTests(true);
    dlg->onCommand(ids::ID_SHOW_STATISTICS);
    EXPECT_EQ(dlg->statisticsWindow(), nullptr);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(prompter->messages[0].text.toStdString(), capture::messages::kRefuseReadWhileCapturing);
}

TEST_F(StatisticsWindowTest, SavesBothChartsAsOnePictureAndCopiesTheTable)
{
    load({ Frame::Udp, Frame::Tcp });
    CaptureStatisticsWindow *window = open();
    ASSERT_TRUE(window && window->statistics());

    const QString path = QString::fromStdString(dir + "/statistics.png");
    prompter->paths.push_back(path);
    window->savePicture();
    EXPECT_TRUE(prompter->messages.empty());
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    // One chart above the other.
    EXPECT_GE(picture.height(), 2 * 260);
    EXPECT_GE(picture.width(), 480);

    // A folder that isn't there: the failure is shown, nothing is written.
    const QString nowhere = QString::fromStdString(dir + "/missing/statistics.png");
    prompter->paths.push_back(nowhere);
    window->savePicture();
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_TRUE(prompter->messages[0].text.contains(nowhere));
    EXPECT_EQ(prompter->messages[0].icon, PromptIcon::Error);

    window->copyTable();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), files::statisticsText(*window->statistics()));
}

// Cancel of the first count closes the window (it has nothing to show); the
// menu item then opens a new one that counts again.
TEST_F(StatisticsWindowTest, CancellingACountLeavesNoEmptyWindow)
{
    load({ Frame::Udp, Frame::Tcp, Frame::Arp });
    dlg->onCommand(ids::ID_SHOW_STATISTICS);
    QPointer<CaptureStatisticsWindow> first = dlg->statisticsWindow();
    ASSERT_TRUE(first);
    // Before the runner hears the work has returned: the job ends as cancelled.
    dlg->jobs().cancel();
    dlg->jobs().waitUntilIdle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(dlg->statisticsWindow(), nullptr);

    CaptureStatisticsWindow *window = open();
    ASSERT_TRUE(window && window->statistics());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->statistics()->total.packets, 3u);
}

TEST_F(StatisticsWindowTest, ACountAskedForWhileAnotherJobRunsFollowsIt)
{
    load({ Frame::Udp, Frame::Tcp, Frame::Arp });
    CaptureStatisticsWindow *window = open();
    ASSERT_TRUE(window && window->statistics());

    std::atomic<bool> release { false };
    Job other;
    other.label = QStringLiteral("Another operation");
    other.work = [&release](capture::JobProgress &progress) {
        while (!release && !progress.cancelled()) // a failed test still ends
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    other.finished = [] {};
    ASSERT_TRUE(dlg->jobs().start(std::move(other)));
    model().setRowOrder({ 2 }); // what a filter leaves
    // The runner is taken: the window waits and shows the old figures meanwhile.
    EXPECT_FALSE(pumpUntil([window] { return !window->isUpdating(); }, 300));
    EXPECT_EQ(window->statistics()->total.packets, 3u);

    release = true;
    EXPECT_EQ(packetsShown(window), 1u);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Capture Statistics (filtered)"));
}

TEST_F(StatisticsWindowTest, EveryLabelReadableWithManyProtocolsAndACutCapture)
{
    loadManyWordsCutShort();
    CaptureStatisticsWindow *window = open();
    ASSERT_TRUE(window && window->statistics());
    const files::CaptureStatistics &stats = *window->statistics();
    ASSERT_EQ(stats.protocols.size(), 17u); // sixteen words and the empty one
    // The smallest the window can be: every label still has its line.
    window->resize(window->minimumSizeHint());
    QCoreApplication::processEvents();

    // The busiest words on top, the rest as one bar; bars for the bytes on the wire too.
    auto *bars = qobject_cast<QHorizontalBarSeries *>(window->protocolChart()->series().front());
    ASSERT_TRUE(bars);
    ASSERT_EQ(bars->count(), 3);
    EXPECT_EQ(bars->barSets().back()->label(), QStringLiteral("Bytes on the wire"));
    auto *names = qobject_cast<QBarCategoryAxis *>(window->protocolChart()->axes(Qt::Vertical).front());
    ASSERT_TRUE(names);
    const QStringList categories = names->categories();
    const QStringList barTexts = chartTexts(window->protocolChart());
    // (Labels are shown as rich text, where runs of spaces are one.)
    QStringList shown;
    for (const QString &text : barTexts)
        shown << text.simplified();
    for (const QString &category : categories)
        EXPECT_TRUE(shown.contains(category.simplified())) << category.toStdString() << " not shown in full";
    ASSERT_EQ(categories.size(), CaptureStatisticsWindow::kMostBars);
    EXPECT_EQ(categories.back(), QStringLiteral("ICMP  16 (11.7%)"));
    // Words 8 to 16 (9 + 8 + ... + 1 packets) and the empty one.
    EXPECT_EQ(categories.front(), QStringLiteral("Other  46 (33.6%)"));

    // Rates in plain units, time labels each once.
    const QStringList timeTexts = chartTexts(window->timeChart());
    QStringList times;
    for (const QString &text : timeTexts) {
        EXPECT_FALSE(cutShort(text)) << text.toStdString();
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\de[+-]\\d")))) << text.toStdString();
        if (QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(text).hasMatch())
            times << text;
    }
    EXPECT_GE(times.size(), 2);
    EXPECT_EQ(QSet<QString>(times.begin(), times.end()).size(), times.size()) << times.join(' ').toStdString();

    // The first and last seconds hold 15 and 25 ms of traffic: their rates are
    // over those times, not the whole second (which would show the traffic
    // falling to almost nothing).
    const auto lines = window->timeChart()->series();
    ASSERT_EQ(lines.size(), 3); // packets, bytes and bytes on the wire per second
    auto *packetRate = qobject_cast<QLineSeries *>(lines.front());
    ASSERT_TRUE(packetRate);
    ASSERT_EQ(packetRate->count(), 4);
    auto *packetAxis = qobject_cast<QValueAxis *>(packetRate->attachedAxes().back());
    ASSERT_TRUE(packetAxis);
    EXPECT_NEAR(packetRate->at(0).y(), 1 / 0.015, 1e-6); // 0.985 s
    EXPECT_NEAR(packetRate->at(1).y(), 67.0, 1e-9); // 1.000 .. 1.990 s in a whole second
    EXPECT_NEAR(packetRate->at(3).y(), 80.0, 1e-6); // 3.010 and 3.025 s: two frames over 25 ms
    EXPECT_GE(packetAxis->max(), 80.0);
}

TEST_F(StatisticsWindowTest, TheTableIsAReport)
{
    loadManyWordsCutShort();
    CaptureStatisticsWindow *window = open();
    ASSERT_TRUE(window && window->statistics());
    const files::CaptureStatistics &stats = *window->statistics();

    // Label and value; the bytes on the wire beside the captured ones.
    QTableWidget *summary = window->summaryTable();
    ASSERT_EQ(summary->columnCount(), 2);
    std::map<QString, QString> values;
    for (int r = 0; r < summary->rowCount(); ++r)
        values[summary->item(r, 0)->text()] = summary->item(r, 1)->text();
    EXPECT_EQ(values[QStringLiteral("Packets")], QStringLiteral("137"));
    EXPECT_EQ(values[QStringLiteral("Bytes")], QString::number(stats.total.bytes));
    EXPECT_EQ(values[QStringLiteral("Bytes on the wire")], QStringLiteral("207418")); // 137 * 1514
    EXPECT_NE(values[QStringLiteral("Bytes on the wire/s")], QString());

    // The busiest addresses, each list its own; the frame without one shows "(none)".
    for (QTableWidget *addresses : { window->sourcesTable(), window->destinationsTable() })
        ASSERT_EQ(addresses->columnCount(), 2);
    EXPECT_EQ(window->sourcesTable()->horizontalHeaderItem(0)->text(), QStringLiteral("Top sources"));
    EXPECT_EQ(window->sourcesTable()->item(0, 0)->text(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(window->sourcesTable()->item(0, 1)->text(), QStringLiteral("16"));
    EXPECT_EQ(window->destinationsTable()->item(0, 0)->text(), QStringLiteral("10.0.1.1"));
    ASSERT_EQ(window->destinationsTable()->rowCount(), 2);
    EXPECT_EQ(window->destinationsTable()->item(1, 0)->text(), QStringLiteral("(none)"));
    EXPECT_EQ(window->destinationsTable()->item(1, 1)->text(), QStringLiteral("1"));

    // Every protocol with packets, bytes and bytes on the wire, each with its share.
    QTableWidget *protocols = window->protocolTable();
    ASSERT_EQ(protocols->rowCount(), 17);
    const QStringList header { "Protocol", "Packets", "Packets %", "Bytes", "Bytes %", "Bytes on the wire", "Bytes on the wire %" };
    ASSERT_EQ(protocols->columnCount(), header.size());
    for (int c = 0; c < header.size(); ++c)
        EXPECT_EQ(protocols->horizontalHeaderItem(c)->text(), header[c]);
    const QStringList icmp { "ICMP", "16", "11.7%", QString::number(stats.protocols[0].total.bytes),
                            QString::fromStdString(files::percentText(stats.protocols[0].total.bytes, stats.total.bytes)),
                            "24224", "11.7%" };
    for (int c = 0; c < icmp.size(); ++c)
        EXPECT_EQ(protocols->item(0, c)->text(), icmp[c]) << c;
    bool noName = false;
    for (int r = 0; r < protocols->rowCount(); ++r)
        noName = noName || protocols->item(r, 0)->text() == QStringLiteral("(no name)");
    EXPECT_TRUE(noName);
    // No column left empty in any list.
    for (QTableWidget *table : { summary, window->sourcesTable(), window->destinationsTable(), protocols }) {
        for (int c = 0; c < table->columnCount(); ++c) {
            bool filled = false;
            for (int r = 0; r < table->rowCount(); ++r)
                filled = filled || (table->item(r, c) && !table->item(r, c)->text().isEmpty());
            EXPECT_TRUE(filled) << "column " << c;
        }
    }
}

TEST_F(StatisticsWindowTest, EscapeClosesAndTheWindowKeepsItsPlace)
{
    load({ Frame::Udp, Frame::Tcp });
    testsupport::expectEscapeClosesAndThePlaceIsKept<CaptureStatisticsWindow>([this] { return open(); },
        [](auto *window) { return window->protocolTable(); },
        [this] { return dlg->statisticsWindow() == nullptr; }, CaptureStatisticsWindow::kLayoutSection);
}

TEST(ChartScales, ValueAxesInPlainUnitsOnRoundSteps)
{
    const struct
    {
        double top;
        double divisor, axisTop;
        int ticks;
        const char *format;
    } cases[] = {
        { 0, 1, 1, 2, "%.0f B/s" }, // nothing at all: a plain axis still
        { 0.5, 1, 0.5, 6, "%.1f B/s" },
        { 80, 1, 80, 5, "%.0f B/s" },
        { 999.9, 1, 1000, 6, "%.0f B/s" },
        { 1000, 1000, 1, 6, "%.1f kB/s" },
        { 3e6, 1e6, 3, 4, "%.0f MB/s" }, // seen as "3e+06" before
        { 37.9e6, 1e6, 40, 5, "%.0f MB/s" },
        { 1.25e9, 1e9, 1.5, 4, "%.1f GB/s" },
        { 5e13, 1e9, 50000, 6, "%.0f GB/s" }, // beyond the last unit: larger numbers, still plain
    };
    for (const auto &c : cases) {
        const chartscale::ValueScale scale = chartscale::valueScale(c.top, chartscale::kByteRateUnits);
        EXPECT_DOUBLE_EQ(scale.divisor, c.divisor) << c.top;
        EXPECT_NEAR(scale.top, c.axisTop, 1e-9) << c.top;
        EXPECT_EQ(scale.ticks, c.ticks) << c.top;
        EXPECT_EQ(scale.labelFormat, c.format) << c.top;
        EXPECT_GE(scale.top * scale.divisor, c.top);
        // Every label differs from the next and is plain.
        std::set<std::string> labels;
        for (int i = 0; i < scale.ticks; ++i) {
            char label[64];
            std::snprintf(label, sizeof label, scale.labelFormat.c_str(), scale.top * i / (scale.ticks - 1));
            EXPECT_EQ(std::string(label).find('e'), std::string::npos) << label;
            labels.insert(label);
        }
        EXPECT_EQ(labels.size(), std::size_t(scale.ticks)) << c.top;
    }
    EXPECT_EQ(chartscale::valueScale(2500, chartscale::kCountUnits).labelFormat, "%.1f k");
}

TEST(ChartScales, TimeLabelsFallOnBucketBoundaries)
{
    const struct
    {
        std::size_t buckets, most, steps, spanned;
    } cases[] = {
        { 0, 5, 1, 1 }, { 1, 5, 1, 1 }, { 2, 5, 2, 2 }, { 3, 5, 3, 3 }, { 4, 5, 4, 4 },
        { 7, 5, 4, 8 }, // one bucket more than shown, rather than labels between seconds
        { 11, 5, 4, 12 }, { 1000, 5, 5, 1000 }, { 1000, 4, 4, 1000 }, { 997, 4, 3, 999 },
    };
    for (const auto &c : cases) {
        const chartscale::TimeSteps steps = chartscale::timeSteps(c.buckets, c.most);
        EXPECT_EQ(steps.steps, c.steps) << c.buckets;
        EXPECT_EQ(steps.buckets, c.spanned) << c.buckets;
        EXPECT_EQ(steps.buckets % steps.steps, 0u);
        EXPECT_GE(steps.buckets, std::max<std::size_t>(c.buckets, 1));
    }
}
