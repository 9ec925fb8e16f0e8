// Context menu 253 of the event list: its items in order, separators as 0.
#pragma once

#include <QMenu>

struct MenuItem
{
    int command; // 0 for a separator
    const char *text;
};

extern const MenuItem kEventListMenu[];
extern const int kEventListMenuSize;

// Builds the menu; each action's data is its command id.
QMenu *buildEventListMenu(QWidget *parent);
