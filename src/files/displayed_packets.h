// The packets the event list shows, written as a capture file of their own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace capture {
class CaptureFile;
class JobProgress;
}

namespace files {

class CheckedFile;

// Writes the capture's file header, then the records of the given packets
// (file positions from 0, in any order, each at most once) exactly as the
// capture stores them, in file order: the capture is read front to back,
// whatever order the rows show. offsets are the record offsets of every
// packet, in file order; a position beyond them is skipped. 0 or an errno
// (ECANCELED when cancelled through progress).
int writeDisplayedPackets(const capture::CaptureFile &file, std::span<const std::uint64_t> offsets,
                          std::span<const std::uint32_t> packets, CheckedFile &out,
                          capture::JobProgress *progress = nullptr);

} // namespace files
