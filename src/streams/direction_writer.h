// The bytes one end sent, exactly as sent: the chunks of that direction in
// stream order, nothing in place of a hole.
#pragma once

#include "capture/capture_file.h"
#include "capture/job_progress.h"
#include "streams/stream_chunk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace streams {

// Takes the next bytes; returns 0 or the errno of the write that failed.
using ByteSink = std::function<int(const std::uint8_t *data, std::size_t size)>;
// Told of each hole: its length and where it lies among the direction's bytes.
using HoleNotice = std::function<void(std::uint64_t length, std::uint64_t offset)>;

struct DirectionWriteResult
{
    int error = 0; // of the sink
    bool unreadable = false; // a record could not be read again
    bool cancelled = false;
    bool ok() const { return error == 0 && !unreadable && !cancelled; }
};

// Writes the bytes direction sent to sink, in large blocks; progress counts bytes.
DirectionWriteResult writeDirectionBytes(const capture::CaptureFile &file, const std::vector<StreamChunk> &chunks,
    Direction direction, const ByteSink &sink, const HoleNotice &onHole, capture::JobProgress *progress = nullptr);

// The bytes direction sent, holes included.
std::uint64_t directionLength(const std::vector<StreamChunk> &chunks, Direction direction);

} // namespace streams
