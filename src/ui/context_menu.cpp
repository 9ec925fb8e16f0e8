#include "ui/context_menu.h"

#include "ui/command_ids.h"
#include "ui/command_texts.h"
#include "ui/time_display.h"

using namespace ids;

namespace {
const int kMenuCommands[] = {
    ID_VIEW_PACKET,
    ID_FOLLOW_STREAM,
    ID_EXTERNAL_ANALYZER,
    0,
    ID_AUTOSIZE,
    ID_SHOW_COUNT,
    ID_LIVE_ROWS,
    ID_SORT_BY_VALUE,
    ID_TIME_DISPLAY,
    ID_VIEW_REPORT,
    ID_SHOW_STATISTICS,
    ID_SHOW_CONVERSATIONS,
    ID_REMOTE_CAPTURE,
    ID_CAPTURE_EXPRESSION,
    ID_CAPTURE_LIMITS,
    0,
    ID_FIND_IN_COLUMN,
    ID_FIND_ANY_COLUMN,
    ID_FIND_NEXT,
    0,
    ID_FIND_IN_PACKET,
    ID_FIND_NEXT_IN_PACKET,
    0,
    ID_POST_FILTER,
    ID_FILTER_EXPRESSION,
    ID_REFRESH,
    0,
    ID_COPY_ROW,
    ID_COPY_ALL,
    0,
    ID_SAVE_AS_FILE,
    ID_SAVE_DISPLAYED,
    ID_LOAD_FILE,
    ID_EXPORT_PACKET,
    0,
    ID_CLEAR_FILE,
    0,
    IDM_ABOUTBOX,
};
} // namespace

const std::span<const int> kEventListMenu(kMenuCommands);

QMenu *buildEventListMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral(" "), parent);
    for (const int command : kEventListMenu) {
        if (command == 0) {
            menu->addSeparator();
            continue;
        }
        if (command == ID_TIME_DISPLAY) {
            addTimeDisplayMenu(menu);
            continue;
        }
        QAction *action = menu->addAction(commandText(command));
        action->setData(command);
        if (isToggleCommand(command)) {
            action->setCheckable(true);
            action->setChecked(toggleCommandIsOn(command));
        }
    }
    return menu;
}
