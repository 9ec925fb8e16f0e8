// A piece of a conversation's payload: bytes of one packet in the capture
// file, or a hole where the capture lacks bytes an end sent. A stream is a
// sequence of these in the order the bytes were sent, so a stream of
// gigabytes costs a few words per packet, never its bytes.
#pragma once

#include <cstdint>

namespace streams {

// End A sent the conversation's first packet; end B is the other.
enum class Direction : std::uint8_t { AToB = 0, BToA = 1 };

struct StreamChunk
{
    std::uint64_t recordOffset = 0; // the packet's record in the capture (not for a hole)
    std::uint64_t streamOffset = 0; // of the first byte, among the bytes its end sent
    std::uint64_t length = 0; // bytes (those missing, for a hole)
    std::uint32_t packet = 0; // the packet's position in the file (not for a hole)
    std::uint32_t frameOffset = 0; // of the first byte in the packet's captured bytes
    Direction direction = Direction::AToB;
    bool hole = false;
};

} // namespace streams
