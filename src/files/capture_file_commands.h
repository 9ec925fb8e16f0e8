// The parts of Clear, Save As, Load and Refresh below the user interface.
// The interface asks the questions, shows the file dialogs and the notices,
// and empties or rebuilds the event list.
#pragma once

#include "capture/working_folder.h"
#include "files/outcome.h"

#include <optional>
#include <string>

namespace files {

using capture::FilePlace;

enum class FileCommand { Clear, SaveAs, Load, Refresh, ExportPacket };

// The refusal a command shows while the capture-running marker is set.
// Save As and Load refuse too: the capture thread may still be writing the
// working capture file right after Stop.
std::optional<Notice> refusalWhileCapturing(FileCommand command, bool captureRunning);

// Button 1033 asks this before Clear; No is the default.
Question clearQuestion();
// Load asks this after the extension check; Yes is the default.
Question loadQuestion();

// Clear: deletes the working capture file; a failed deletion is ignored.
void deleteWorkingCapture(const FilePlace &workingCapture);

// Save As, after the dialog, in one step (prepareSaveAs and commitSaveAs):
// copies the working capture file to the path the rules make of chosenPath
// and writes its signature file. A failed copy skips the signature.
Outcome saveWorkingCaptureAs(const FilePlace &workingCapture, const std::string &chosenPath);

// Load (also a file named on the command line, handed over by a second start
// or dropped on the window): the extension message for a file whose extension
// is none of "cap", "pcap" and "pcapng" (any case); nullopt when the file may
// be loaded.
std::optional<Notice> loadExtensionRefusal(const std::string &chosenPath);
// Load, after Yes, in one step (prepareLoad and commitLoad): copies the
// chosen file over the working capture file. A file the capture library
// can't read, or a failed copy, leaves the working capture file as it was.
Outcome loadSavedCapture(const std::string &chosenPath, const FilePlace &workingCapture);

// True when the working capture file is a regular file holding at least one
// byte past its file header (packets that a Clear would throw away).
bool workingCaptureHoldsRecords(const FilePlace &workingCapture);
// True when path names an existing regular file (through links, as the user named it).
bool isRegularFileAt(const std::string &path);

// The packet counter box: "0 packets" after Clear, "%d packets" after Load.
std::string packetCounterText(int rowCount);

} // namespace files
