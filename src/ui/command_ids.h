// Control, command, timer and resource ids of the main window and its menu.
#pragma once

namespace ids {

// Controls of the main dialog.
enum Control {
    IDOK_CLOSE = 1,
    IDC_INTERFACE = 1005,
    IDC_START_STOP = 1001,
    IDC_LOCAL_IPS_ONLY = 1003,
    IDC_FILTER_BY_IP = 1013,
    IDC_IP_ADDRESS = 1004,
    IDC_FILTER_BY_PORT = 1019,
    IDC_PORT = 1020,
    IDC_ALLOW_ALL = 1011,
    IDC_ALLOW_SELECTED = 1012,
    IDC_TCP = 1008,
    IDC_UDP = 1009,
    IDC_ICMP = 1010,
    IDC_IGMP = 1018,
    IDC_ARP = 1032,
    IDC_EVENT_LIST = 1007,
    IDC_TCP_UDP_ONLY = 1039,
    IDC_COUNT_LABEL = 1031,
    IDC_CLEAR = 1033,
    IDC_SAVE_AS = 1034,
    IDC_LOAD = 1035,
    IDC_ABOUT = 1037,
    IDC_PACKET_COUNTER = 1036,
    IDC_EVENT_LIST_LABEL = 1040, // "Event List", with the shown rows while a filter is active
    IDC_MENU_HINT_LABEL = 1041, // "Right click in the event list for options menu."
};

// Commands of context menu 253 (and the system menu's About item).
enum Command {
    ID_VIEW_PACKET = 32771,
    ID_SHOW_COUNT = 32772,
    ID_FIND_IN_COLUMN = 32773,
    ID_CLEAR_FILE = 32774,
    ID_AUTOSIZE = 32775,
    ID_FIND_ANY_COLUMN = 32776,
    ID_FIND_NEXT = 32777,
    ID_SAVE_AS_FILE = 32778,
    ID_LOAD_FILE = 32779,
    ID_POST_FILTER = 32780,
    ID_REFRESH = 32781,
    ID_EXPORT_PACKET = 32782,
    ID_VIEW_REPORT = 32783,
    ID_FIND_IN_PACKET = 32784,
    ID_FIND_NEXT_IN_PACKET = 32785,
    ID_EXTERNAL_ANALYZER = 32786,
    ID_COPY_ROW = 32794,
    ID_COPY_ALL = 32795,
    ID_SHOW_STATISTICS = 32798,
    ID_LIVE_ROWS = 32799, // "Show Packets While Capturing", checkable
    ID_SORT_BY_VALUE = 32805, // "Sort Numbers and Addresses by Value", checkable
    ID_SAVE_DISPLAYED = 32806, // "Save Displayed Packets As..."
    ID_REMOTE_CAPTURE = 32807, // "Capture on a Remote Host..."
    ID_TIME_DISPLAY = 32808, // the "Time Display" submenu (time_display.h)
    ID_TIME_DATE = 32809, // its forms, one checked
    ID_TIME_SINCE_FIRST = 32810,
    ID_TIME_SINCE_PREVIOUS = 32811,
    ID_TIME_SINCE_REFERENCE = 32812,
    ID_SET_TIME_REFERENCE = 32813, // "Set Selected Packet as Reference"
    ID_FILTER_EXPRESSION = 32820, // "Filter with an Expression..."
    ID_CAPTURE_EXPRESSION = 32821, // "Capture Filter Expression..."
    ID_SHOW_CONVERSATIONS = 32822, // "Show Conversations..."
    ID_FOLLOW_STREAM = 32823, // "Follow Stream"
    ID_CAPTURE_LIMITS = 32830, // "Capture Limits..."
    IDM_ABOUTBOX = 16,
};

// Timers of the main dialog.
enum Timer {
    TIMER_MIN_SIZE = 1007,
    TIMER_REBUILD = 1011,
};

} // namespace ids
