// A file written with every step checked: a short write, a failed write and a
// failed close are errors, never a silent success. Each call returns 0 or the
// errno of the call that failed, for ReportFileError.
#pragma once

#include "capture/working_folder.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace files {

using capture::FilePlace;

// A file kept open; closed when the last holder lets go.
struct HeldFile
{
    explicit HeldFile(int descriptor) : fd(descriptor) { }
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    const int fd;
};

// Removes the regular file at place (never through a link) at once; its
// blocks are freed by a thread of its own: freeing gigabytes waits for the
// pages still on their way to the disk, for seconds when memory is short.
void removeInBackground(const FilePlace &place);
// Lets go of file on a thread of its own: the last close of a file whose
// name is gone frees its blocks, which waits for its pages on their way to
// the disk.
void closeInBackground(std::shared_ptr<const HeldFile> file);

// A new name for a temporary file beside place, in the same folder: hidden,
// never used before by this process.
FilePlace temporaryPlaceBeside(const FilePlace &place);

class CheckedFile
{
public:
    CheckedFile() = default;
    ~CheckedFile() { abort(); }
    CheckedFile(const CheckedFile &) = delete;
    CheckedFile &operator=(const CheckedFile &) = delete;

    // Creates path, or empties an existing file.
    int createReplacing(const std::string &path);
    // Like createReplacing, but refuses a symbolic link or anything that is
    // not a regular file at place (a working file).
    int createNoFollow(const FilePlace &place);
    // Opens an existing regular file (not a link) for appending.
    int openAppendNoFollow(const FilePlace &place);
    // Opens a new temporary file in destination's folder; commit() puts it in
    // destination's place, so a failed write never damages what was there.
    int createTemporaryBeside(const FilePlace &destination);

    int write(const void *data, std::size_t size);
    int write(std::string_view text) { return write(text.data(), text.size()); }

    // Closes the file, reporting a failed close.
    int close();
    // For a temporary file: ends the writing (closing it, errors reported)
    // but keeps it beside its destination for a later commit() or abort().
    int finishWriting() { return close(); }
    // For a temporary file: closes it (when still open) and renames it over
    // the destination, replacing a link or other entry there, never writing
    // through it.
    int commit();
    // Closes without reporting; a temporary file is removed.
    void abort();
    // After a commit that replaced a regular file: that file, still open.
    // Its blocks are freed when the last holder lets go (a second or more
    // for gigabytes), not inside the rename on the committing thread.
    std::shared_ptr<const HeldFile> takeReplaced() { return std::move(m_replaced); }

    bool isOpen() const { return m_fd >= 0; }
    // The temporary file's whole path until commit() or abort(); else empty.
    const std::string &temporaryPath() const { return m_temporary.shown; }
    int descriptor() const { return m_fd; }

private:
    int openWith(const FilePlace &place, int flags);

    int m_fd = -1;
    FilePlace m_temporary { std::string() }; // named while a temporary file is open
    FilePlace m_destination { std::string() };
    std::shared_ptr<const HeldFile> m_replaced;
};

} // namespace files
