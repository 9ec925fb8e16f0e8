// A capture through the real main dialog: Start, frames on the wire, Stop,
// and the event list two seconds later.
#include "capture/capture_file.h"
#include "capture/capture_limits_store.h"
#include "capture/settings_store.h"
#include "support/frames_in_file.h"
#include "capture/disk_guard.h"
#include "capture/interface_discovery.h"
#include "known_frames.h"
#include "support/small_tmpfs.h"
#include "support/pcap_builder.h"
#include "support/qt_wait.h"
#include "ui/capture_limits_dialog.h"
#include "ui/command_ids.h"
#include "ui/dialog_runner.h"
#include "ui/expression_dialog.h"
#include "ui/mru_combo_box.h"
#include "eventlist/event_list_model.h"
#include "ui/job_runner.h"
#include "ui/live_rows.h"
#include "ui/main_menu_bar.h"
#include "ui/sort_list_ctrl.h"
#include "ui/tidewell_dlg.h"
#include "ui/ui_test_support.h"
#include "veth_test.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QGroupBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QCheckBox>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/mount.h>

using namespace testsupport;

namespace {

class DialogCapture : public livetest::VethTest
{
protected:
    void SetUp() override
    {
        VethTest::SetUp();
        if (!ready())
            return;
        ASSERT_NO_FATAL_FAILURE(openDialog(fixture.paths));
    }

    void openDialog(const files::WorkingPaths &paths)
    {
        dialog.reset();
        livetest::NamespaceScope scope(veth->captureNamespace);
        ASSERT_TRUE(scope.entered());
        dialog = std::make_unique<CTidewellDlg>(paths, capture::discoverInterfaces().table);
        auto *combo = qobject_cast<QComboBox *>(dialog->control(ids::IDC_INTERFACE));
        const int line
            = combo->findText(QString::fromStdString(veth->captureInterface), Qt::MatchStartsWith);
        ASSERT_GE(line, 0) << "the veth end is not listed";
        combo->setCurrentIndex(line);
    }

    void startThroughTheDialog()
    {
        {
            // The capture thread starts inside the capture namespace and stays there.
            livetest::NamespaceScope scope(veth->captureNamespace);
            dialog->onCommand(ids::IDC_START_STOP);
        }
        ASSERT_TRUE(pumpUntil(
            [&] { return dialog->isCapturing() && dialog->eventModel()->rowCount() == 0; }, 5000))
            << fixture.prompter->lastMessage().toStdString();
    }

    // The working file on a file system of its own (a tmpfs of this size and
    // options), and a capture started into it through the dialog.
    void startOnSmallDisk(const std::string &size, files::WorkingPaths *paths)
    {
        disk = std::make_unique<testsupport::SmallTmpfs>(fixture.dir + "/small", size);
        ASSERT_TRUE(disk->mounted()) << disk->skipReason();
        *paths = fixture.paths;
        paths->workingCapturePath = disk->path() + "/pcapture.cap";
        ASSERT_NO_FATAL_FAILURE(openDialog(*paths));
        ASSERT_NO_FATAL_FAILURE(startThroughTheDialog());
    }

    QString counterText() const
    {
        return qobject_cast<QLineEdit *>(dialog->control(ids::IDC_PACKET_COUNTER))->text();
    }

    // Start, inject, Stop, and wait for the rebuild two seconds after Stop.
    void captureThroughTheDialog(const std::vector<Bytes> &frames)
    {
        // The thread empties the list (the hint row goes) once the marker is set.
        ASSERT_NO_FATAL_FAILURE(startThroughTheDialog());
        auto *start = qobject_cast<QPushButton *>(dialog->control(ids::IDC_START_STOP));
        EXPECT_EQ(start->text(), "Stop Capture");
        EXPECT_FALSE(dialog->control(ids::IDOK_CLOSE)->isEnabled());
        EXPECT_FALSE(dialog->control(ids::IDC_SAVE_AS)->isEnabled());

        // Commands that read the working file refuse meanwhile.
        dialog->onCommand(ids::ID_REFRESH);
        EXPECT_EQ(fixture.prompter->lastMessage(),
            "Sorry, cannot change display while capturing packets.");

        livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
        ASSERT_TRUE(injector.ok());
        for (const Bytes &frame : frames)
            ASSERT_TRUE(injector.send(frame));

        dialog->onCommand(ids::IDC_START_STOP);
        EXPECT_EQ(start->text(), "Start Capture");
        EXPECT_FALSE(start->isEnabled());
        QElapsedTimer sinceStop;
        sinceStop.start();
        ASSERT_TRUE(pumpUntil([&] { return !dialog->captureSession().isActive(); }, 1500));
        EXPECT_TRUE(start->isEnabled());
        EXPECT_TRUE(dialog->control(ids::IDOK_CLOSE)->isEnabled());
        ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() > 0; }, 4000));
        EXPECT_GE(sinceStop.elapsed(), 1900) << "the list is rebuilt two seconds after Stop";
    }

    QStringList protocols() const
    {
        QStringList out;
        for (int row = 0; row < dialog->eventModel()->rowCount(); ++row)
            out << dialog->eventModel()->cellString(row, 4);
        return out;
    }

    DialogFixture fixture;
    std::unique_ptr<CTidewellDlg> dialog;
    std::unique_ptr<testsupport::SmallTmpfs> disk; // last: unmounted before the dialog goes
};

} // namespace

TEST_F(DialogCapture, StartStopShowsOneRowPerFrame)
{
    captureThroughTheDialog(livetest::KnownFrames().all());
    EXPECT_EQ(protocols().join(',').toStdString(), "ARP,TCP,TCP,UDP,ICMP,UDP");
    EXPECT_EQ(dialog->eventModel()->cellString(0, 2), "10.99.1.2");
    EXPECT_EQ(dialog->eventModel()->cellString(5, 2), "fd00::2");
    EXPECT_EQ(
        qobject_cast<QLineEdit *>(dialog->control(ids::IDC_PACKET_COUNTER))->text(), "6 packets");
}

TEST_F(DialogCapture, PortFilterFromTheControls)
{
    qobject_cast<QAbstractButton *>(dialog->control(ids::IDC_FILTER_BY_PORT))->click();
    qobject_cast<QLineEdit *>(dialog->control(ids::IDC_PORT))->setText("80");
    captureThroughTheDialog(livetest::KnownFrames().all());
    ASSERT_EQ(dialog->eventModel()->rowCount(), 1);
    EXPECT_TRUE(dialog->eventModel()->cellString(0, 5).contains("dest: 80,"));
}

TEST_F(DialogCapture, OnlyArpFromTheControls)
{
    qobject_cast<QAbstractButton *>(dialog->control(ids::IDC_ALLOW_SELECTED))->click();
    for (int id : { ids::IDC_TCP, ids::IDC_UDP, ids::IDC_ICMP, ids::IDC_IGMP })
        qobject_cast<QAbstractButton *>(dialog->control(id))->click();
    captureThroughTheDialog(livetest::KnownFrames().all());
    EXPECT_EQ(protocols().join(',').toStdString(), "ARP");
}

// The capture's own expression narrows the choices' one: both must match.
TEST_F(DialogCapture, OwnExpressionJoinsTheChoices)
{
    qobject_cast<QAbstractButton *>(dialog->control(ids::IDC_ALLOW_SELECTED))->click();
    for (int id : { ids::IDC_ICMP, ids::IDC_IGMP, ids::IDC_ARP })
        qobject_cast<QAbstractButton *>(dialog->control(id))->click();
    setModalDialogRunner([](QDialog &asked) {
        auto *asking = qobject_cast<CExpressionDialog *>(&asked);
        if (!asking)
            return int(QDialog::Rejected);
        asking->expressionBox()->setEditText(QStringLiteral("not port 80 and not ip6"));
        asking->okButton()->click();
        return asking->result();
    });
    dialog->onCommand(ids::ID_CAPTURE_EXPRESSION);
    setModalDialogRunner({});
    auto *group = dialog->findChild<QGroupBox *>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->toolTip(), QStringLiteral("(tcp or udp) and (not port 80 and not ip6)"));
    captureThroughTheDialog(livetest::KnownFrames().all());
    EXPECT_EQ(protocols().join(',').toStdString(), "TCP,UDP");
    EXPECT_TRUE(dialog->eventModel()->cellString(0, 5).contains("dest: 443,"));
}

// The two seconds after Stop can run out while the thread still drains the
// kernel's last block and closes the file: the rebuild then waits for it.
TEST_F(DialogCapture, RebuildWaitsForTheThreadToEnd)
{
    dialog->setRebuildDelayForTests(0);
    ASSERT_NO_FATAL_FAILURE(startThroughTheDialog());
    livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
    ASSERT_TRUE(injector.ok());
    for (const Bytes &frame : livetest::KnownFrames().all())
        ASSERT_TRUE(injector.send(frame));
    // Stopped at once, the thread waits for the kernel's block of frames.
    dialog->onCommand(ids::IDC_START_STOP);
    ASSERT_TRUE(pumpUntil([&] { return !dialog->captureSession().isActive(); }, 3000));
    ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() == 6; }, 3000))
        << dialog->eventModel()->rowCount() << " rows";
    EXPECT_EQ(counterText(), "6 packets");
}

// The working file on a 64 KiB file system: the capture ends by itself at the
// first failed write, says why, and the counter and the list both show what
// the file holds.
TEST_F(DialogCapture, FullDiskEndsTheCaptureAndTellsWhy)
{
    files::WorkingPaths paths;
    ASSERT_NO_FATAL_FAILURE(startOnSmallDisk("64k,mode=0700", &paths));

    // More than the writer's 1 MiB buffer, so a write fails during the capture.
    livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
    ASSERT_TRUE(injector.ok());
    const Bytes frame = livetest::udpFrameOfSize(1000);
    for (int i = 0; i < 1500; ++i) {
        ASSERT_TRUE(injector.send(frame));
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    // No Stop: the failure ends the capture.
    ASSERT_TRUE(pumpUntil([&] { return !dialog->captureSession().isActive(); }, 5000));
    auto *start = qobject_cast<QPushButton *>(dialog->control(ids::IDC_START_STOP));
    EXPECT_EQ(start->text(), "Start Capture");
    EXPECT_TRUE(start->isEnabled());
    ASSERT_FALSE(fixture.prompter->messages.empty());
    EXPECT_EQ(fixture.prompter->messages.back().text, "Disk is full.");
    EXPECT_EQ(fixture.prompter->messages.back().icon, PromptIcon::Error);
    EXPECT_GE(fixture.prompter->beeps, 1);

    // The file ends with its last whole record; the list and counter agree with it.
    std::string error;
    const auto file = capture::CaptureFile::open(paths.workingCapturePath, &error);
    ASSERT_TRUE(file) << error;
    const std::size_t inFile = file->recordOffsets().size();
    EXPECT_GT(inFile, 0u) << std::filesystem::file_size(paths.workingCapturePath) << " bytes";
    EXPECT_LT(inFile, 64u * 1024 / frame.size());
    EXPECT_EQ(
        std::filesystem::file_size(paths.workingCapturePath), 24 + inFile * (16 + frame.size()));
    ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() == int(inFile); }, 3000))
        << dialog->eventModel()->rowCount() << " rows, " << inFile << " in the file";
    EXPECT_EQ(counterText(), QString("%1 packets").arg(inFile));
    dialog.reset(); // deletes the working file before the file system goes
}

// A flood into a 32 MiB file system: the disk guard stops the capture as
// Stop does while the reserve is still free, says why and how much the file
// holds, and the list is rebuilt from whole records.
TEST_F(DialogCapture, DiskGuardStopsTheCaptureBeforeTheDiskFills)
{
    files::WorkingPaths paths;
    ASSERT_NO_FATAL_FAILURE(startOnSmallDisk("32m,mode=0700", &paths));
    const std::string mountPoint = disk->path();

    // Paced so that the counter ticks between bursts, as a real link's
    // traffic lets them; twice the file system, so only a stop ends it.
    livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
    ASSERT_TRUE(injector.ok());
    const Bytes frame = livetest::udpFrameOfSize(1000);
    for (int i = 0; i < 64000 && dialog->isCapturing(); ++i) {
        ASSERT_TRUE(injector.send(frame));
        if (i % 64 == 0) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return !dialog->captureSession().isActive(); }, 5000));
    ASSERT_TRUE(pumpUntil([&] { return !fixture.prompter->messages.empty(); }, 1000));

    std::string error;
    const auto file = capture::CaptureFile::open(paths.workingCapturePath, &error);
    ASSERT_TRUE(file) << error;
    const std::size_t inFile = file->recordOffsets().size();
    const std::uintmax_t bytes = std::filesystem::file_size(paths.workingCapturePath);
    EXPECT_EQ(bytes, 24 + inFile * (16 + frame.size()));
    EXPECT_GT(bytes, 24u * 1024 * 1024) << "stopped far too early";
    capture::DiskSpace space;
    ASSERT_TRUE(capture::readDiskSpace(mountPoint, &space));
    EXPECT_GE(space.available, capture::diskReserve(space.size));

    // 1 % of 32 MiB is about 328 KB.
    for (const auto &message : fixture.prompter->messages)
        EXPECT_NE(message.text, "Disk is full.") << "the disk filled before the guard stopped";
    EXPECT_EQ(fixture.prompter->messages.back().text,
        QString("Capture stopped: the disk that holds the working capture file is almost full.\r\n"
                "Capturing on would have left less than 328 KB free in %1.\r\n"
                "Captured: %2 packets, %3 bytes.")
            .arg(QString::fromStdString(mountPoint))
            .arg(inFile)
            .arg(qulonglong(bytes)));
    EXPECT_EQ(fixture.prompter->messages.back().icon, PromptIcon::Warning);

    ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() == int(inFile); }, 4000))
        << dialog->eventModel()->rowCount() << " rows, " << inFile << " in the file";
    EXPECT_EQ(counterText(), QString("%1 packets").arg(inFile));
    dialog.reset(); // deletes the working file before the file system goes
}

// With "Show Packets While Capturing" on, rows come during the capture in
// batches, decoded as the rebuild after Stop decodes them; the list stays
// where the user scrolled to and follows new rows while its end is in view.
TEST_F(DialogCapture, LiveRowsWhileCapturing)
{
    dialog->onCommand(ids::ID_LIVE_ROWS);
    ASSERT_TRUE(liveRowsEnabled());
    EXPECT_EQ(settings::store().value("Settings/LiveEventList").toInt(), 1);
    dialog->show();
    QElapsedTimer capturing;
    int batches = 0;
    QObject::connect(dialog->eventModel(), &QAbstractItemModel::rowsInserted, [&] { ++batches; });
    ASSERT_NO_FATAL_FAILURE(startThroughTheDialog());
    capturing.start();

    livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
    ASSERT_TRUE(injector.ok());
    for (const Bytes &frame : livetest::KnownFrames().all())
        ASSERT_TRUE(injector.send(frame));
    ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() == 6; }, 4000))
            << dialog->eventModel()->rowCount() << " rows; flushed " << dialog->captureSession().flushedBytes()
            << " bytes of " << dialog->captureSession().packetCount() << " packets";
    EXPECT_TRUE(dialog->isCapturing());
    EXPECT_EQ(protocols().join(',').toStdString(), "ARP,TCP,TCP,UDP,ICMP,UDP");

    // With its end in view, the list follows a flood.
    const Bytes udp = livetest::KnownFrames().udp;
    QScrollBar *bar = dialog->eventList()->verticalScrollBar();
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(injector.send(udp));
        if (i % 200 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() == 3006; }, 4000))
            << dialog->eventModel()->rowCount();
    pumpUntil([] { return false; }, 50);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Scrolled away to the top, it stays there while rows keep coming.
    bar->setValue(0);
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(injector.send(udp));
    ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() == 3506; }, 4000));
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_LE(batches, capturing.elapsed() / LiveRowFeeder::kBatchIntervalMs + 2);
    // "No." has widened with the count: the last number shows whole.
    CSortListCtrl *list = dialog->eventList();
    const QModelIndex lastNumber = dialog->eventModel()->index(3505, 0);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.font = list->font();
    EXPECT_LE(list->itemDelegateForIndex(lastNumber)->sizeHint(option, lastNumber).width(),
        list->horizontalHeader()->sectionSize(0) - 1);

    // After Stop the rebuild gives the same rows.
    const QStringList live = protocols();
    bool rebuilt = false;
    QObject::connect(dialog->eventModel(), &EventListModel::rowsReplaced, [&] { rebuilt = true; });
    dialog->onCommand(ids::IDC_START_STOP);
    ASSERT_TRUE(pumpUntil([&] { return !dialog->captureSession().isActive(); }, 3000));
    ASSERT_TRUE(pumpUntil(
        [&] { return rebuilt && !dialog->jobs().isBusy() && dialog->eventModel()->rowCount() == 3506; }, 5000));
    EXPECT_EQ(protocols(), live);
    EXPECT_EQ(counterText(), "3506 packets");
}

// A capture that got no packets: the menu bar follows the buttons meanwhile,
// and afterwards the hint row is back with the list's menu on it; a Clear in
// the two seconds before the rebuild keeps it too.
TEST_F(DialogCapture, CaptureWithoutPacketsKeepsTheHintRowAndItsMenu)
{
    qobject_cast<QAbstractButton *>(dialog->control(ids::IDC_FILTER_BY_PORT))->click();
    qobject_cast<QLineEdit *>(dialog->control(ids::IDC_PORT))->setText("9"); // no known frame has it
    dialog->show();
    MainMenuBar *menuBar = dialog->mainMenuBar();
    const auto captureAndStop = [&] {
        ASSERT_NO_FATAL_FAILURE(startThroughTheDialog());
        emit menuBar->actions().front()->menu()->aboutToShow();
        for (int command : { int(ids::ID_LOAD_FILE), int(ids::ID_SAVE_AS_FILE), int(ids::ID_CLEAR_FILE), int(ids::IDOK_CLOSE),
                 int(ids::IDM_ABOUTBOX) })
            EXPECT_FALSE(menuBar->action(command)->isEnabled()) << command;
        EXPECT_TRUE(menuBar->action(ids::ID_REFRESH)->isEnabled());
        EXPECT_EQ(menuBar->action(ids::IDC_START_STOP)->text(), "Stop Capture");
        livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
        ASSERT_TRUE(injector.ok());
        for (const Bytes &frame : livetest::KnownFrames().all())
            ASSERT_TRUE(injector.send(frame));
        menuBar->action(ids::IDC_START_STOP)->trigger();
        ASSERT_TRUE(pumpUntil([&] { return !dialog->captureSession().isActive(); }, 3000));
        EXPECT_TRUE(menuBar->action(ids::ID_LOAD_FILE)->isEnabled());
        EXPECT_EQ(menuBar->action(ids::IDC_START_STOP)->text(), "Start Capture");
    };

    ASSERT_NO_FATAL_FAILURE(captureAndStop());
    ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->isHintRowShown(); }, 4000));
    EXPECT_EQ(counterText(), "0 packets");
    CSortListCtrl *list = dialog->eventList();
    const QPoint onTheHintRow = list->visualRect(dialog->eventModel()->index(0, 1)).center();
    EXPECT_TRUE(opensMenu([&] {
        QMouseEvent press(QEvent::MouseButtonPress, onTheHintRow, list->viewport()->mapToGlobal(onTheHintRow),
            Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &press);
    }));

    // Cleared before the rebuild is due: the rebuild does not come and empty the list.
    ASSERT_NO_FATAL_FAILURE(captureAndStop());
    dialog->onCommand(ids::ID_CLEAR_FILE);
    EXPECT_TRUE(dialog->eventModel()->isHintRowShown());
    pumpUntil([] { return false; }, 2500);
    EXPECT_TRUE(dialog->eventModel()->isHintRowShown());
    EXPECT_TRUE(fixture.prompter->messages.empty()) << fixture.prompter->lastMessage().toStdString();
}

// The limits set in "Capture Limits..." stop the capture by itself at the
// exact count, and the list shows what was kept without a Stop.
TEST_F(DialogCapture, ACaptureStopsByItselfAtItsLimit)
{
    struct Case
    {
        const char *name;
        int packets, megabytes;
        int sent;
        int kept;
    };
    // 1 MB holds (1000000 - 24) / (16 + 1000) whole records of 1000 bytes.
    for (const Case &c : { Case { "packets", 25, 0, 40, 25 }, Case { "megabytes", 0, 1, 1100, 984 } }) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openDialog(fixture.paths));
        // Set through the dialog, as a user sets them.
        setModalDialogRunner([&c](QDialog &shown) {
            auto &limits = dynamic_cast<CaptureLimitsDialog &>(shown);
            limits.checkBox(CaptureLimitsDialog::Row::Packets)->setChecked(c.packets != 0);
            limits.spinBox(CaptureLimitsDialog::Row::Packets)->setValue(std::max(c.packets, 1));
            limits.checkBox(CaptureLimitsDialog::Row::Megabytes)->setChecked(c.megabytes != 0);
            limits.spinBox(CaptureLimitsDialog::Row::Megabytes)->setValue(std::max(c.megabytes, 1));
            return int(QDialog::Accepted);
        });
        dialog->onCommand(ids::ID_CAPTURE_LIMITS);
        setModalDialogRunner({});
        // Only the test's frames (UDP port 9).
        qobject_cast<QAbstractButton *>(dialog->control(ids::IDC_FILTER_BY_PORT))->click();
        qobject_cast<QLineEdit *>(dialog->control(ids::IDC_PORT))->setText("9");
        fixture.prompter->unscriptedSaveChoice = SaveChoice::Discard; // the last case's packets
        ASSERT_NO_FATAL_FAILURE(startThroughTheDialog());
        livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
        ASSERT_TRUE(injector.ok());
        for (int i = 0; i < c.sent; ++i)
            ASSERT_TRUE(injector.send(livetest::udpFrameOfSize(1000)));
        ASSERT_TRUE(pumpUntil([&] { return !dialog->captureSession().isActive(); }, 10000))
            << "stopped by itself";
        ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() == c.kept && !dialog->jobs().isBusy(); }, 10000))
            << dialog->eventModel()->rowCount();
        EXPECT_EQ(counterText(), QStringLiteral("%1 packets").arg(c.kept));
        EXPECT_EQ(dialog->captureSession().statistics().packetsWritten, std::uint64_t(c.kept));
    }
}

// A ring: the folder never holds more than the ring and one file, the
// counter shows what was captured and kept, and on Stop the list shows the
// newest packets in order, exactly those the oracle keeps.
TEST_F(DialogCapture, ARingKeepsTheNewestPacketsInBoundedDisk)
{
    capture::saveCaptureLimits(settings::store(), { 0, 0, 0, 3, 1 });
    qobject_cast<QAbstractButton *>(dialog->control(ids::IDC_FILTER_BY_PORT))->click();
    qobject_cast<QLineEdit *>(dialog->control(ids::IDC_PORT))->setText("9");
    ASSERT_NO_FATAL_FAILURE(startThroughTheDialog());
    // Each frame carries its number; 1 MB files hold (1000000 - 24) / 1016 = 984.
    constexpr int kSent = 6000;
    const auto frame = livetest::numberedFrame;
    const std::string folder = fixture.dir;
    const auto ringBytes = [&] {
        std::uintmax_t total = 0;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("pcapture-ring-", 0) == 0)
                total += entry.file_size();
        return total;
    };
    std::uintmax_t most = 0;
    livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
    ASSERT_TRUE(injector.ok());
    for (int i = 0; i < kSent; ++i) {
        ASSERT_TRUE(injector.send(frame(i)));
        if (i % 100 == 0) {
            QCoreApplication::processEvents();
            most = std::max(most, ringBytes());
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return dialog->captureSession().packetCount() == kSent; }, 5000));
    most = std::max(most, ringBytes());
    EXPECT_LE(most, 4000000u) << "the ring and one file";
    // Files 1 to 6 full, the seventh with 96: the last three full ones and the seventh stay.
    constexpr int kKept = 3 * 984 + 96;
    EXPECT_TRUE(pumpUntil([&] { return counterText() == QStringLiteral("%1 packets (kept %2)").arg(kSent).arg(kKept); }, 2000))
        << counterText().toStdString();
    dialog->onCommand(ids::IDC_START_STOP);
    ASSERT_TRUE(pumpUntil([&] { return !dialog->captureSession().isActive(); }, 5000));
    ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() == kKept && !dialog->jobs().isBusy(); }, 8000))
        << dialog->eventModel()->rowCount();
    std::vector<Bytes> expected;
    for (int i = kSent - kKept; i < kSent; ++i)
        expected.push_back(frame(i));
    EXPECT_EQ(testsupport::framesInFile(fixture.paths.workingCapturePath), expected);
    EXPECT_EQ(dialog->eventModel()->cellString(0, 0), QString::number(1));
    EXPECT_EQ(ringBytes(), 0u) << "joined into the working file";
    EXPECT_EQ(counterText(), QStringLiteral("%1 packets (kept %2)").arg(kSent).arg(kKept));
}

// With live rows, a ring's capture lists its newest file: the rows never
// outgrow one file, a new file starts the list again with its own packets,
// and after Stop the list holds every kept packet.
TEST_F(DialogCapture, LiveRowsOfARingShowItsNewestFile)
{
    capture::saveCaptureLimits(settings::store(), { 0, 0, 0, 3, 1 });
    dialog->onCommand(ids::ID_LIVE_ROWS);
    ASSERT_TRUE(liveRowsEnabled());
    qobject_cast<QAbstractButton *>(dialog->control(ids::IDC_FILTER_BY_PORT))->click();
    qobject_cast<QLineEdit *>(dialog->control(ids::IDC_PORT))->setText("9");
    dialog->show();
    ASSERT_NO_FATAL_FAILURE(startThroughTheDialog());
    // 1 MB files hold 984 frames of 1000 bytes; each carries its number.
    constexpr int kPerFile = 984;
    const auto frame = livetest::numberedFrame;
    const auto numberInRow = [&](int row) {
        decode::PacketRecord record;
        const auto file = dialog->eventModel()->captureFile();
        const auto packet = dialog->eventModel()->packetOfRow(row);
        if (!file || packet < 0 || !file->recordAt(dialog->eventModel()->recordOffsets()[packet], record)
            || record.capturedLength < 44)
            return -1;
        return record.bytes[42] << 8 | record.bytes[43];
    };
    int most = 0;
    QObject::connect(dialog->eventModel(), &QAbstractItemModel::rowsInserted,
        [&] { most = std::max(most, dialog->eventModel()->rowCount()); });
    livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
    ASSERT_TRUE(injector.ok());
    int sent = 0;
    const auto sendUpTo = [&](int count) {
        for (; sent < count; ++sent) {
            ASSERT_TRUE(injector.send(frame(sent)));
            if (sent % 100 == 0)
                QCoreApplication::processEvents();
        }
    };
    ASSERT_NO_FATAL_FAILURE(sendUpTo(kPerFile));
    ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() == kPerFile; }, 4000))
        << dialog->eventModel()->rowCount();
    EXPECT_EQ(numberInRow(0), 0);
    ASSERT_NO_FATAL_FAILURE(sendUpTo(2 * kPerFile + 200));
    ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() == 200 && numberInRow(0) == 2 * kPerFile; },
        4000))
        << dialog->eventModel()->rowCount() << " rows from " << numberInRow(0);
    EXPECT_EQ(numberInRow(199), 2 * kPerFile + 199);
    EXPECT_EQ(most, kPerFile);
    EXPECT_TRUE(dialog->isCapturing());

    dialog->onCommand(ids::IDC_START_STOP);
    ASSERT_TRUE(pumpUntil([&] { return !dialog->captureSession().isActive(); }, 5000));
    ASSERT_TRUE(pumpUntil(
        [&] { return dialog->eventModel()->rowCount() == sent && !dialog->jobs().isBusy(); }, 8000))
        << dialog->eventModel()->rowCount();
    EXPECT_EQ(numberInRow(0), 0);
    EXPECT_EQ(numberInRow(sent - 1), sent - 1);
}

// Escape during a capture with Save: the capture stops, Save As saves what
// it closed, and only then does the window end.
TEST_F(DialogCapture, EscapeDuringACaptureSavesBeforeTheWindowEnds)
{
    dialog->show();
    ASSERT_NO_FATAL_FAILURE(startThroughTheDialog());
    livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
    ASSERT_TRUE(injector.ok());
    const std::vector<Bytes> frames = livetest::KnownFrames().all();
    for (const Bytes &frame : frames)
        ASSERT_TRUE(injector.send(frame));
    ASSERT_TRUE(pumpUntil([&] { return dialog->captureSession().packetCount() >= frames.size(); }, 5000));
    const std::string saved = fixture.dir + "/kept.cap";
    fixture.prompter->saveChoices = { SaveChoice::Save };
    fixture.prompter->paths = { QString::fromStdString(saved) };
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible()) << "not before the file is saved";
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isVisible(); }, 10000));
    EXPECT_FALSE(dialog->captureSession().isActive());
    ASSERT_EQ(fixture.prompter->filePrompts.size(), 1u);
    EXPECT_EQ(testsupport::framesInFile(saved).size(), testsupport::framesInFile(fixture.paths.workingCapturePath).size());
    EXPECT_GE(testsupport::framesInFile(saved).size(), frames.size());
}
