// Every text that live capture shows to the user, in one place.
//
// The texts are kept exactly as the product has always shown them, line
// breaks ("\r\n") included; a window that shows them may turn "\r\n" into its
// own line break. "%s" places are filled by formatMessage() in order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace capture::messages {

// Start-up discovery: the device list failed or was empty (one %s: libpcap's error text).
inline constexpr std::string_view kDeviceListFailedAtStartup
    = "Error: Unable to locate a supported network interface.\r\n"
      "WinPcap may not be operating. Please run the command 'net start npf' (no quotes) at an "
      "admin command prompt. Then exit and restart this program.\r\n"
      "Error message from WinPcap:\r\n%s";

// Shown when filling the interface combo box adds no line.
inline constexpr std::string_view kNoInterfacesFound
    = "Problem: no WinPcap compatible interfaces were found at startup.";

// Capture thread: no interface line was selected.
inline constexpr std::string_view kInterfaceSelectionProblem = "Interface selection problem.";

// Capture thread: the device list failed or was empty (one %s: libpcap's error text).
inline constexpr std::string_view kDeviceListFailedAtCapture
    = "Error: Unable to locate a supported network interface.\r\n"
      "WinPcap may not be operating. Please run the command 'net start npf' (no quotes) at a "
      "command prompt. Then exit and restart this program.\r\n"
      "Error message from WinPcap:\r\n%s";

// Capture thread: no capture device has the chosen adapter's name.
inline constexpr std::string_view kNoDeviceForInterface
    = "Error: Unable to associate device name with interface.\r\n"
      "Please exit and restart Quillmark.";

// Capture thread: both live opens failed. Five %s: device description, device
// name, interface address, promiscuous error, non-promiscuous error.
inline constexpr std::string_view kOpenFailed
    = "Error:pcap_open: Cannot open WinPcap interface.\r\n"
      "Please check WinPcap Interface IP selection or contact tech support.\r\n\r\n"
      "Description: %s\r\nDevice Name:%s\r\nIPv4: %s\r\nProm Error: %s\r\nNo Prom Error: %s";

// Follows kOpenFailed, after a blank line, when the opens failed for lack of
// rights; the command line ends with the running program's path.
inline constexpr std::string_view kCaptureRightsHint
    = "To capture without running as root, give the capture helper the capture rights once:";
inline constexpr std::string_view kSetcapCommand = "sudo setcap cap_net_raw,cap_net_admin=ep ";

// The hint that follows kOpenFailed's text, from the blank line on, naming
// the capture helper's path (quoted for the shell when it needs to be).
std::string captureRightsAdvice(const std::string &helperPath);

// The capture helper (brindle-capture) could not be started. Two %s: its
// path and the reason.
inline constexpr std::string_view kHelperStartFailed
    = "Error: cannot start the capture helper.\r\nProgram: %s\r\nReason: %s";
// The helper ended without closing the capture as asked, or said something
// that is not a report. One %s: how it ended.
inline constexpr std::string_view kHelperEndedUnexpectedly
    = "Error: the capture helper ended unexpectedly (%s).\r\n"
      "The capture has stopped; the working capture file keeps the packets written before.";
inline constexpr std::string_view kHelperUnreadableReport = "it sent a report that cannot be read";
// Its report stream ended while it went on running, so it was ended.
inline constexpr std::string_view kHelperKeptRunning = "it stopped reporting but went on running";
// The helper would not capture on the device. One %s: its reason.
inline constexpr std::string_view kHelperRefusedDevice
    = "Error: the capture helper refused the interface: %s.\r\n"
      "It captures only on Ethernet network interfaces.";
// The helper could not give up its capabilities, so it captured nothing.
// One %s: the reason.
inline constexpr std::string_view kHelperKeptRights
    = "Error: the capture helper could not give up its capture rights (%s).\r\n"
      "No packets were captured.";

inline constexpr std::string_view kFilterCompileFailed
    = "Error: problem compiling filter.\r\nPlease exit and restart Quillmark.";
inline constexpr std::string_view kFilterSetFailed
    = "Error: problem activating packet filter.\r\nPlease exit and restart Quillmark.";

// Port edit validation.
inline constexpr std::string_view kEnterAnInteger = "Enter an integer.";
inline constexpr std::string_view kEnterPortInRange = "Enter an integer between 1 and 65535.";

// Commands that refuse while a capture runs (the dialog shows these).
inline constexpr std::string_view kRefuseReadWhileCapturing
    = "Sorry, cannot access packet database while capturing packets.";
inline constexpr std::string_view kRefuseChangeDisplayWhileCapturing
    = "Sorry, cannot change display while capturing packets.";
inline constexpr std::string_view kRefuseClearWhileCapturing
    = "Sorry, cannot clear display or database while capturing packets.";

// Capture on a Remote Host: the host text cannot be used. Two %s: the text
// and why (remote_command.h).
inline constexpr std::string_view kRemoteTargetInvalid
    = "The remote host \"%s\" cannot be used: %s.\r\nEnter it as [user@]host[:port].";
inline constexpr std::string_view kRemoteInterfaceMissing = "Enter the interface to capture on the remote host.";
// ssh could not be started. Two %s: its path and the reason.
inline constexpr std::string_view kSshStartFailed = "Error: cannot start ssh.\r\nProgram: %s\r\nReason: %s";
// The remote capture ended before its stream began, or after. Three %s: the
// host, the cause, and kRemoteErrorOutput with what ssh and the remote
// command wrote to standard error (or nothing).
inline constexpr std::string_view kRemoteCaptureFailed
    = "Error: the capture on the remote host %s did not start: %s.%s";
inline constexpr std::string_view kRemoteCaptureEnded
    = "Error: the capture on the remote host %s ended unexpectedly: %s.\r\n"
      "The capture has stopped; the working capture file keeps the packets written before.%s";
inline constexpr std::string_view kRemoteErrorOutput = "\r\n\r\nMessages from ssh and the remote host:\r\n";

// The disk guard stopped the capture. Four %s: the reserve (diskSizeText),
// the working file's folder, the packets and the bytes the file holds.
inline constexpr std::string_view kDiskGuardStopped
    = "Capture stopped: the disk that holds the working capture file is almost full.\r\n"
      "Capturing on would have left less than %s free in %s.\r\n"
      "Captured: %s packets, %s bytes.";

// A size as a disk usage figure: "256 MB", "1.5 MB", "640 KB", "900 bytes"
// (1 KB = 1024 bytes).
std::string diskSizeText(std::uint64_t bytes);

// Fills each "%s" of format with the next argument; missing arguments give "".
std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> args);

} // namespace capture::messages
