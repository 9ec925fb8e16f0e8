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

} // namespace texts
