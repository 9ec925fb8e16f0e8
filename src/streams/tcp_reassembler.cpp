#include "streams/tcp_reassembler.h"

namespace streams {

void TcpDirectionReassembler::segment(
    const TransportPacket &packet, SegmentPlace place, std::vector<StreamChunk> &out)
{
    const bool syn = packet.flags & kTcpSyn;
    // Without a SYN the first segment seen starts the stream: a connection
    // whose handshake was not captured. A SYN before any byte came starts
    // it afresh: what came first was a straggler of an earlier connection.
    if (!m_started || (syn && !m_sawSyn && m_nextOffset == 0 && m_ahead.empty())) {
        m_started = true;
        m_firstSequence = packet.sequence + (syn ? 1 : 0);
    }
    m_sawSyn = m_sawSyn || syn;
    const std::uint32_t dataSequence = packet.sequence + (syn ? 1 : 0);
    std::int64_t begin = offsetOf(dataSequence);
    const std::int64_t end = begin + std::int64_t(packet.payloadLength);
    if (packet.payloadLength == 0 || end <= std::int64_t(m_nextOffset))
        return; // nothing new: an ACK, a keep-alive or a retransmission
    Piece piece { 0, place.recordOffset, place.packet, std::uint32_t(packet.payloadOffset), false };
    std::int64_t captured = begin + std::int64_t(packet.capturedPayload);
    if (begin < std::int64_t(m_nextOffset)) {
        // The bytes already given out keep their first copy.
        const std::int64_t skip = std::int64_t(m_nextOffset) - begin;
        piece.frameOffset += std::uint32_t(skip);
        begin = std::int64_t(m_nextOffset);
    }
    if (captured > begin) {
        hold(std::uint64_t(begin), std::uint64_t(captured < end ? captured : end), piece);
    }
    if (captured < end) {
        Piece missing = piece;
        missing.missing = true;
        const std::int64_t from = captured > begin ? captured : begin;
        hold(std::uint64_t(from), std::uint64_t(end), missing);
    }
    giveOutInOrder(out);
    if (m_ahead.size() > m_segmentsAhead)
        skipToFirstHeld(out);
}

// Holds piece for [begin, end), apart from bytes a held piece has already:
// their first copy stays.
void TcpDirectionReassembler::hold(std::uint64_t begin, std::uint64_t end, const Piece &piece)
{
    const auto place = [&](std::uint64_t from, std::uint64_t to) {
        Piece part = piece;
        part.length = to - from;
        if (!piece.missing)
            part.frameOffset = piece.frameOffset + std::uint32_t(from - begin);
        m_ahead.emplace(from, part);
    };
    auto it = m_ahead.upper_bound(begin);
    if (it != m_ahead.begin()) {
        auto before = std::prev(it);
        if (before->first + before->second.length > begin)
            it = before;
    }
    std::uint64_t cursor = begin;
    for (; it != m_ahead.end() && it->first < end; ++it) {
        if (it->first > cursor)
            place(cursor, it->first);
        const std::uint64_t heldEnd = it->first + it->second.length;
        if (heldEnd > cursor)
            cursor = heldEnd;
    }
    if (cursor < end)
        place(cursor, end);
}

void TcpDirectionReassembler::emit(
    std::uint64_t begin, const Piece &piece, std::vector<StreamChunk> &out)
{
    if (piece.missing && !out.empty()) {
        StreamChunk &last = out.back();
        if (last.hole && last.direction == m_direction
            && last.streamOffset + last.length == begin) {
            last.length += piece.length;
            m_nextOffset = begin + piece.length;
            return;
        }
    }
    StreamChunk chunk;
    chunk.direction = m_direction;
    chunk.streamOffset = begin;
    chunk.length = piece.length;
    chunk.hole = piece.missing;
    if (!piece.missing) {
        chunk.recordOffset = piece.recordOffset;
        chunk.packet = piece.packet;
        chunk.frameOffset = piece.frameOffset;
    }
    out.push_back(chunk);
    m_nextOffset = begin + piece.length;
}

void TcpDirectionReassembler::giveOutInOrder(std::vector<StreamChunk> &out)
{
    while (!m_ahead.empty() && m_ahead.begin()->first == m_nextOffset) {
        const auto node = m_ahead.begin();
        emit(node->first, node->second, out);
        m_ahead.erase(node);
    }
}

void TcpDirectionReassembler::skipToFirstHeld(std::vector<StreamChunk> &out)
{
    if (m_ahead.empty())
        return;
    const std::uint64_t first = m_ahead.begin()->first;
    emit(m_nextOffset, Piece { first - m_nextOffset, 0, 0, 0, true }, out);
    giveOutInOrder(out);
}

void TcpDirectionReassembler::acknowledged(
    std::uint32_t acknowledgement, std::vector<StreamChunk> &out)
{
    if (!m_started || m_ahead.empty())
        return;
    if (offsetOf(acknowledgement) >= std::int64_t(m_ahead.begin()->first))
        skipToFirstHeld(out);
}

void TcpDirectionReassembler::finish(std::vector<StreamChunk> &out)
{
    while (!m_ahead.empty())
        skipToFirstHeld(out);
}

} // namespace streams
