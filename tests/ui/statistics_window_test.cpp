// The capture statistics window: opened from the context menu, both charts
// filled, following the list through filters, refreshes and clears.
#include "capture/capture_messages.h"
#include "list_tools_test_support.h"
#include "support/qt_wait.h"
#include "ui/capture_statistics_window.h"
#include "ui/command_ids.h"
#include "ui/job_runner.h"
#include "ui/post_capture_filtering.h"

#include <QApplication>
#include <QClipboard>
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
    void postFilter(const QString &text)
    {
        runner = [text](QDialog &dialog) {
            auto *filtering = qobject_cast<CPostCaptureFiltering *>(&dialog);
            if (!filtering)
                return int(QDialog::Rejected);
            filtering->filterEdit()->setText(text);
            filtering->okButton()->click();
            return filtering->result();
        };
        command(ids::ID_POST_FILTER);
    }
};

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
    EXPECT_EQ(window->table()->item(0, 0)->text(), QStringLiteral("Packets"));
    EXPECT_EQ(window->table()->item(0, 1)->text(), QStringLiteral("5"));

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
