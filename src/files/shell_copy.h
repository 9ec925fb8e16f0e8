// The whole-file copy behind Save As and Load.
#pragma once

#include "capture/working_folder.h"
#include "files/outcome.h"

#include <cstdint>
#include <functional>
#include <string>

class QCryptographicHash;

namespace capture {
class JobProgress;
}

namespace files {

class CheckedFile;

using capture::FilePlace;

// Opens the file at place for reading without waiting on a FIFO, and refuses
// anything that is not a regular file (EINVAL; EISDIR for a folder). 0 or an
// errno; on success fd is open (blocking reads again) and size holds the
// file's length.
int openRegularForReading(const FilePlace &place, int &fd, std::uint64_t &size);

// True when path names a regular file that can be opened for reading; found
// without waiting on a FIFO.
bool isReadableRegularFile(const std::string &path);

// Copies everything from in to out. Without a digest the kernel does the work
// (a reflink clone where the file system offers one, else copy_file_range);
// with one the bytes pass through user space once, feeding the digest as
// they go. Progress gets the bytes done; a cancel ends it with ECANCELED.
// 0 or an errno.
int copyContents(int in, CheckedFile &out, capture::JobProgress *progress = nullptr,
                 QCryptographicHash *digest = nullptr);

// Copies the regular file at source into a new temporary file beside
// destination (creating a missing destination folder, for a plain path) and waits until the
// disk holds it; the caller commits or aborts it. whileWritingOut, when
// given, runs on a thread of its own during that wait, once the copy's bytes
// are all in it (staged.temporaryPath() names it). 0 or an errno.
int stageCopy(const FilePlace &source, const FilePlace &destination, CheckedFile &staged,
              capture::JobProgress *progress = nullptr, const std::function<void()> &whileWritingOut = {});

// The same with the contents written by writeContents (0 or an errno) instead
// of copied from a file; it adds its own share to progress.
int stageWrite(const FilePlace &destination, CheckedFile &staged,
               const std::function<int(CheckedFile &)> &writeContents, capture::JobProgress *progress = nullptr,
               const std::function<void()> &whileWritingOut = {});

// The same from a descriptor open on a regular file of the given size, read
// from its current offset.
int stageCopyFrom(int in, std::uint64_t size, const FilePlace &destination, CheckedFile &staged,
                  capture::JobProgress *progress = nullptr, const std::function<void()> &whileWritingOut = {});

// Copies the regular file at source to destination, replacing an existing
// destination without asking and creating a missing destination folder.
// Both paths are used whole. The copy is written beside the destination and
// renamed into place, so a failed copy leaves any earlier destination file
// as it was. On failure the one notice names both paths and the cause.
Outcome ShellCopyFile(const std::string &source, const std::string &destination);

// The notice of a failed copy: both paths and the cause of error.
Notice copyFailedNotice(const std::string &source, const std::string &destination, int error);

} // namespace files
