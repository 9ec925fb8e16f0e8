// F3 delivers "Find next match" to the main dialog from whichever control or
// modal child has the focus.
#include "app/accelerator_filter.h"
#include "eventlist/event_list_model.h"
#include "eventlist/list_text_search.h"
#include "ui/sort_list_ctrl.h"
#include "ui/job_runner.h"
#include "ui/tidewell_dlg.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;

namespace {
// sendEvent delivers before it returns and passes through the application's event filters, so an
// installed accelerator has seen the key by then. No release follows the press.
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
    // Odd rows carry UDP, even rows only zeros after the Ethernet header: a search for "udp" can
    // stop at rows 1 and 3 and has to pass over row 2.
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
    // A filter on the application sees the events of every widget in this thread, so the modal
    // child below needs no hook of its own.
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
    // Waits here too, so that a search started by mistake would have moved the selection on to row
    // 3 before the check.
    dlg.jobs().waitUntilIdle();
    EXPECT_EQ(dlg.selectedRow(), 1);

    QDialog child(&dlg);
    child.setModal(true);
    auto *edit = new QLineEdit(&child);
    child.show();
    edit->setFocus();
    press(edit, Qt::Key_F3);
    dlg.jobs().waitUntilIdle();
    // The search goes on from row 1, past row 2, though the key went to the child's edit and not
    // to the main dialog.
    EXPECT_EQ(dlg.selectedRow(), 3);
    qApp->removeEventFilter(&accelerator);
}

// The Menu key and Shift+F10 in the event list open its context menu at the
// selected row, or at the top of the list when no row is selected.
TEST(Accelerator, MenuKeyAndShiftF10OpenTheListMenuAtTheSelectedRow)
{
    DialogFixture f;
    const Bytes a = mac("00:11:22:33:44:55"), b = mac("66:77:88:99:aa:bb");
    std::vector<TestPacket> packets;
    // Enough rows that row 50 lies below the visible part once the list is scrolled to its top.
    for (int i = 0; i < 60; ++i)
        packets.push_back({ FrameBuilder().ethernet(b, a, 0x8100).zeros(46).take() });
    writeFile(f.paths.workingCapturePath, buildSavefile(packets));
    CTidewellDlg dlg(f.paths, capture::InterfaceTable {});
    dlg.RebuildEventList();
    dlg.jobs().waitUntilIdle();
    ASSERT_EQ(dlg.eventModel()->rowCount(), 60);
    dlg.show();
    CSortListCtrl *list = dlg.eventList();
    list->setFocus();

    // Notes, for each menu that opens, the list row just above its place
    // (-2: outside the visible list), and closes it again.
    std::vector<int> rowAbovePlace;
    std::vector<QPoint> places;
    // Has to be called before the key is sent: the open menu runs an event loop of its own inside
    // the press, and the timer queued here fires in that loop and closes it. Queued afterwards, it
    // would come too late, as the press would not return.
    auto closeTheMenuSoon = [&] {
        QTimer::singleShot(0, [&] {
            if (QWidget *menu = QApplication::activePopupWidget()) {
                const QPoint place = list->viewport()->mapFromGlobal(dlg.keyboardMenuPlace());
                // The menu opens at the lower edge of the row, so one pixel higher lies in the row
                // itself. With no selection the place is (0, 0), the point above it is (0, -1),
                // outside the viewport, and -2 is noted.
                const QPoint above = place - QPoint(0, 1);
                rowAbovePlace.push_back(list->viewport()->rect().contains(above) ? list->indexAt(above).row() : -2);
                places.push_back(place);
                menu->close();
            }
        });
    };
    struct Case
    {
        const char *how;
        int selectedRow; // -1: none
        std::function<void()> press;
    };
    const Case cases[] = {
        { "Menu key", 3,
            [&] {
                // The Menu key reaches a widget as a context menu event, not as a plain key press.
                // Its position is the list's corner, so a menu at row 3 shows that the place came
                // from the selection.
                QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), list->mapToGlobal(QPoint(0, 0)));
                QApplication::sendEvent(list, &menuKey);
            } },
        { "Shift+F10 on a row out of view", 50, [&] { press(list, Qt::Key_F10, Qt::ShiftModifier); } },
        { "Shift+F10 without a selection", -1, [&] { press(list, Qt::Key_F10, Qt::ShiftModifier); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        if (c.selectedRow >= 0)
            list->selectRow(c.selectedRow);
        else
            list->clearSelection();
        // Comes after the selection, which may itself scroll the list: row 50 has to be out of
        // view when the key arrives, and the menu's place must still end up inside the viewport.
        list->scrollToTop();
        rowAbovePlace.clear();
        places.clear();
        closeTheMenuSoon();
        c.press();
        // Exactly one menu, noted before the press returned; the checks below read element 0, so
        // the test stops here if there is none.
        ASSERT_EQ(rowAbovePlace.size(), 1u);
        if (c.selectedRow >= 0)
            EXPECT_EQ(rowAbovePlace[0], c.selectedRow);
        else
            EXPECT_EQ(places[0], QPoint(0, 0));
    }
    // F10 alone opens nothing.
    rowAbovePlace.clear();
    closeTheMenuSoon();
    press(list, Qt::Key_F10);
    // Lets the queued timer run: without this the list would be empty even if a menu had opened,
    // and the timer would outlive the locals it refers to.
    QApplication::processEvents();
    EXPECT_TRUE(rowAbovePlace.empty());
}
