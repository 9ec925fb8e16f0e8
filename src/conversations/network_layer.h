// Where a frame's network layer starts and what it is: the one place the
// conversation code learns it, so that other link types and tags change
// nothing beyond this function.
#pragma once

#include "decode/byte_reader.h"
#include "decode/frame_kind.h"

#include <cstddef>

namespace conversations {

struct NetworkLayer
{
    decode::FrameKind kind = decode::FrameKind::Unknown;
    std::size_t offset = 0; // from the start of the frame
};

inline NetworkLayer networkLayerOf(const decode::ByteReader &frame)
{
    return { decode::classifyForList(frame), decode::kEthernetHeaderLength };
}

} // namespace conversations
