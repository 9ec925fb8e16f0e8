#include "streams/stream_assembler.h"

namespace streams {

void StreamAssembler::add(
    const TransportPacket &packet, SegmentPlace place, std::vector<StreamChunk> &out)
{
    if (!m_endA) {
        m_endA = packet.source;
        m_endB = packet.destination;
    }
    // A packet from an end to itself counts as A's.
    const Direction direction = packet.source == *m_endA ? Direction::AToB : Direction::BToA;
    const int from = int(direction);
    if (packet.transport == Transport::Tcp) {
        if (packet.flags & kTcpAck)
            m_tcp[1 - from].acknowledged(packet.acknowledgement, out);
        m_tcp[from].segment(packet, place, out);
        return;
    }
    if (packet.payloadLength == 0)
        return;
    StreamChunk chunk;
    chunk.direction = direction;
    chunk.streamOffset = m_datagramBytes[from];
    if (packet.capturedPayload > 0) {
        chunk.recordOffset = place.recordOffset;
        chunk.packet = place.packet;
        chunk.frameOffset = std::uint32_t(packet.payloadOffset);
        chunk.length = packet.capturedPayload;
        out.push_back(chunk);
    }
    if (packet.capturedPayload < packet.payloadLength) {
        chunk.streamOffset += packet.capturedPayload;
        chunk.length = packet.payloadLength - packet.capturedPayload;
        chunk.hole = true;
        chunk.recordOffset = 0;
        chunk.packet = 0;
        chunk.frameOffset = 0;
        out.push_back(chunk);
    }
    m_datagramBytes[from] += packet.payloadLength;
}

void StreamAssembler::finish(std::vector<StreamChunk> &out)
{
    m_tcp[0].finish(out);
    m_tcp[1].finish(out);
}

} // namespace streams
