// Every text that the capture file commands, the export, the signature file,
// the report and the clipboard commands show to the user, in one place.
#pragma once

#include "capture/capture_messages.h"

#include <cstdint>
#include <string_view>

#include <string>

namespace files::messages {

// File error causes, one per cause of a failed file step.
inline constexpr char kFileNotFound[] = "The file could not be found.";
// Stands for ENOTDIR, ENAMETOOLONG and ELOOP; a name that is merely missing (ENOENT) gets the text
// above.
inline constexpr char kPathInvalid[] = "All or part of the path is invalid.";
// Covers missing permission, a read-only file system and a directory found where a file is needed.
inline constexpr char kAccessDenied[] = "The file could not be accessed.";
// The text for EIO, which writeDisplayedPackets also returns when a record reads back empty.
inline constexpr char kHardwareError[] = "There was a hardware error.";
// Also shown for EDQUOT, when the user's quota is used up though the disk itself may have room.
inline constexpr char kDiskFull[] = "Disk is full.";
inline constexpr char kUnknownDiskError[] = "Unknown disk error.";

// Signature file.
inline constexpr char kSignatureNoExtension[] =
        "Signature File Creation Error: cannot find file extension of file to be analyzed.";
inline constexpr char kSignatureOpenInput[] =
        "Signature File Creation Error: Failed to open input file to create signature from.";
inline constexpr char kSignatureReadInput[] =
        "Signature File Creation Error: Failed to read input file to create signature from.";
inline constexpr char kSignatureCreate[] = "Signature File Creation Error: cannot create signature file.";

// Refusals while a capture runs: the capture's own texts.
inline constexpr std::string_view kClearWhileCapturing = capture::messages::kRefuseClearWhileCapturing;
// A view of the capture's text, so the wording is changed there. Unlike the char arrays here, a
// string_view does not promise a final zero to code that wants a C string.
inline constexpr std::string_view kChangeDisplayWhileCapturing =
        capture::messages::kRefuseChangeDisplayWhileCapturing;
inline constexpr std::string_view kPacketDatabaseWhileCapturing = capture::messages::kRefuseReadWhileCapturing;

// Capture file commands.
inline constexpr char kClearQuestion[] =
        "Are you sure you want to clear the event list display and the current packet capture?";
inline constexpr char kLoadQuestion[] =
        "Loading this packet capture file will delete any packet data from the current session. Proceed?";
// Asked before packets that no saved file holds would be thrown away.
inline constexpr char kUnsavedQuestion[] =
        "The captured packets have not been saved. Save them before you go on?";
// At start-up, of a working capture an ended run left: the count, the first and last times.
inline constexpr char kRecoveryQuestionFormat[] =
        "A capture of %s packets (%s to %s) was not saved when the program last ended. Keep it?";
inline constexpr char kLoadNeedsCapExtension[] = "File you choose must have a .cap file extension.";
inline constexpr char kNoPackets[] = "0 packets";
inline constexpr char kPacketCountFormat[] = "%d packets";
// Load: the capture library's reason follows the prefix.
inline constexpr char kCannotLoadPrefix[] = "Cannot load this file: ";
inline constexpr char kNotARegularFile[] = "It is not a regular file.";
// The reason for a capture of a link type the decoders do not read: the
// capture library's name for it, then its number.
inline constexpr char kLinkTypeNotSupportedFormat[] = "link type %s (%d) is not supported.";
inline constexpr char kUnnamedLinkType[] = "unknown";
inline constexpr char kLoadDamagedFormat[] =
        "Only the first %d packets of this file could be read; the rest is damaged.";
inline constexpr char kSignatureMismatch[] =
        "The signature file does not match this capture file. The file may have been changed or "
        "damaged since it was saved.";
inline constexpr char kLoadingLabel[] = "Loading the packet capture file...";
inline constexpr char kSavingLabel[] = "Saving the packet capture file...";
inline constexpr char kFindingPacketLabel[] = "Finding the packet...";
inline constexpr char kWritingReportLabel[] = "Writing the report...";
inline constexpr char kCopyingRowsLabel[] = "Copying the rows...";
// The copy's own failure: source, destination, then the cause text.
inline constexpr char kCopyFailedFormat[] = "Could not copy \"%s\" to \"%s\". %s";

// Single packet export.
inline constexpr char kCannotOpenWorkingFile[] = "Cannot open packet capture working file.";
// Shown when the temporary file beside the target cannot be created; a later failed write or
// commit shows the cause text of its errno instead.
inline constexpr char kCannotCreateExportFile[] = "Cannot create packet export file.";

// Launching other programs.
inline constexpr char kBrowserLaunchFailed[] = "Failed to launch Web browser.";
inline constexpr char kExternalAnalyzerFailed[] =
        "Failed to launch external Network Protocol Analyzer. There may be no program associated "
        "with '.cap' file extensions.";

// File dialogs.
inline constexpr char kSaveAsTitle[] = "Save Packet Capture File As";
inline constexpr char kSaveDisplayedTitle[] = "Save Displayed Packets As";
inline constexpr char kLoadTitle[] = "Load Previously Saved Packet Capture File";
inline constexpr char kExportTitle[] = "Save Single Packet As...";
inline constexpr char kAllCaptureFilesFilter[] = "All Capture Files (*.cap *.pcap *.pcapng)";
inline constexpr char kCaptureFilesFilter[] = "Packet Capture Files (*.cap)";
inline constexpr char kLinuxCaptureFilesFilter[] = "Packet Capture Files (*.pcap *.pcapng)";
inline constexpr char kExportCaptureFilesFilter[] = "Packet Capture Files";
inline constexpr char kAllFilesFilter[] = "All Files";

std::string packetCountText(int count);
// A count above INT_MAX is shown as INT_MAX.
std::string loadDamagedText(std::uint64_t readablePackets);
// The cause is a finished sentence and goes in unchanged: "a", "b" and kDiskFull give: Could not
// copy "a" to "b". Disk is full.
std::string copyFailedText(const std::string &source, const std::string &destination,
                           const std::string &cause);

} // namespace files::messages
