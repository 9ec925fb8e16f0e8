// A capture through the real main dialog: Start, frames on the wire, Stop,
// and the event list two seconds later.
#include "capture/interface_discovery.h"
#include "support/pcap_builder.h"
#include "support/qt_wait.h"
#include "ui/command_ids.h"
#include "ui/event_list_model.h"
#include "ui/tidewell_dlg.h"
#include "ui/ui_test_support.h"
#include "known_frames.h"
#include "veth_namespaces.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace testsupport;

namespace {

class DialogCapture : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!livetest::runningAsRoot())
            GTEST_SKIP() << "live capture needs root (network namespaces, raw sockets)";
        veth = std::make_unique<livetest::VethNamespaces>();
        ASSERT_TRUE(veth->ok()) << veth->error();
        livetest::NamespaceScope scope(veth->captureNamespace);
        ASSERT_TRUE(scope.entered());
        dialog = std::make_unique<CTidewellDlg>(fixture.paths, capture::discoverInterfaces().table);
        auto *combo = qobject_cast<QComboBox *>(dialog->control(ids::IDC_INTERFACE));
        const int line = combo->findText(QString::fromStdString(veth->captureInterface), Qt::MatchStartsWith);
        ASSERT_GE(line, 0) << "the veth end is not listed";
        combo->setCurrentIndex(line);
    }

    // Start, inject, Stop, and wait for the rebuild two seconds after Stop.
    void captureThroughTheDialog(const std::vector<Bytes> &frames)
    {
        {
            // The capture thread starts inside the capture namespace and stays there.
            livetest::NamespaceScope scope(veth->captureNamespace);
            dialog->onCommand(ids::IDC_START_STOP);
        }
        // The thread empties the list (the hint row goes) once the marker is set.
        ASSERT_TRUE(pumpUntil([&] { return dialog->isCapturing() && dialog->eventModel()->rowCount() == 0; }, 5000))
                << fixture.prompter->lastMessage().toStdString();
        auto *start = qobject_cast<QPushButton *>(dialog->control(ids::IDC_START_STOP));
        EXPECT_EQ(start->text(), "Stop Capture");
        EXPECT_FALSE(dialog->control(ids::IDOK_CLOSE)->isEnabled());
        EXPECT_FALSE(dialog->control(ids::IDC_SAVE_AS)->isEnabled());

        // Commands that read the working file refuse meanwhile.
        dialog->onCommand(ids::ID_REFRESH);
        EXPECT_EQ(fixture.prompter->lastMessage(), "Sorry, cannot change display while capturing packets.");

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
    std::unique_ptr<livetest::VethNamespaces> veth;
    std::unique_ptr<CTidewellDlg> dialog;
};

} // namespace

TEST_F(DialogCapture, StartStopShowsOneRowPerFrame)
{
    captureThroughTheDialog(livetest::KnownFrames().all());
    EXPECT_EQ(protocols().join(',').toStdString(), "ARP,TCP,TCP,UDP,ICMP,UDP");
    EXPECT_EQ(dialog->eventModel()->cellString(0, 2), "10.99.1.2");
    EXPECT_EQ(dialog->eventModel()->cellString(5, 2), "fd00::2");
    EXPECT_EQ(qobject_cast<QLineEdit *>(dialog->control(ids::IDC_PACKET_COUNTER))->text(), "6 packets");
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
