// One direction of a TCP connection put back in sequence order: each byte
// once, from the first copy captured, segments that arrive early held until
// the bytes before them came, and what never came named as a hole.
#pragma once

#include "streams/stream_chunk.h"
#include "streams/transport_packet.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace streams {

// Where a segment's payload lies in the capture.
struct SegmentPlace
{
    std::uint64_t recordOffset = 0;
    std::uint32_t packet = 0;
};

class TcpDirectionReassembler
{
public:
    // Segments held ahead of the next expected byte before the bytes
    // missing in front of the first of them are given up as a hole: it
    // bounds the memory a lost segment can hold.
    static constexpr std::size_t kDefaultSegmentsAhead = 4096;

    explicit TcpDirectionReassembler(
        Direction direction, std::size_t segmentsAhead = kDefaultSegmentsAhead)
        : m_direction(direction)
        , m_segmentsAhead(segmentsAhead)
    { }

    // A segment this direction sent; the chunks that became in order are appended to out.
    void segment(const TransportPacket &packet, SegmentPlace place, std::vector<StreamChunk> &out);
    // The other end acknowledged up to sequence number acknowledgement: it
    // holds every byte before, so bytes missing ahead of a held segment that
    // the acknowledgement covers were sent but not captured.
    void acknowledged(std::uint32_t acknowledgement, std::vector<StreamChunk> &out);
    // The connection ended: held segments are given out behind holes.
    void finish(std::vector<StreamChunk> &out);

    // Bytes given out so far (holes included).
    std::uint64_t nextOffset() const { return m_nextOffset; }
    std::size_t segmentsHeld() const { return m_ahead.size(); }

private:
    struct Piece
    {
        std::uint64_t length = 0;
        std::uint64_t recordOffset = 0;
        std::uint32_t packet = 0;
        std::uint32_t frameOffset = 0;
        bool missing = false; // beyond the captured bytes of its segment
    };

    // The stream offset of sequence number sequence, taking the nearer of
    // its wraps around the next expected byte.
    std::int64_t offsetOf(std::uint32_t sequence) const
    {
        const std::uint32_t nextSequence = m_firstSequence + std::uint32_t(m_nextOffset);
        return std::int64_t(m_nextOffset) + std::int32_t(sequence - nextSequence);
    }
    void hold(std::uint64_t begin, std::uint64_t end, const Piece &piece);
    void emit(std::uint64_t begin, const Piece &piece, std::vector<StreamChunk> &out);
    void giveOutInOrder(std::vector<StreamChunk> &out);
    void skipToFirstHeld(std::vector<StreamChunk> &out);

    Direction m_direction;
    std::size_t m_segmentsAhead;
    bool m_started = false;
    bool m_sawSyn = false;
    std::uint32_t m_firstSequence = 0; // of stream offset 0
    std::uint64_t m_nextOffset = 0;
    std::map<std::uint64_t, Piece> m_ahead; // by stream offset; never overlapping
};

} // namespace streams
