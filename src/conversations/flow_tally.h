// The counters of one conversation, or of the part of one that a share of
// the file holds, with its directions as the key orders its ends (0: sent
// by the low end); merged into the whole conversation at the end.
#pragma once

#include "conversations/conversation_table.h"
#include "conversations/flow_packet.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace conversations {

// What a tally has seen of a TCP connection's opening and close.
enum TallyFlag : std::uint8_t {
    kStartsWithSyn = 0x01, // the first packet opens a connection (SYN without ACK)
    kFirstHasSyn = 0x02, // the first packet is part of a handshake (SYN, or SYN and ACK)
    kSynAckSeen = 0x04,
    kFinFromLow = 0x08,
    kFinFromHigh = 0x10,
    kRstSeen = 0x20,
};
inline constexpr std::uint8_t kFirstPacketFlags = kStartsWithSyn | kFirstHasSyn;

struct FlowTally
{
    FlowKey key;
    std::uint32_t firstPacket = 0;
    std::uint8_t firstDirection = 0;
    std::uint8_t flags = 0;
    std::uint8_t detectionCount = 0;
    // The application is what detection gave up with before all the
    // detection packets came: more of them decide it again.
    std::uint8_t detectionPending = 0;
    std::uint8_t detectionSeen = 0; // the detection packets it was decided from
    std::uint32_t synSequence = 0; // of the SYN that opened it (kStartsWithSyn)
    std::int64_t firstMicros = 0;
    std::int64_t lastMicros = 0;
    std::uint64_t packets[2] = {};
    std::uint64_t bytes[2] = {};
    const std::string *application = nullptr; // one of the pass's names; null until detected
    std::uint32_t detection[kDetectionPackets] = {}; // the first packets, for detection

    bool closed() const
    {
        return (flags & kRstSeen) != 0
            || (flags & (kFinFromLow | kFinFromHigh)) == (kFinFromLow | kFinFromHigh);
    }

    void start(const FlowPacket &p, std::uint32_t packet, std::int64_t micros)
    {
        key = p.key;
        firstPacket = packet;
        firstDirection = p.direction;
        firstMicros = lastMicros = micros;
        if (p.key.flowClass == FlowClass::Tcp && (p.tcpFlags & kTcpSyn) != 0) {
            flags |= kFirstHasSyn;
            if ((p.tcpFlags & kTcpAck) == 0) {
                flags |= kStartsWithSyn;
                synSequence = p.tcpSequence;
            }
        }
    }

    // Whether next, a part that begins with a SYN, opens another connection
    // of the same ends: after a reset or a FIN, as the stream reassembly and
    // the peers split them. A SYN sent again (the same end, the same first
    // sequence number) stays in its connection; one of its own after a single
    // FIN means the capture missed the rest of the close.
    bool endsBefore(const FlowTally &next) const
    {
        const bool sentAgain = (flags & kStartsWithSyn) != 0
            && firstDirection == next.firstDirection && synSequence == next.synSequence;
        return (flags & (kRstSeen | kFinFromLow | kFinFromHigh)) != 0 && !sentAgain;
    }

    // detect: the packet may go to detection (a later fragment holds no transport header).
    void add(const FlowPacket &p, std::uint32_t packet, std::int64_t micros,
        std::uint32_t wireBytes, bool detect = true)
    {
        ++packets[p.direction];
        bytes[p.direction] += wireBytes;
        firstMicros = std::min(firstMicros, micros);
        lastMicros = std::max(lastMicros, micros);
        if (p.key.flowClass == FlowClass::Tcp) {
            if ((p.tcpFlags & (kTcpSyn | kTcpAck)) == (kTcpSyn | kTcpAck))
                flags |= kSynAckSeen;
            if ((p.tcpFlags & kTcpFin) != 0)
                flags |= p.direction == 0 ? kFinFromLow : kFinFromHigh;
            if ((p.tcpFlags & kTcpRst) != 0)
                flags |= kRstSeen;
        }
        if (detect && p.key.ported() && detectionCount < kDetectionPackets)
            detection[detectionCount++] = packet;
    }

    // Adds other, a later or earlier part of the same conversation.
    void merge(const FlowTally &other)
    {
        for (int d = 0; d < 2; ++d) {
            packets[d] += other.packets[d];
            bytes[d] += other.bytes[d];
        }
        firstMicros = std::min(firstMicros, other.firstMicros);
        lastMicros = std::max(lastMicros, other.lastMicros);
        std::uint8_t firstFlags = flags & kFirstPacketFlags;
        if (other.firstPacket < firstPacket) {
            firstPacket = other.firstPacket;
            firstDirection = other.firstDirection;
            firstFlags = other.flags & kFirstPacketFlags;
            synSequence = other.synSequence;
        }
        flags = std::uint8_t(((flags | other.flags) & ~kFirstPacketFlags) | firstFlags);
        // Parts of a TCP or UDP conversation come in file order.
        for (std::uint8_t i = 0; i < other.detectionCount && detectionCount < kDetectionPackets;
             ++i)
            detection[detectionCount++] = other.detection[i];
    }

    TcpState tcpState() const
    {
        if (key.flowClass != FlowClass::Tcp)
            return TcpState::None;
        if (flags & kRstSeen)
            return TcpState::Reset;
        if ((flags & (kFinFromLow | kFinFromHigh)) == (kFinFromLow | kFinFromHigh))
            return TcpState::Closed;
        if ((flags & kFirstHasSyn) == 0)
            return TcpState::NoHandshake;
        return (flags & kSynAckSeen) ? TcpState::Established : TcpState::Syn;
    }
};

} // namespace conversations
