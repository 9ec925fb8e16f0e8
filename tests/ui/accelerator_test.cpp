// F3 delivers "Find next match" to the main dialog from whichever control or
// modal child has the focus.
#include "app/accelerator_filter.h"
#include "ui/event_list_model.h"
#include "ui/list_text_search.h"
#include "ui/sort_list_ctrl.h"
#include "ui/job_runner.h"
#include "ui/tidewell_dlg.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {
void press(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &event);
}
} // namespace

TEST(Accelerator, F3FindsNextFromAnyControlAndModalChild)
{
    DialogFixture f;
    const Bytes a = mac("00:11:22:33:44:55"), b = mac("66:77:88:99:aa:bb");
    std::vector<TestPacket> packets;
    for (int i = 0; i < 4; ++i) {
        packets.push_back({ i % 2 ? FrameBuilder().ethernet(b, a, 0x0800).ipv4(17, ip4("10.0.0.1"), ip4("10.0.0.2"), 28).udp(1, 2, 8).take()
                                  : FrameBuilder().ethernet(b, a, 0x8100).zeros(46).take() });
    }
    writeFile(f.paths.workingCapturePath, buildSavefile(packets));
    CTidewellDlg dlg(f.paths, capture::InterfaceTable {});
    dlg.RebuildEventList();
    dlg.jobs().waitUntilIdle();
    dlg.show();
    AcceleratorFilter accelerator;
    accelerator.setTarget(&dlg);
    qApp->installEventFilter(&accelerator);
    listsearch::listSearchText() = "udp";

    QWidget *port = dlg.findChild<QLineEdit *>(QStringLiteral("id1020"));
    ASSERT_NE(port, nullptr);
    port->setFocus();
    press(port, Qt::Key_F3);
    dlg.jobs().waitUntilIdle();
    EXPECT_EQ(dlg.selectedRow(), 1);

    // Shift+F3 is not the accelerator.
    press(port, Qt::Key_F3, Qt::ShiftModifier);
    dlg.jobs().waitUntilIdle();
    EXPECT_EQ(dlg.selectedRow(), 1);

    QDialog child(&dlg);
    child.setModal(true);
    auto *edit = new QLineEdit(&child);
    child.show();
    edit->setFocus();
    press(edit, Qt::Key_F3);
    dlg.jobs().waitUntilIdle();
    EXPECT_EQ(dlg.selectedRow(), 3);
    qApp->removeEventFilter(&accelerator);
}
