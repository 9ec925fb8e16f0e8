// The bytes one end sent, exactly as sent: the chunks of that direction in
// stream order, nothing in place of a hole.
#pragma once

#include "capture/capture_file.h"
#include "capture/job_progress.h"
#include "streams/stream_chunk.h"

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace streams {

// Takes the next pieces, in order; returns 0 or the errno of the write that
// failed. The pieces point into the capture's records: they are handed
// over without a copy, so writing them costs what copying the file does.
using GatherSink = std::function<int(const iovec *pieces, int count)>;
// Told of each hole: its length and where it lies among the direction's bytes.
using HoleNotice = std::function<void(std::uint64_t length, std::uint64_t offset)>;

struct DirectionWriteResult
{
    int error = 0; // of the sink
    bool unreadable = false; // a record could not be read again
    bool cancelled = false;
    bool ok() const { return error == 0 && !unreadable && !cancelled; }
};

// Hands the bytes direction sent to sink; progress counts bytes.
DirectionWriteResult writeDirectionBytes(const capture::CaptureFile &file,
    const std::vector<StreamChunk> &chunks, Direction direction, const GatherSink &sink,
    const HoleNotice &onHole, capture::JobProgress *progress = nullptr);

// A sink writing to fd, every piece whole (short writes go on, EINTR is retried).
GatherSink descriptorSink(int fd);

// The bytes direction sent, holes included.
std::uint64_t directionLength(const std::vector<StreamChunk> &chunks, Direction direction);

} // namespace streams
