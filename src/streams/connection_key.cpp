#include "streams/connection_key.h"

#include <functional>

namespace streams {

std::size_t ConversationKeyHash::operator()(const ConversationKey &key) const
{
    // FNV-1a over the fields: cheap and spreads nearby addresses.
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](std::uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    mix(std::uint8_t(key.transport));
    mix(key.ipv6);
    for (const Endpoint *end : { &key.lower, &key.upper }) {
        for (std::uint8_t byte : end->address)
            mix(byte);
        mix(std::uint8_t(end->port >> 8));
        mix(std::uint8_t(end->port));
    }
    return std::size_t(hash);
}

ConversationKey conversationKeyOf(const TransportPacket &packet, bool *fromLower)
{
    const bool sourceIsLower = packet.source <= packet.destination;
    if (fromLower)
        *fromLower = sourceIsLower;
    ConversationKey key;
    key.transport = packet.transport;
    key.ipv6 = packet.ipv6;
    key.lower = sourceIsLower ? packet.source : packet.destination;
    key.upper = sourceIsLower ? packet.destination : packet.source;
    return key;
}

std::uint32_t ConnectionSplitter::connectionOf(const TransportPacket &packet)
{
    bool fromLower = false;
    const ConversationKey key = conversationKeyOf(packet, &fromLower);
    return connectionOf(key, fromLower, packet.flags, packet.sequence);
}

std::uint32_t ConnectionSplitter::connectionOf(
    const ConversationKey &key, bool fromLower, std::uint8_t tcpFlags, std::uint32_t sequence)
{
    if (key.transport != Transport::Tcp)
        return 0;
    auto [it, added] = m_states.try_emplace(key);
    State &state = it->second;
    const bool opening = (tcpFlags & (kTcpSyn | kTcpAck)) == kTcpSyn;
    if (!added && opening) {
        // A SYN sent again (the same first sequence number from the same
        // end) stays in its connection, whatever came between (a reset of
        // the answer the earlier connection's end gave it, for one).
        const bool closing = state.reset || state.finFromLower || state.finFromUpper;
        const bool anotherStart
            = !state.synSeen || state.synFromLower != fromLower || state.synSequence != sequence;
        if (closing && anotherStart)
            state = State { state.number + 1 };
    }
    if (opening && !state.synSeen) {
        state.synSeen = true;
        state.synFromLower = fromLower;
        state.synSequence = sequence;
    }
    if (tcpFlags & kTcpRst)
        state.reset = true;
    if (tcpFlags & kTcpFin)
        (fromLower ? state.finFromLower : state.finFromUpper) = true;
    return state.number;
}

} // namespace streams
