// The main window's menu bar: every command of the window, grouped by menu,
// with the usual shortcuts. Each item runs the same command id as the context
// menu or the button it stands for.
#pragma once

#include <QMenuBar>

#include <functional>
#include <span>

struct MenuBarItem
{
    int command; // 0 for a separator
    const char *shortcut; // as QKeySequence reads it; null for none
    // The button whose enabling (and, for Start/Stop, text) the item
    // follows; 0: always enabled, as in the context menu.
    int button;
};

struct MenuBarMenu
{
    const char *title;
    std::span<const MenuBarItem> items;
};

extern const std::span<const MenuBarMenu> kMenuBarMenus;

class MainMenuBar : public QMenuBar
{
    Q_OBJECT
public:
    // control gives the dialog's button of an id.
    MainMenuBar(std::function<QWidget *(int)> control, QWidget *parent);

    // The item of a command, or null.
    QAction *action(int command) const;
    // Enabling, texts and check marks as the buttons and settings are now.
    void updateStates();

signals:
    void commandChosen(int command);

private:
    // Runs the item's command when chosen.
    void addItem(QAction *action, const MenuBarItem &item);

    std::function<QWidget *(int)> m_control;
    std::vector<std::pair<QAction *, MenuBarItem>> m_items;
};
