// Load and Save As in two steps: the work whose cost grows with the capture
// (checking, copying, hashing) runs off the user-interface thread and leaves
// its files beside their final names; putting them in place is a rename, done
// only when the user did not cancel. Dropping a prepared result unfinished
// removes its files, so a cancelled command leaves everything as it was.
#pragma once

#include "capture/working_folder.h"
#include "files/outcome.h"
#include "files/signature_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace capture {
class CaptureFile;
class JobProgress;
}

namespace files {

using capture::FilePlace;

class CheckedFile;
struct HeldFile;

struct PreparedLoad
{
    Outcome outcome; // ok when a copy is staged; else the notices saying why not
    std::shared_ptr<CheckedFile> staged;
    std::shared_ptr<const HeldFile> replaced; // after the commit: the file it replaced, still open
    std::uint64_t readablePackets = 0;
    bool damaged = false; // reading stops at a damaged record before the end
    bool signatureMismatch = false; // NAME.md5 beside the file does not state its digest
};

// Checks that the capture library reads the chosen file, copies it beside the
// working capture file (computing its MD5 in the same pass when a signature
// file stands beside it), and counts the packets that can be read.
PreparedLoad prepareLoad(const std::string &chosenPath, const FilePlace &workingCapture,
                         capture::JobProgress *progress = nullptr);
// A file named from outside the Load dialog (the command line, a drop, a
// later start): Load's extension message, or Load's message for a path that
// is not absolute or does not name a regular file (looked at without opening
// it, so a device or FIFO is never touched). nullopt when it may be loaded.
std::optional<Notice> outsideFileRefusal(const std::string &path);
// Puts the staged copy in place of the working capture file.
Outcome commitLoad(PreparedLoad &prepared);
// What the user is told once the list shows the loaded file: the damage,
// then a signature that does not match.
std::vector<Notice> loadedFileNotices(const PreparedLoad &prepared);

struct PreparedSave
{
    Outcome outcome; // the notices so far; ok when a copy is staged
    std::string target;
    std::shared_ptr<CheckedFile> staged;
    std::shared_ptr<const HeldFile> replaced; // after the commit: the file it replaced, still open
    StagedSignature signature;
};

// Save As, after the dialog: copies the working capture file beside the path
// the rules make of chosenPath and stages its signature. A failed copy skips
// the signature.
PreparedSave prepareSaveAs(const FilePlace &workingCapture, const std::string &chosenPath,
                           capture::JobProgress *progress = nullptr);
// Save Displayed Packets As, after the dialog: writes the header of file
// (the capture the list shows, null when there is none) and the records of
// packets (file positions, as the rows show them), in file order, beside the
// path the Save As rules make of chosenPath, and stages its signature.
// offsets are the record offsets of all of file's packets; sourcePath names
// the capture in a failure's notice.
PreparedSave prepareSaveDisplayed(const capture::CaptureFile *file, std::span<const std::uint64_t> offsets,
                                  std::span<const std::uint32_t> packets, const std::string &sourcePath,
                                  const std::string &chosenPath, capture::JobProgress *progress = nullptr);
// Puts the copy in place, then its signature (or removes a stale one); for
// both Save As and Save Displayed Packets As.
Outcome commitSaveAs(PreparedSave &prepared);

} // namespace files
