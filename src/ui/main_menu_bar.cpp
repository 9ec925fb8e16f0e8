#include "ui/main_menu_bar.h"

#include "ui/command_ids.h"
#include "ui/command_texts.h"
#include "ui/time_display.h"

#include <QAbstractButton>
#include <QMenu>

using namespace ids;

namespace {

const MenuBarItem kFileMenu[] = {
    { ID_LOAD_FILE, "Ctrl+O", IDC_LOAD },
    { ID_SAVE_AS_FILE, "Ctrl+S", IDC_SAVE_AS },
    { ID_SAVE_DISPLAYED, nullptr, 0 },
    { ID_EXPORT_PACKET, nullptr, 0 },
    { 0, nullptr, 0 },
    { ID_COPY_ROW, nullptr, 0 },
    { ID_COPY_ALL, nullptr, 0 },
    { 0, nullptr, 0 },
    { ID_CLEAR_FILE, nullptr, IDC_CLEAR },
    { 0, nullptr, 0 },
    { IDOK_CLOSE, "Ctrl+Q", IDOK_CLOSE },
};

const MenuBarItem kCaptureMenu[] = {
    { IDC_START_STOP, nullptr, IDC_START_STOP },
    { ID_REMOTE_CAPTURE, nullptr, 0 },
    { ID_CAPTURE_EXPRESSION, nullptr, 0 },
    { ID_CAPTURE_LIMITS, nullptr, 0 },
    { 0, nullptr, 0 },
    { ID_LIVE_ROWS, nullptr, 0 },
};

const MenuBarItem kViewMenu[] = {
    { ID_VIEW_PACKET, nullptr, 0 },
    { ID_FOLLOW_STREAM, nullptr, 0 },
    { ID_EXTERNAL_ANALYZER, nullptr, 0 },
    { ID_VIEW_REPORT, nullptr, 0 },
    { 0, nullptr, 0 },
    { ID_AUTOSIZE, nullptr, 0 },
    { ID_SORT_BY_VALUE, nullptr, 0 },
    { ID_TIME_DISPLAY, nullptr, 0 },
    { 0, nullptr, 0 },
    { ID_POST_FILTER, "Ctrl+L", 0 },
    { ID_FILTER_EXPRESSION, "Ctrl+E", 0 },
    { ID_REFRESH, "Ctrl+R", 0 },
};

const MenuBarItem kFindMenu[] = {
    { ID_FIND_ANY_COLUMN, "Ctrl+F", 0 },
    { ID_FIND_IN_COLUMN, nullptr, 0 },
    { ID_FIND_NEXT, "F3", 0 },
    { 0, nullptr, 0 },
    { ID_FIND_IN_PACKET, nullptr, 0 },
    { ID_FIND_NEXT_IN_PACKET, nullptr, 0 },
};

const MenuBarItem kStatisticsMenu[] = {
    { ID_SHOW_COUNT, nullptr, 0 },
    { ID_SHOW_STATISTICS, nullptr, 0 },
    { ID_SHOW_CONVERSATIONS, nullptr, 0 },
};

const MenuBarItem kHelpMenu[] = {
    { IDM_ABOUTBOX, "F1", IDC_ABOUT },
};

const MenuBarMenu kMenus[] = {
    { "&File", kFileMenu },
    { "&Capture", kCaptureMenu },
    { "&View", kViewMenu },
    { "F&ind", kFindMenu },
    { "&Statistics", kStatisticsMenu },
    { "&Help", kHelpMenu },
};

} // namespace

const std::span<const MenuBarMenu> kMenuBarMenus(kMenus);

MainMenuBar::MainMenuBar(std::function<QWidget *(int)> control, QWidget *parent)
    : QMenuBar(parent)
    , m_control(std::move(control))
{
    for (const MenuBarMenu &entry : kMenuBarMenus) {
        QMenu *menu = addMenu(QString::fromUtf8(entry.title));
        for (const MenuBarItem &item : entry.items) {
            if (item.command == 0) {
                menu->addSeparator();
                continue;
            }
            if (item.command == ID_TIME_DISPLAY) {
                QMenu *submenu = addTimeDisplayMenu(menu);
                m_items.emplace_back(submenu->menuAction(), item); // opens, runs nothing
                for (QAction *action : submenu->actions()) {
                    if (!action->isSeparator())
                        addItem(action, MenuBarItem { action->data().toInt(), nullptr, 0 });
                }
                continue;
            }
            QAction *action = menu->addAction(commandText(item.command));
            action->setData(item.command);
            if (item.shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
            action->setCheckable(isToggleCommand(item.command));
            addItem(action, item);
        }
        connect(menu, &QMenu::aboutToShow, this, &MainMenuBar::updateStates);
    }
}

void MainMenuBar::addItem(QAction *action, const MenuBarItem &item)
{
    // The check mark shows the setting, which the command turns over.
    connect(action, &QAction::triggered, this, [this, command = item.command] {
        emit commandChosen(command);
        updateStates();
    });
    m_items.emplace_back(action, item);
}

QAction *MainMenuBar::action(int command) const
{
    for (const auto &[action, item] : m_items) {
        if (item.command == command)
            return action;
    }
    return nullptr;
}

void MainMenuBar::updateStates()
{
    for (const auto &[action, item] : m_items) {
        if (item.button) {
            QWidget *button = m_control(item.button);
            action->setEnabled(button && button->isEnabled());
            // Start follows its button to "Stop Capture" and back.
            if (item.command == IDC_START_STOP) {
                if (auto *pushButton = qobject_cast<QAbstractButton *>(button))
                    action->setText(pushButton->text());
            }
        }
        if (action->isCheckable())
            action->setChecked(toggleCommandIsOn(item.command));
    }
}
