// The main window's menus and what it says about its list: the menu bar and
// its shortcuts, the list's menu on a list without packets, the file named in
// the title, and the rows a filter left in the list's label.
#include "app/accelerator_filter.h"
#include "list_tools_test_support.h"
#include "ui/command_ids.h"
#include "ui/command_texts.h"
#include "ui/context_menu.h"
#include "ui/main_menu_bar.h"
#include "ui/post_capture_filtering.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace testsupport;

namespace {

class MainWindowMenus : public ListToolsFixture, public testing::Test
{
protected:
    const QString plainTitle = QString::fromUtf8("Quillmark for Velkor\u00AE LE");

    // A right click at a place of the list's viewport, as the mouse gives it.
    void rightClick(const QPoint &place)
    {
        QWidget *viewport = list().viewport();
        QMouseEvent press(QEvent::MouseButtonPress, place, viewport->mapToGlobal(place),
            Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
    }
    QPoint middleOfRow(int row) const { return list().visualRect(model().index(row, 1)).center(); }
    // The Menu key pressed while widget has the focus.
    void menuKey(QWidget *widget)
    {
        widget->setFocus();
        QContextMenuEvent event(
            QContextMenuEvent::Keyboard, QPoint(0, 0), widget->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(widget, &event);
    }
    // Runs the post-capture filter with this text.
    void filterFor(const QString &text)
    {
        runner = [text](QDialog &dialog) {
            auto *filtering = qobject_cast<CPostCaptureFiltering *>(&dialog);
            filtering->filterEdit()->setText(text);
            filtering->okButton()->click();
            return filtering->result();
        };
        command(ids::ID_POST_FILTER);
        runner = nullptr;
    }
    void loadFile(const std::string &path)
    {
        prompter->paths.push_back(QString::fromStdString(path));
        prompter->answers.push_back(true);
        command(ids::ID_LOAD_FILE);
    }
    QString listLabel() const
    {
        return qobject_cast<QLabel *>(dlg->control(ids::IDC_EVENT_LIST_LABEL))->text();
    }
    // Shows the window and makes it the active one, as window shortcuts need.
    void showActive()
    {
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    MainMenuBar &menuBar() const { return *dlg->mainMenuBar(); }
};

} // namespace

// After a rebuild that found no packets (a capture that got none, Refresh
// after Clear) the hint row is back, and the list's menu opens on it by
// mouse and by the Menu key, also from a control without a menu of its own.
TEST_F(MainWindowMenus, ListWithoutPacketsKeepsItsMenu)
{
    dlg->show();
    struct Case
    {
        const char *what;
        std::function<void()> empty;
    };
    const Case cases[] = {
        { "a capture file of no packets",
            [this] {
                writeFile(paths.workingCapturePath, buildSavefile({}));
                rebuild();
            } },
        { "Refresh after Clear",
            [this] {
                command(ids::ID_CLEAR_FILE);
                command(ids::ID_REFRESH);
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load({ Frame::Udp, Frame::Tcp });
        c.empty();
        ASSERT_TRUE(model().isHintRowShown());
        EXPECT_EQ(model().cellString(0, 1), "Right click here for more options");
        command(ids::ID_SHOW_COUNT);
        EXPECT_EQ(prompter->lastMessage(), "Current Event Count: 0");

        list().clearSelection();
        QStringList items;
        EXPECT_TRUE(opensMenu([&] { rightClick(middleOfRow(0)); }, &items));
        EXPECT_EQ(items.size(), int(kEventListMenu.size()));
        EXPECT_EQ(list().selectedRow(), 0);
        EXPECT_TRUE(opensMenu([&] { menuKey(&list()); }));
        EXPECT_TRUE(opensMenu([&] { menuKey(dlg->control(ids::IDC_START_STOP)); }));
    }
}

// A filter that matched no row leaves a list without rows: a right click
// anywhere in it still opens the menu, whose Refresh brings the rows back.
// Below the last row of a list with rows, a right click opens nothing.
TEST_F(MainWindowMenus, EmptiedListOpensTheMenuAnywhere)
{
    dlg->show();
    load({ Frame::Udp, Frame::Tcp, Frame::Arp });
    const QPoint belowTheRows = middleOfRow(2) + QPoint(0, 5 * list().rowHeight());
    EXPECT_FALSE(opensMenu([&] { rightClick(belowTheRows); }));

    filterFor(QStringLiteral("matches no row"));
    ASSERT_EQ(model().rowCount(), 0);
    EXPECT_FALSE(model().isHintRowShown());
    EXPECT_TRUE(opensMenu([&] { rightClick(QPoint(20, 20)); }));
    command(ids::ID_REFRESH);
    EXPECT_EQ(model().rowCount(), 3);
}

// The title names the file loaded or saved as and goes back to the plain
// title at Clear; the label tells how many of the capture's packets a filter
// left, until the rows are listed again.
TEST_F(MainWindowMenus, TitleAndLabelSayWhatIsShown)
{
    EXPECT_EQ(dlg->windowTitle(), plainTitle);
    EXPECT_EQ(listLabel(), "Event List");
    std::vector<TestPacket> packets;
    for (Frame kind : { Frame::Udp, Frame::Tcp, Frame::Arp, Frame::Udp })
        packets.push_back(TestPacket { listFrame(kind, 1) });
    const std::string trace = dir + "/trace.pcap";
    writeFile(trace, buildSavefile(packets));

    loadFile(trace);
    ASSERT_EQ(model().rowCount(), 4);
    EXPECT_EQ(dlg->windowTitle(), "trace.pcap \u2013 " + plainTitle);
    EXPECT_EQ(listLabel(), "Event List");

    filterFor(QStringLiteral("udp"));
    EXPECT_EQ(listLabel(), "Event List (2 of 4 packets shown)");
    filterFor(QStringLiteral("tcp")); // the rows left hold no TCP row
    EXPECT_EQ(listLabel(), "Event List (0 of 4 packets shown)");
    const QWidget *label = dlg->control(ids::IDC_EVENT_LIST_LABEL);
    EXPECT_FALSE(label->geometry().intersects(dlg->control(ids::IDC_MENU_HINT_LABEL)->geometry()));
    EXPECT_GE(label->width(), label->sizeHint().width());
    command(ids::ID_REFRESH);
    EXPECT_EQ(listLabel(), "Event List");
    EXPECT_EQ(dlg->windowTitle(), "trace.pcap \u2013 " + plainTitle); // the same file
    filterFor(QString()); // an empty text is in every row: no filter
    EXPECT_EQ(listLabel(), "Event List");

    // Save As names the saved file; Save Displayed names nothing new.
    prompter->paths.push_back(QString::fromStdString(dir + "/saved.cap"));
    command(ids::ID_SAVE_AS_FILE);
    ASSERT_TRUE(std::filesystem::exists(dir + "/saved.cap"));
    EXPECT_EQ(dlg->windowTitle(), "saved.cap \u2013 " + plainTitle);
    filterFor(QStringLiteral("arp"));
    prompter->paths.push_back(QString::fromStdString(dir + "/some.cap"));
    command(ids::ID_SAVE_DISPLAYED);
    ASSERT_TRUE(std::filesystem::exists(dir + "/some.cap"));
    EXPECT_EQ(dlg->windowTitle(), "saved.cap \u2013 " + plainTitle);
    EXPECT_EQ(listLabel(), "Event List (1 of 4 packets shown)");

    // A Load that fails keeps the title of the file still shown.
    const std::string notACapture = dir + "/notes.cap";
    writeFile(notACapture, Bytes { 'n', 'o', 't', 'e', 's' });
    loadFile(notACapture);
    EXPECT_EQ(dlg->windowTitle(), "saved.cap \u2013 " + plainTitle);

    // Qt's modified mark in a name is shown as the name has it.
    const std::string marked = dir + "/a[*]b.cap";
    writeFile(marked, buildSavefile(packets));
    loadFile(marked);
    dlg->show();
    ASSERT_NE(dlg->windowHandle(), nullptr);
    EXPECT_EQ(dlg->windowHandle()->title(), "a[*]b.cap \u2013 " + plainTitle);

    command(ids::ID_CLEAR_FILE);
    EXPECT_EQ(dlg->windowTitle(), plainTitle);
    EXPECT_EQ(listLabel(), "Event List");
}

// Every command of the list's menu and of the buttons is in the menu bar,
// under the same text, and the usual shortcuts are given once each.
TEST_F(MainWindowMenus, MenuBarHoldsEveryCommand)
{
    QStringList titles;
    for (QAction *menu : menuBar().actions())
        titles << menu->text();
    EXPECT_EQ(titles.join('|'), "&File|&Capture|&View|F&ind|&Statistics|&Help");

    std::vector<int> commands(kEventListMenu.begin(), kEventListMenu.end());
    for (int command : { int(ids::IDC_START_STOP), int(ids::IDOK_CLOSE), int(ids::ID_LIVE_ROWS),
             int(ids::ID_SORT_BY_VALUE), int(ids::ID_SHOW_STATISTICS), int(ids::ID_REMOTE_CAPTURE),
             int(ids::ID_SAVE_DISPLAYED) })
        commands.push_back(command);
    for (int command : commands) {
        if (command == 0)
            continue;
        SCOPED_TRACE(command);
        QAction *action = menuBar().action(command);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->text().isEmpty());
        EXPECT_EQ(action->text(), commandText(command));
    }

    const struct
    {
        int command;
        const char *keys;
    } shortcuts[] = {
        { ids::ID_LOAD_FILE, "Ctrl+O" },
        { ids::ID_SAVE_AS_FILE, "Ctrl+S" },
        { ids::ID_FIND_ANY_COLUMN, "Ctrl+F" },
        { ids::ID_FIND_NEXT, "F3" },
        { ids::ID_POST_FILTER, "Ctrl+L" },
        { ids::ID_REFRESH, "Ctrl+R" },
        { ids::IDM_ABOUTBOX, "F1" },
    };
    for (const auto &s : shortcuts)
        EXPECT_EQ(menuBar().action(s.command)->shortcut().toString(), s.keys) << s.command;
    std::set<QString> taken;
    for (QAction *action : menuBar().findChildren<QAction *>()) {
        if (!action->shortcut().isEmpty()) {
            EXPECT_TRUE(taken.insert(action->shortcut().toString()).second)
                << action->text().toStdString();
        }
    }

    // The template's controls lie below the menu bar.
    EXPECT_LE(menuBar().geometry().bottom(), dlg->control(ids::IDC_INTERFACE)->geometry().top());
}

// Each shortcut runs its command in the active window.
TEST_F(MainWindowMenus, ShortcutsRunTheirCommands)
{
    load({ Frame::Udp, Frame::Tcp, Frame::Udp });
    ASSERT_NO_FATAL_FAILURE(showActive());
    std::vector<QString> dialogs;
    runner = [&](QDialog &dialog) {
        dialogs.push_back(dialog.windowTitle());
        return int(QDialog::Rejected);
    };
    QWidget *focus = &list();
    focus->setFocus();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(focus, key, modifiers);
        dlg->jobs().waitUntilIdle();
    };

    press(Qt::Key_O);
    ASSERT_EQ(prompter->filePrompts.size(), 1u);
    EXPECT_EQ(prompter->filePrompts.back().title, "Load Previously Saved Packet Capture File");
    press(Qt::Key_S);
    ASSERT_EQ(prompter->filePrompts.size(), 2u);
    EXPECT_EQ(prompter->filePrompts.back().title, "Save Packet Capture File As");

    listsearch::listSearchText() = "udp";
    press(Qt::Key_F3, Qt::NoModifier);
    EXPECT_EQ(list().selectedRow(), 0);
    press(Qt::Key_F3, Qt::NoModifier);
    EXPECT_EQ(list().selectedRow(), 2);

    press(Qt::Key_F);
    press(Qt::Key_L);
    press(Qt::Key_F1, Qt::NoModifier);
    EXPECT_EQ(dialogs,
        (std::vector<QString> { "Find", "Post Capture Filtering",
            QString::fromUtf8("About Velkor\u00AE LE Quillmark") }));

    model().setRowOrder({ 1 });
    press(Qt::Key_R);
    EXPECT_EQ(model().rowCount(), 3);
    EXPECT_TRUE(prompter->messages.empty());
}

// The program's F3 accelerator and the menu bar's F3 together find the next
// match once per press.
TEST_F(MainWindowMenus, F3WithTheAcceleratorRunsOnce)
{
    load({ Frame::Udp, Frame::Tcp, Frame::Udp, Frame::Tcp, Frame::Udp });
    ASSERT_NO_FATAL_FAILURE(showActive());
    AcceleratorFilter accelerator;
    accelerator.setTarget(dlg.get());
    qApp->installEventFilter(&accelerator);
    listsearch::listSearchText() = "udp";
    list().setFocus();
    for (int expected : { 0, 2, 4 }) {
        QTest::keyClick(&list(), Qt::Key_F3);
        dlg->jobs().waitUntilIdle();
        EXPECT_EQ(list().selectedRow(), expected);
    }
    qApp->removeEventFilter(&accelerator);
}

// The items of the buttons' commands follow the buttons (disabled with
// them, Start turning to Stop), also for their shortcuts; the others stay
// enabled as in the list's menu, and the settings show their check mark.
TEST_F(MainWindowMenus, MenuStateFollowsButtonsAndSettings)
{
    ASSERT_NO_FATAL_FAILURE(showActive());
    QMenu *fileMenu = menuBar().actions().front()->menu();
    ASSERT_NE(fileMenu, nullptr);
    QWidget *loadButton = dlg->control(ids::IDC_LOAD);
    auto *startButton = qobject_cast<QAbstractButton *>(dlg->control(ids::IDC_START_STOP));

    // As a capture sets them; the menus look when they open.
    loadButton->setEnabled(false);
    startButton->setText(QStringLiteral("Stop Capture"));
    emit fileMenu->aboutToShow();
    EXPECT_FALSE(menuBar().action(ids::ID_LOAD_FILE)->isEnabled());
    EXPECT_EQ(menuBar().action(ids::IDC_START_STOP)->text(), "Stop Capture");
    EXPECT_TRUE(menuBar().action(ids::ID_REFRESH)->isEnabled());
    EXPECT_TRUE(menuBar().action(ids::ID_SAVE_DISPLAYED)->isEnabled());
    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(prompter->filePrompts.empty());

    loadButton->setEnabled(true);
    startButton->setText(QStringLiteral("Start Capture"));
    emit fileMenu->aboutToShow();
    EXPECT_TRUE(menuBar().action(ids::ID_LOAD_FILE)->isEnabled());
    EXPECT_EQ(menuBar().action(ids::IDC_START_STOP)->text(), "Start Capture");

    QAction *liveRows = menuBar().action(ids::ID_LIVE_ROWS);
    ASSERT_TRUE(liveRows->isCheckable());
    const bool before = liveRows->isChecked();
    liveRows->trigger();
    EXPECT_EQ(liveRows->isChecked(), !before);
    EXPECT_EQ(toggleCommandIsOn(ids::ID_LIVE_ROWS), !before);
    liveRows->trigger();
    EXPECT_EQ(toggleCommandIsOn(ids::ID_LIVE_ROWS), before);
}
