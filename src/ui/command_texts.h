// The text every command has in the window's menus, and the commands that are
// an on/off choice, for the context menu and the menu bar alike.
#pragma once

#include <QString>

// The command's menu text; empty for an id that is no menu command.
QString commandText(int command);
// Commands shown with a check mark: a setting the command turns on and off.
bool isToggleCommand(int command);
bool toggleCommandIsOn(int command);
