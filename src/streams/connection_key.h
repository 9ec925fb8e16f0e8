// Which conversation a TCP or UDP packet belongs to: its two ends in a fixed
// order (either direction gives the same key) and, for TCP, which of the
// connections between those ends.
#pragma once

#include "streams/transport_packet.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace streams {

struct ConversationKey
{
    Transport transport = Transport::Tcp;
    bool ipv6 = false;
    Endpoint lower; // the smaller end
    Endpoint upper;
    friend bool operator==(const ConversationKey &, const ConversationKey &) = default;
};

struct ConversationKeyHash
{
    std::size_t operator()(const ConversationKey &key) const;
};

// The key of packet; fromLower says whether its source is the key's lower end.
ConversationKey conversationKeyOf(const TransportPacket &packet, bool *fromLower = nullptr);

// Numbers the TCP connections between the same two ends, from 0, for
// packets given in capture order: a SYN (without ACK) after the earlier
// connection closed (a FIN each way, or a RST) starts the next one, so a
// port used again is a conversation of its own. So does one after a FIN
// one way only: the capture missed the rest of the close. A connection has
// one first sequence number, so a SYN sent again (the same number from the
// same end) never starts another.
// UDP packets are always in connection 0.
class ConnectionSplitter
{
public:
    std::uint32_t connectionOf(const TransportPacket &packet);
    std::uint32_t connectionOf(
        const ConversationKey &key, bool fromLower, std::uint8_t tcpFlags, std::uint32_t sequence);

private:
    struct State
    {
        std::uint32_t number = 0;
        bool finFromLower = false;
        bool finFromUpper = false;
        bool reset = false;
        bool synSeen = false; // a SYN without ACK of this connection
        bool synFromLower = false;
        std::uint32_t synSequence = 0;
    };
    std::unordered_map<ConversationKey, State, ConversationKeyHash> m_states;
};

} // namespace streams
