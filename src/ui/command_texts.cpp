#include "ui/command_texts.h"

#include "ui/command_ids.h"
#include "ui/live_rows.h"
#include "ui/sort_list_ctrl.h"
#include "ui/time_display.h"
#include "ui/ui_texts.h"

using namespace ids;

namespace {

struct CommandText
{
    int command;
    const char *text;
};

const CommandText kCommandTexts[] = {
    { ID_VIEW_PACKET, "View Selected Single Packet Data in built-in Hex Viewer" },
    { ID_FOLLOW_STREAM, "Follow Stream" },
    { ID_EXTERNAL_ANALYZER, "View All Packet Capture Data in external Network Protocol Analyzer" },
    { ID_AUTOSIZE, "Autosize Event List Columns" },
    { ID_SHOW_COUNT, "Show Event List Count" },
    { ID_LIVE_ROWS, "Show Packets While Capturing" },
    { ID_SORT_BY_VALUE, "Sort Numbers and Addresses by Value" },
    { ID_VIEW_REPORT, "View Event List in &Web Browser" },
    { ID_SHOW_STATISTICS, "Show Capture Statistics..." },
    { ID_SHOW_CONVERSATIONS, "Show Conversations..." },
    { ID_REMOTE_CAPTURE, "Capture on a Remote Host..." },
    { ID_TIME_DISPLAY, "Time Display" },
    { ID_TIME_DATE, "Date and Time of Day" },
    { ID_TIME_SINCE_FIRST, "Seconds Since First Packet" },
    { ID_TIME_SINCE_PREVIOUS, "Seconds Since Previous Shown Packet" },
    { ID_TIME_SINCE_REFERENCE, "Seconds Since Reference Packet" },
    { ID_SET_TIME_REFERENCE, "Set Selected Packet as Reference" },
    { ID_CAPTURE_EXPRESSION, "Capture Filter Expression..." },
    { ID_CAPTURE_LIMITS, "Capture Limits..." },
    { ID_FIND_IN_COLUMN, "Find text in a specific column" },
    { ID_FIND_ANY_COLUMN, "Find text in any column" },
    { ID_FIND_NEXT, "Find next match" },
    { ID_FIND_IN_PACKET, "Find text in a Packet" },
    { ID_FIND_NEXT_IN_PACKET, "Find next matching text in a Packet" },
    { ID_POST_FILTER, "Filter the Event List after Packet Capture" },
    { ID_FILTER_EXPRESSION, "Filter with an Expression..." },
    { ID_REFRESH, "Refresh Event List from Working Packet Capture File" },
    { ID_COPY_ROW, "Copy Selected Row to Clipboard" },
    { ID_COPY_ALL, "Copy All Rows to Clipboard" },
    { ID_SAVE_AS_FILE, "Save Working Packet Capture File As..." },
    { ID_SAVE_DISPLAYED, "Save Displayed Packets As..." },
    { ID_LOAD_FILE, "Load Saved Packet Capture File..." },
    { ID_EXPORT_PACKET, "Export a Selected Single Packet as a Capture File..." },
    { ID_CLEAR_FILE, "Clear Display and Working Packet Capture File" },
    { IDM_ABOUTBOX, "About Quillmark..." },
    // The buttons' own commands: their texts are the buttons' (Start
    // follows the button to "Stop Capture").
    { IDC_START_STOP, texts::kStartCapture },
    { IDOK_CLOSE, texts::kClose },
};

} // namespace

QString commandText(int command)
{
    for (const CommandText &entry : kCommandTexts) {
        if (entry.command == command)
            return QString::fromUtf8(entry.text);
    }
    return {};
}

bool isToggleCommand(int command)
{
    return command == ID_LIVE_ROWS || command == ID_SORT_BY_VALUE
        || timeFormOfCommand(command).has_value();
}

bool toggleCommandIsOn(int command)
{
    if (const std::optional<decode::TimeForm> form = timeFormOfCommand(command))
        return *form == timeDisplayForm();
    switch (command) {
    case ID_LIVE_ROWS:
        return liveRowsEnabled();
    case ID_SORT_BY_VALUE:
        return sortByValueEnabled();
    default:
        return false;
    }
}
