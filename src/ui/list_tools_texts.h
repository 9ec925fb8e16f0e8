// Fixed texts of the list tools: find in the list, the post-capture filter,
// the hyperlink and the About box.
#pragma once

namespace listtexts {

// Find dialogs (templates 152 and 133).
inline constexpr char kFindCaption[] = "Find";
inline constexpr char kFindInColumnCaption[] = "Find in a column";
inline constexpr char kFindWhat[] = "Find what:";
inline constexpr char kFindFirst[] = "Find First";
inline constexpr char kCancel[] = "Cancel";
inline constexpr char kClearHistory[] = "C";
inline constexpr char kFindNextHint[]
    = "Press F3 or use the right-click menu to find next occurrences.";
inline constexpr char kInColumn[] = "In Column...";
inline constexpr char kFindHistorySection[] = "Find MRU";
inline constexpr char kHistoryValueFormat[] = "Query #%d";
inline constexpr char kNotFound[] = "Could not find the search text.";

// Progress texts of the list's long operations, and what a cancelled rebuild leaves.
inline constexpr char kRebuildingList[] = "Listing the packets of the capture file...";
inline constexpr char kSortingList[] = "Sorting the event list...";
inline constexpr char kSearchingList[] = "Searching the event list...";
inline constexpr char kFilteringList[] = "Filtering the event list...";
inline constexpr char kRebuildCancelled[]
    = "Only the first %1 packets are listed: the rebuild was cancelled.";

// Post-capture filter (template 134).
inline constexpr char kFilterCaption[] = "Post Capture Filtering";
inline constexpr char kOk[] = "OK";
inline constexpr char kFilterExplanation[]
    = "All entry rows NOT containing this text will be deleted from the display. They are not "
      "deleted from the capture database. Use Refresh Event List from Working Packet Capture "
      "File to undo changes.";
inline constexpr char kAcceptTooltip[] = "Accept Changes";
inline constexpr char kCancelTooltip[] = "Cancel";

// The filter expression dialogs: the list's filter and the capture's own expression.
inline constexpr char kExpressionCaption[] = "Filter with an Expression";
inline constexpr char kExpressionExplanation[]
    = "Rows whose packets do not match this capture filter expression (as tcpdump reads it) will be "
      "removed from the display. Use Refresh Event List from Working Packet Capture File to show all again.";
inline constexpr char kCaptureExpressionCaption[] = "Capture Filter Expression";
inline constexpr char kCaptureExpressionExplanation[]
    = "Packets must match this capture filter expression as well as the Capture Filtering choices. "
      "Leave it empty for none.";
inline constexpr char kExpressionLabel[] = "Expression:";
inline constexpr char kExpressionHistorySection[] = "Expression MRU";
// A libpcap reason follows.
inline constexpr char kExpressionRefused[] = "This filter expression cannot be used:\n%1";

// About box (template 100).
inline constexpr char kAboutCaption[] = "About Velkor\u00AE LE Quillmark";
inline constexpr char kProductLine[] = "Quillmark for Velkor\u00AE LE";
inline constexpr char kVersionLine[] = "Version 1.0";
inline constexpr char kCloseWindowTooltip[] = "Close window";
// The vendor's web site: a reserved example domain.
inline constexpr char kVendorAddress[] = "https://www.example.com/";

// Hyperlink failures.
inline constexpr char kUnableToOpenLink[] = "Unable to open hyperlink:\n\n";
inline constexpr char kUnknownLinkError[] = "Unknown Error (%d) occurred.";

} // namespace listtexts
