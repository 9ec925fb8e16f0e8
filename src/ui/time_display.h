// The "Time Display" choice: how the event list shows capture times, stored
// as Settings/TimeDisplay ("date", "first", "previous" or "reference";
// default "date"), and its submenu, the same in the context menu and the
// menu bar.
#pragma once

#include "decode/time_text.h"

#include <QMenu>

#include <optional>
#include <span>

decode::TimeForm timeDisplayForm();
void setTimeDisplayForm(decode::TimeForm form);

// The submenu's commands in order, separators as 0.
extern const std::span<const int> kTimeDisplayMenu;

// The form a command of the submenu picks; none for any other command.
std::optional<decode::TimeForm> timeFormOfCommand(int command);

// Adds the submenu to menu, its forms one exclusive group with the chosen
// one checked; each action's data is its command id.
QMenu *addTimeDisplayMenu(QMenu *menu);
