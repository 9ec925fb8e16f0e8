// The main dialog: controls, texts, tab order, enabling, context menu, count, rebuild.
#include "capture/capture_messages.h"
#include "ui/command_ids.h"
#include "ui/context_menu.h"
#include "eventlist/event_list_model.h"
#include "ui/sort_list_ctrl.h"
#include "ui/job_runner.h"
#include "ui/tidewell_dlg.h"
#include "ui_test_support.h"
#include "support/qt_wait.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QToolTip>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QMenu>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QSizeGrip>
#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;

namespace {

capture::InterfaceTable oneInterface()
{
    capture::InterfaceTable table;
    table.adapters.push_back({ "veth-test", "10.1.2.3", "Network interface", "veth-test" });
    // The entry is the position of the adapter pushed just above, not a count, so it has to name
    // an existing element of adapters.
    table.listedAdapters.push_back(0);
    return table;
}

// One frame for each way a row can look: UDP over IPv4, ARP, and a type the list does not name.
// The tests rely on this order, since rows follow the file: row 1 must be the ARP frame and row 2
// the unknown one, and element 0 alone serves as the single-packet file.
std::vector<TestPacket> threePackets()
{
    const Bytes a = mac("00:11:22:33:44:55"), b = mac("66:77:88:99:aa:bb");
    std::vector<TestPacket> packets;
    packets.push_back({ FrameBuilder().ethernet(b, a, 0x0800).ipv4(17, ip4("10.0.0.1"), ip4("10.0.0.2"), 28).udp(53, 53, 8).take() });
    packets.push_back({ FrameBuilder().ethernet(b, a, 0x0806).be16(1).be16(0x0800).u8(6).u8(4).be16(1)
                                .raw(a).raw(ip4("10.0.0.1")).raw(b).raw(ip4("10.0.0.9")).take() });
    // Only zero bytes follow the type field, so nothing behind it can identify a protocol and the
    // row is expected to read "unknown".
    packets.push_back({ FrameBuilder().ethernet(b, a, 0x8100).zeros(46).take() });
    return packets;
}

} // namespace

TEST(MainDialog, ControlsTextsAndTabOrder)
{
    DialogFixture f;
    CTidewellDlg dlg(f.paths, oneInterface());
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Quillmark for Velkor\u00AE LE"));
    const struct
    {
        int id;
        const char *text;
    } buttons[] = {
        { ids::IDC_START_STOP, "Start Capture" }, { ids::IDOK_CLOSE, "Close" },
        { ids::IDC_CLEAR, "Clear Display and Capture File" }, { ids::IDC_SAVE_AS, "Save Capture As..." },
        { ids::IDC_LOAD, "Load Capture" }, { ids::IDC_ABOUT, "About" },
        { ids::IDC_LOCAL_IPS_ONLY, "Src or Dest IPv4 must match Capture I/F IP" },
        { ids::IDC_ALLOW_SELECTED, "Allow only Selected Types:" }, { ids::IDC_ARP, "ARP" },
    };
    // The cast to QAbstractButton fits push buttons, check boxes and radio buttons alike, so one
    // table covers them all. The null check must be an ASSERT because the next line dereferences
    // the pointer; the id is streamed since the loop would otherwise not tell which control
    // failed.
    for (const auto &b : buttons) {
        auto *button = qobject_cast<QAbstractButton *>(dlg.control(b.id));
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
    }
    auto *start = qobject_cast<QPushButton *>(dlg.control(ids::IDC_START_STOP));
    EXPECT_TRUE(start->isDefault());
    EXPECT_EQ(start->toolTip(), "Start Capturing Packets");
    EXPECT_EQ(qobject_cast<QPushButton *>(dlg.control(ids::IDOK_CLOSE))->toolTip(), "Close App");
    EXPECT_EQ(qobject_cast<QPushButton *>(dlg.control(ids::IDC_ABOUT))->toolTip(), "About Quillmark");

    // Tab order of the template: combo, Start, 1003, 1013, 1004, 1019, 1020, radios, types, Close, list.
    const int order[] = { ids::IDC_INTERFACE, ids::IDC_START_STOP, ids::IDC_LOCAL_IPS_ONLY, ids::IDC_FILTER_BY_IP,
                          ids::IDC_IP_ADDRESS, ids::IDC_FILTER_BY_PORT, ids::IDC_PORT, ids::IDC_ALLOW_ALL,
                          ids::IDC_ALLOW_SELECTED, ids::IDC_TCP, ids::IDC_UDP, ids::IDC_ICMP, ids::IDC_IGMP,
                          ids::IDC_ARP, ids::IDOK_CLOSE, ids::IDC_EVENT_LIST };
    // Compares neighbours: 16 controls give 15 pairs, and the i + 1 bound keeps order[i + 1]
    // inside the array. The focus chain also holds widgets that take no focus, so a new widget of
    // any kind created between two of these breaks a pair.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        EXPECT_EQ(dlg.control(order[i])->nextInFocusChain(), dlg.control(order[i + 1])) << order[i];

    auto *combo = qobject_cast<QComboBox *>(dlg.control(ids::IDC_INTERFACE));
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentIndex(), 0);
    // With an interface to offer, construction must stay silent; an empty table makes the
    // constructor report a problem instead.
    EXPECT_TRUE(f.prompter->messages.empty());
}

TEST(MainDialog, HintRowColumnsAndCount)
{
    DialogFixture f;
    CTidewellDlg dlg(f.paths, oneInterface());
    EventListModel *model = dlg.eventModel();
    // Before any capture the list is not empty: the hint occupies row 0, with its "No." cell
    // blank. The count command must still answer 0 although rowCount() is 1.
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->cellString(0, 1), "Right click here for more options");
    EXPECT_EQ(model->cellString(0, 0), "");
    const char *headers[] = { "No.", "Timestamp (bytes in packet)", "Source IPv4/IPv6 (or mac)",
                              "Dest IPv4/IPv6 (or mac)", "Protocol", "Comments" };
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
    EXPECT_TRUE(dlg.eventList()->showGrid());
    EXPECT_EQ(dlg.eventList()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(dlg.eventList()->selectionMode(), QAbstractItemView::SingleSelection);

    dlg.onCommand(ids::ID_SHOW_COUNT);
    EXPECT_EQ(f.prompter->lastMessage(), "Current Event Count: 0");

    writeFile(f.paths.workingCapturePath, buildSavefile(threePackets()));
    dlg.onCommand(ids::ID_REFRESH);
    // The refresh fills the list through a job, so the rows may be read only after the runner is
    // idle again.
    dlg.jobs().waitUntilIdle();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->cellString(1, 4), "ARP");
    EXPECT_EQ(model->cellString(1, 3), "10.0.0.9");
    EXPECT_EQ(model->cellString(2, 4), "unknown");
    dlg.onCommand(ids::ID_SHOW_COUNT);
    EXPECT_EQ(f.prompter->lastMessage(), "Current Event Count: 3");

    // A single real packet counts as one event.
    writeFile(f.paths.workingCapturePath, buildSavefile({ threePackets()[0] }));
    dlg.onCommand(ids::ID_REFRESH);
    dlg.jobs().waitUntilIdle();
    dlg.onCommand(ids::ID_SHOW_COUNT);
    // The model has one row here, just as it had with the hint alone, yet the answer must be 1 and
    // not 0. This catches a count that treats every one-row list as empty.
    EXPECT_EQ(f.prompter->lastMessage(), "Current Event Count: 1");

    // Autosize makes the Comments column fit its widest cell.
    dlg.onCommand(ids::ID_AUTOSIZE);
    const int width = dlg.eventList()->horizontalHeader()->sectionSize(5);
    // The column may be wider than the text because of cell margins, hence at least and not equal.
    // Row 0 is the only row at this point, so its cell is also the widest one.
    EXPECT_GE(width, dlg.eventList()->fontMetrics().horizontalAdvance(model->cellString(0, 5)));
}

TEST(MainDialog, FirstRunSettingsAndEnablingRules)
{
    DialogFixture f;
    CTidewellDlg dlg(f.paths, oneInterface());
    auto check = [&](int id) { return qobject_cast<QAbstractButton *>(dlg.control(id)); };
    EXPECT_FALSE(check(ids::IDC_LOCAL_IPS_ONLY)->isChecked());
    EXPECT_FALSE(check(ids::IDC_FILTER_BY_IP)->isChecked());
    EXPECT_TRUE(check(ids::IDC_ALLOW_ALL)->isChecked());
    // Checked and enabled are separate states: while all types are allowed the type boxes are
    // greyed out but keep their ticks, ready for the switch to selected types.
    for (int id : { ids::IDC_TCP, ids::IDC_UDP, ids::IDC_ICMP, ids::IDC_IGMP, ids::IDC_ARP }) {
        EXPECT_TRUE(check(id)->isChecked());
        EXPECT_FALSE(check(id)->isEnabled());
    }
    auto *port = qobject_cast<QLineEdit *>(dlg.control(ids::IDC_PORT));
    EXPECT_EQ(port->text(), "80");
    EXPECT_FALSE(port->isEnabled());
    auto *address = qobject_cast<QLineEdit *>(dlg.control(ids::IDC_IP_ADDRESS));
    // With no address saved yet, the field starts with the interface's own address from
    // oneInterface().
    EXPECT_EQ(address->text(), "10.1.2.3");
    EXPECT_FALSE(address->isEnabled());

    // click() takes the user's path: it emits clicked(), which setChecked() does not, and it has
    // no effect on a disabled button.
    check(ids::IDC_ALLOW_SELECTED)->click();
    EXPECT_TRUE(check(ids::IDC_TCP)->isEnabled());
    check(ids::IDC_ALLOW_ALL)->click();
    EXPECT_FALSE(check(ids::IDC_TCP)->isEnabled());
    EXPECT_TRUE(check(ids::IDC_TCP)->isChecked());
    check(ids::IDC_FILTER_BY_PORT)->click();
    EXPECT_TRUE(port->isEnabled());
    check(ids::IDC_FILTER_BY_IP)->click();
    EXPECT_TRUE(address->isEnabled());
}

// The group's tooltip is the filter the controls would give now, at every
// change and before any Start, and hovering over a control inside the group shows it.
TEST(MainDialog, FilterGroupTooltipFollowsTheControls)
{
    DialogFixture f;
    CTidewellDlg dlg(f.paths, oneInterface());
    dlg.show();
    auto check = [&](int id) { return qobject_cast<QAbstractButton *>(dlg.control(id)); };
    auto *group = dlg.findChild<QGroupBox *>();
    ASSERT_NE(group, nullptr);
    auto *port = qobject_cast<QLineEdit *>(dlg.control(ids::IDC_PORT));
    // The steps build on each other and cannot be reordered: the TCP and ICMP clicks work only
    // because "only selected" has enabled those boxes. The port narrows just the udp term, as
    // ICMP, IGMP and ARP have no ports. In the last step the parentheses make the host condition
    // apply to every alternative, not only to arp.
    const struct
    {
        const char *step;
        std::function<void()> change;
        const char *tooltip;
    } steps[] = {
        { "all types", [] {}, "" },
        { "only selected", [&] { check(ids::IDC_ALLOW_SELECTED)->click(); }, "tcp or udp or icmp or igmp or arp" },
        { "TCP off", [&] { check(ids::IDC_TCP)->click(); }, "udp or icmp or igmp or arp" },
        { "ICMP off", [&] { check(ids::IDC_ICMP)->click(); }, "udp or igmp or arp" },
        { "port on", [&] { check(ids::IDC_FILTER_BY_PORT)->click(); }, "udp port 80 or igmp or arp" },
        { "port typed", [&] { port->setText("53"); }, "udp port 53 or igmp or arp" },
        { "own address", [&] { check(ids::IDC_LOCAL_IPS_ONLY)->click(); },
            "(udp port 53 or igmp or arp) and host 10.1.2.3" },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.change();
        EXPECT_EQ(group->toolTip(), step.tooltip);
    }

    // Hovering over the UDP box, a sibling lying over the group without a tooltip of its own.
    QWidget *udp = dlg.control(ids::IDC_UDP);
    // The group is a sibling of the box and not its parent, so a tooltip event passed up the
    // parent chain would not reach it. The event is sent directly, which makes the result
    // available without waiting for a real hover delay.
    const QPoint inside = udp->rect().center();
    QHelpEvent hover(QEvent::ToolTip, inside, udp->mapToGlobal(inside));
    QCoreApplication::sendEvent(udp, &hover);
    EXPECT_EQ(QToolTip::text(), "(udp port 53 or igmp or arp) and host 10.1.2.3");
    // The tooltip is shared by the whole process, so it is taken down before another test can see
    // it.
    QToolTip::hideText();
}

// Size, place and column widths come back at the next start; the first
// start's size stays the smallest; a place no screen shows is dropped.
TEST(MainDialog, LayoutIsRememberedAcrossStarts)
{
    DialogFixture f;
    QSize first;
    {
        CTidewellDlg dlg(f.paths, oneInterface());
        // Taken before show() and resize(), this is the size every later dialog is measured
        // against. Each dialog lives in its own block so that it is gone before the next one
        // starts from the stored values.
        first = dlg.size();
        dlg.show();
        dlg.resize(first + QSize(120, 80));
        dlg.move(30, 40);
        dlg.eventList()->horizontalHeader()->resizeSection(5, 333);
        dlg.reject(); // Escape saves no capture settings, but the layout
    }
    {
        CTidewellDlg dlg(f.paths, oneInterface());
        EXPECT_EQ(dlg.size(), first + QSize(120, 80));
        EXPECT_EQ(dlg.pos(), QPoint(30, 40));
        EXPECT_EQ(dlg.eventList()->horizontalHeader()->sectionSize(5), 333);
        // Size, place and column width are there as soon as the constructor returns, but the
        // minimum size may arrive later from the event loop, so it is waited for. It must be the
        // first size, not the larger restored one.
        ASSERT_TRUE(pumpUntil([&] { return dlg.minimumSize() == first; }, 2000));
    }
    QSettings &store = settings::store();
    // The values are planted under the keys the next dialog reads. Only the place is unusable, so
    // the stored size must still be applied.
    store.setValue("Window/Left", 50000);
    store.setValue("Window/Top", 50000);
    {
        CTidewellDlg dlg(f.paths, oneInterface());
        EXPECT_NE(dlg.pos(), QPoint(50000, 50000));
        EXPECT_EQ(dlg.size(), first + QSize(120, 80));
    }
    // Damaged or too small values give way to the first size.
    store.setValue("Window/Width", "wide");
    {
        CTidewellDlg dlg(f.paths, oneInterface());
        // Only the width is damaged; the stored height is still 80 more than the first one.
        // Expecting exactly the first size means one bad value discards the pair.
        EXPECT_EQ(dlg.size(), first);
    }
    store.setValue("Window/Width", 10);
    store.setValue("Window/Height", 10);
    {
        CTidewellDlg dlg(f.paths, oneInterface());
        // 10 by 10 are readable numbers but smaller than the first size, so they are rejected as
        // well.
        EXPECT_EQ(dlg.size(), first);
    }
}

// The grip is the triangle below its square's anti-diagonal, in the window's
// corner, clear of the list at any size.
TEST(MainDialog, SizeGripIsATriangleClearOfTheList)
{
    DialogFixture f;
    CTidewellDlg dlg(f.paths, oneInterface());
    dlg.show();
    auto *grip = dlg.findChild<QSizeGrip *>();
    ASSERT_NE(grip, nullptr);
    for (const QSize &grown : { QSize(0, 0), QSize(300, 200) }) {
        // expandedTo() takes the larger width and the larger height, so the dialog never shrinks
        // below its size hint. The second round adds 300 by 200 to the size the first one left.
        dlg.resize(dlg.minimumSizeHint().expandedTo(dlg.size()) + grown);
        // Pending resize and layout events have to run before the geometries are read.
        QCoreApplication::processEvents();
        const QRect square = grip->geometry();
        EXPECT_EQ(square.bottomRight(), dlg.rect().bottomRight());
        // A mask is in the grip's own coordinates; moving it by the grip's position makes it
        // comparable with the list's geometry.
        const QRegion area = grip->mask().translated(square.topLeft());
        EXPECT_FALSE(area.isEmpty());
        EXPECT_TRUE(area.contains(square.bottomRight() - QPoint(1, 1)));
        EXPECT_FALSE(area.contains(square.topLeft() + QPoint(1, 1))); // above the diagonal
        // The masked triangle is tested and not its square, so the list may reach into the empty
        // half above the diagonal.
        EXPECT_FALSE(area.intersects(dlg.eventList()->geometry()));
    }
}

TEST(MainDialog, CloseValidatesAndSavesEscapeDoesNot)
{
    DialogFixture f;
    {
        CTidewellDlg dlg(f.paths, oneInterface());
        auto *port = qobject_cast<QLineEdit *>(dlg.control(ids::IDC_PORT));
        // One value above the range and one below it, both numbers, so both get the range message;
        // "x1" further down is no number and gets the other text.
        for (const char *bad : { "70000", "0" }) {
            f.prompter->messages.clear();
            port->setText(bad);
            dlg.onCommand(ids::IDOK_CLOSE);
            ASSERT_EQ(f.prompter->messages.size(), 1u);
            EXPECT_EQ(f.prompter->lastMessage(), "Enter an integer between 1 and 65535.");
            // 0 is also the result of a dialog that has not been closed, so this shows that the
            // refused Close did not accept it.
            EXPECT_EQ(dlg.result(), 0);
        }
        port->setText("x1");
        dlg.onCommand(ids::IDOK_CLOSE);
        EXPECT_EQ(f.prompter->lastMessage(), "Enter an integer.");
        // None of the three refused attempts may have written anything, so the key does not exist
        // yet.
        EXPECT_FALSE(settings::store().contains("Settings/filterPortNumber"));

        port->setText("8080");
        qobject_cast<QLineEdit *>(dlg.control(ids::IDC_IP_ADDRESS))->setText("10.0.0.1");
        qobject_cast<QAbstractButton *>(dlg.control(ids::IDC_ALLOW_SELECTED))->click();
        dlg.onCommand(ids::IDOK_CLOSE);
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    }
    EXPECT_EQ(settings::store().value("Settings/filterPortNumber").toInt(), 8080);
    EXPECT_EQ(settings::store().value("Settings/filterIPAddress").toUInt(), 0x0A000001u);
    // Despite the key's name, 1 is what gets stored after "Allow only Selected Types" was chosen,
    // and the next dialog comes up with that button checked. Reading it as a plain yes for "allow
    // all" would turn the setting around.
    EXPECT_EQ(settings::store().value("Settings/allowAllPacketTypes").toInt(), 1);

    CTidewellDlg again(f.paths, oneInterface());
    EXPECT_EQ(qobject_cast<QLineEdit *>(again.control(ids::IDC_IP_ADDRESS))->text(), "10.0.0.1");
    EXPECT_TRUE(qobject_cast<QAbstractButton *>(again.control(ids::IDC_ALLOW_SELECTED))->isChecked());
    qobject_cast<QLineEdit *>(again.control(ids::IDC_PORT))->setText("9999");
    again.reject();
    // Had reject() saved, 9999 would be here; the 8080 from the accepted Close must remain.
    EXPECT_EQ(settings::store().value("Settings/filterPortNumber").toInt(), 8080);
}

TEST(MainDialog, NoInterfaceMessageAndStartRefusal)
{
    DialogFixture f;
    CTidewellDlg dlg(f.paths, capture::InterfaceTable {});
    ASSERT_EQ(f.prompter->messages.size(), 1u);
    EXPECT_EQ(f.prompter->lastMessage(), "Problem: no WinPcap compatible interfaces were found at startup.");
    dlg.onCommand(ids::IDC_START_STOP);
    // The thread reports the missing interface and the dialog returns to idle.
    QElapsedTimer waited;
    waited.start();
    // The failure comes from the capture thread, and the dialog handles it only while events are
    // processed, so a plain sleep would never see it end. The short pause keeps the loop from
    // spinning, and the 5 second limit turns a hang into a failed check below.
    while (dlg.captureSession().isActive() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_FALSE(dlg.captureSession().isActive());
    EXPECT_EQ(f.prompter->lastMessage(), "Interface selection problem.");
    EXPECT_EQ(dlg.eventModel()->cellString(0, 1), "Right click here for more options");
    EXPECT_TRUE(dlg.control(ids::IDOK_CLOSE)->isEnabled());
    EXPECT_EQ(qobject_cast<QPushButton *>(dlg.control(ids::IDC_START_STOP))->text(), "Start Capture");
}

TEST(MainDialog, ContextMenuItemsInOrder)
{
    QWidget parent;
    std::unique_ptr<QMenu> menu(buildEventListMenu(&parent));
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The items and order users know; the menu bar holds these and the rest.
    EXPECT_EQ(texts.join('|').toStdString(),
              "View Selected Single Packet Data in built-in Hex Viewer|Follow Stream|"
              "View All Packet Capture Data in external Network Protocol Analyzer|-|"
              "Autosize Event List Columns|Show Event List Count|Show Packets While Capturing|"
              "Sort Numbers and Addresses by Value|Time Display|View Event List in &Web Browser|"
              "Show Capture Statistics...|Show Conversations...|Capture on a Remote Host...|Capture Filter Expression...|Capture Limits...|-|"
              "Find text in a specific column|Find text in any column|Find next match|-|"
              "Find text in a Packet|Find next matching text in a Packet|-|"
              "Filter the Event List after Packet Capture|Filter with an Expression...|Refresh Event List from Working Packet Capture File|-|"
              "Copy Selected Row to Clipboard|Copy All Rows to Clipboard|-|"
              "Save Working Packet Capture File As...|Save Displayed Packets As...|Load Saved Packet Capture File...|"
              "Export a Selected Single Packet as a Capture File...|-|"
              "Clear Display and Working Packet Capture File|-|About Quillmark...");
    EXPECT_EQ(menu->actions().first()->data().toInt(), ids::ID_VIEW_PACKET);
    EXPECT_EQ(menu->actions().last()->data().toInt(), ids::IDM_ABOUTBOX);
}
