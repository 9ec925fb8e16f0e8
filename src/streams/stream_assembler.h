// The payload of one conversation from its packets in capture order: TCP
// reassembled each way, UDP datagram by datagram. End A is the source of
// the first packet given.
#pragma once

#include "streams/stream_chunk.h"
#include "streams/tcp_reassembler.h"
#include "streams/transport_packet.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace streams {

class StreamAssembler
{
public:
    // A packet of the conversation; chunks now in order go to out.
    void add(const TransportPacket &packet, SegmentPlace place, std::vector<StreamChunk> &out);
    // No more packets: what is still held goes out behind its holes.
    void finish(std::vector<StreamChunk> &out);

    bool started() const { return m_endA.has_value(); }
    const Endpoint &endA() const { return *m_endA; }
    const Endpoint &endB() const { return *m_endB; }

private:
    std::optional<Endpoint> m_endA;
    std::optional<Endpoint> m_endB;
    TcpDirectionReassembler m_tcp[2] { TcpDirectionReassembler(Direction::AToB),
        TcpDirectionReassembler(Direction::BToA) };
    std::uint64_t m_datagramBytes[2] = { 0, 0 };
};

} // namespace streams
