/*
 * Turns one static table into the event list's context menu. Each row becomes either a separator
 * or an action, so table order is menu order. No action is connected to a handler here; the
 * command id stored in its data is what tells a caller which entry was chosen. Two entries are
 * checkable and take their state from the current settings while the menu is built.
 */
#include "ui/context_menu.h"

#include "ui/command_ids.h"
#include "ui/live_rows.h"
#include "ui/sort_list_ctrl.h"

#include <iterator>

using namespace ids;

// The header's extern declarations give this const table and its size external linkage; without
// them both would be local to this file.
const MenuItem kEventListMenu[] = {
    { ID_VIEW_PACKET, "View Selected Single Packet Data in built-in Hex Viewer" },
    { ID_EXTERNAL_ANALYZER, "View All Packet Capture Data in external Network Protocol Analyzer" },
    { 0, nullptr },
    { ID_AUTOSIZE, "Autosize Event List Columns" },
    { ID_SHOW_COUNT, "Show Event List Count" },
    { ID_LIVE_ROWS, "Show Packets While Capturing" },
    { ID_SORT_BY_VALUE, "Sort Numbers and Addresses by Value" },
    { ID_VIEW_REPORT, "View Event List in &Web Browser" },
    { ID_SHOW_STATISTICS, "Show Capture Statistics..." },
    { ID_REMOTE_CAPTURE, "Capture on a Remote Host..." },
    { 0, nullptr },
    { ID_FIND_IN_COLUMN, "Find text in a specific column" },
    { ID_FIND_ANY_COLUMN, "Find text in any column" },
    { ID_FIND_NEXT, "Find next match" },
    { 0, nullptr },
    { ID_FIND_IN_PACKET, "Find text in a Packet" },
    { ID_FIND_NEXT_IN_PACKET, "Find next matching text in a Packet" },
    { 0, nullptr },
    { ID_POST_FILTER, "Filter the Event List after Packet Capture" },
    { ID_REFRESH, "Refresh Event List from Working Packet Capture File" },
    { 0, nullptr },
    { ID_COPY_ROW, "Copy Selected Row to Clipboard" },
    { ID_COPY_ALL, "Copy All Rows to Clipboard" },
    { 0, nullptr },
    { ID_SAVE_AS_FILE, "Save Working Packet Capture File As..." },
    { ID_SAVE_DISPLAYED, "Save Displayed Packets As..." },
    { ID_LOAD_FILE, "Load Saved Packet Capture File..." },
    { ID_EXPORT_PACKET, "Export a Selected Single Packet as a Capture File..." },
    { 0, nullptr },
    { ID_CLEAR_FILE, "Clear Display and Working Packet Capture File" },
    { 0, nullptr },
    { IDM_ABOUTBOX, "About Quillmark..." },
};
const int kEventListMenuSize = int(std::size(kEventListMenu));

// A parent, when given, deletes the menu; with null the caller has to.
QMenu *buildEventListMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral(" "), parent);
    for (const MenuItem &item : kEventListMenu) {
        // Zero marks a separator, so no real command can use id 0.
        if (item.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.command);
        // The ticks are a snapshot: a menu kept while either setting changes would go on showing
        // the old state.
        if (item.command == ID_LIVE_ROWS || item.command == ID_SORT_BY_VALUE) {
            action->setCheckable(true);
            action->setChecked(item.command == ID_LIVE_ROWS ? liveRowsEnabled() : sortByValueEnabled());
        }
    }
    return menu;
}
