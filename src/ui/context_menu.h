// Context menu 253 of the event list: its commands in order, separators as 0.
#pragma once

#include <QMenu>

#include <span>

// The menu holds the list's own commands; the window's other commands are
// in the menu bar (main_menu_bar.h).
extern const std::span<const int> kEventListMenu;

// Builds the menu; each action's data is its command id.
QMenu *buildEventListMenu(QWidget *parent);
