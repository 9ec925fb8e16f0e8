// Fixed texts of the main window and its menu.
#pragma once

namespace texts {

inline constexpr char kAppTitle[] = "Quillmark for Velkor\u00AE LE";
inline constexpr char kStartCapture[] = "Start Capture";
inline constexpr char kStopCapture[] = "Stop Capture";
inline constexpr char kStartTooltip[] = "Start Capturing Packets";
inline constexpr char kCloseTooltip[] = "Close App";
inline constexpr char kAboutTooltip[] = "About Quillmark";
inline constexpr char kSystemMenuAbout[] = "&About Quillmark...";
inline constexpr char kEventCount[] = "Current Event Count: %1";
inline constexpr char kClose[] = "Close";
// The window title while it shows a loaded or saved file: its name, then the title.
inline constexpr char kTitleWithFile[] = "%1 \u2013 %2";
inline constexpr char kEventListLabel[] = "Event List";
// While a post-capture filter hides rows: the rows shown, the capture's packets.
inline constexpr char kEventListFiltered[] = "Event List (%1 of %2 packets shown)";

// The capture limits dialog.
inline constexpr char kCaptureLimitsTitle[] = "Capture Limits";
inline constexpr char kStopAfter[] = "Stop after";
inline constexpr char kLimitPackets[] = "packets";
inline constexpr char kLimitMegabytes[] = "megabytes";
inline constexpr char kLimitMinutes[] = "minutes";
inline constexpr char kRingKeepNewest[] = "Keep only the newest";
inline constexpr char kRingInFilesOf[] = "megabytes, in files of";

} // namespace texts
