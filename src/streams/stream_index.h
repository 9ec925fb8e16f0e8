// The chunks of one packet's conversation, found in one front-to-back pass
// over the capture. The pass hands them over as they become known, so a
// window can show the first screen while the rest is still being read.
#pragma once

#include "capture/capture_file.h"
#include "capture/job_progress.h"
#include "streams/connection_key.h"
#include "streams/stream_chunk.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace streams {

struct StreamEnds
{
    Transport transport = Transport::Tcp;
    bool ipv6 = false;
    Endpoint a; // sent the conversation's first packet
    Endpoint b;
};

// What one pass found so far; filled by the pass's thread, read by another.
class StreamIndex
{
public:
    struct Progress
    {
        std::uint32_t generation = 0; // a new one drops the chunks taken before
        bool complete = false;
        StreamEnds ends;
    };

    // Starts over: a connection between the same ends replaced the one
    // followed so far, before the packet followed came.
    void restart(const StreamEnds &ends);
    void append(const std::vector<StreamChunk> &chunks);
    void markComplete();
    // Appends the chunks from position from on to out. When the generation
    // returned is not the one the caller took chunks under, out was cleared
    // and filled from the first chunk.
    Progress takeNew(std::uint32_t generation, std::vector<StreamChunk> &out) const;

private:
    mutable std::mutex m_mutex;
    std::vector<StreamChunk> m_chunks;
    Progress m_progress;
};

enum class FollowResult { Built, NoSuchPacket, NotTcpOrUdp, Cancelled };

// Finds the conversation of the packet at position (counted from 0) and
// its chunks, in one pass from the first packet; progress counts the
// file's bytes.
FollowResult buildStreamIndex(const capture::CaptureFile &file, std::uint64_t position,
    StreamIndex &index, capture::JobProgress *progress);

// Reads a chunk's bytes [offset, offset + count) into out; false when the
// record cannot be read.
bool readChunkBytes(const capture::CaptureFile &file, const StreamChunk &chunk,
    std::uint64_t offset, std::size_t count, std::uint8_t *out);

} // namespace streams
