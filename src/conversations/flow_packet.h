// What one packet tells the conversation table: the conversation it belongs
// to (its two ends in a fixed order, so both directions find one key), the
// direction it was sent in, the TCP flags that open and close connections,
// and whether it is an IPv4 fragment.
#pragma once

#include "decode/packet_record.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace conversations {

enum class FlowClass : std::uint8_t {
    Tcp, // two (address, port) ends
    Udp,
    OtherIp, // two addresses and the IP protocol
    Link, // two MAC addresses and the kind of frame
};

enum class LinkKind : std::uint8_t { Arp, Stp, HpSwitch, Other };

inline constexpr std::uint8_t kFamilyMac = 0;
inline constexpr std::uint8_t kFamilyIpv4 = 4;
inline constexpr std::uint8_t kFamilyIpv6 = 6;

// Every byte is set (unused ones zero), so keys compare and hash as bytes.
struct FlowKey
{
    FlowClass flowClass = FlowClass::Link;
    std::uint8_t family = kFamilyMac; // how the addresses are spelt
    std::uint8_t protocol = 0; // IP protocol; a link kind for Link
    std::uint8_t unused = 0;
    std::uint16_t portLow = 0; // Link: the EtherType
    std::uint16_t portHigh = 0;
    std::uint8_t low[16] = {}; // the lesser (address, port) end
    std::uint8_t high[16] = {};

    bool operator==(const FlowKey &other) const
    {
        // Five words without a call: a key is compared for every packet.
        std::uint64_t mine[5], theirs[5];
        std::memcpy(mine, this, sizeof mine);
        std::memcpy(theirs, &other, sizeof theirs);
        return ((mine[0] ^ theirs[0]) | (mine[1] ^ theirs[1]) | (mine[2] ^ theirs[2])
                   | (mine[3] ^ theirs[3]) | (mine[4] ^ theirs[4]))
            == 0;
    }
    bool ported() const { return flowClass == FlowClass::Tcp || flowClass == FlowClass::Udp; }
    std::size_t addressLength() const
    {
        return family == kFamilyIpv4 ? 4 : family == kFamilyIpv6 ? 16 : 6;
    }
};
static_assert(sizeof(FlowKey) == 40);

// A finalising mix of 64 bits.
inline std::uint64_t mixBits(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// One multiplication a word and a final mix, inline: a key is hashed for
// every packet, and the tables' slots take the low bits.
inline std::uint64_t hashOf(const FlowKey &key)
{
    std::uint64_t words[5];
    std::memcpy(words, &key, sizeof words);
    std::uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (std::uint64_t word : words) {
        h = (h ^ word) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
    }
    return mixBits(h);
}

// An IPv4 datagram as its fragments name it.
struct FragmentKey
{
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::uint16_t identification = 0;
    std::uint8_t protocol = 0;
    std::uint8_t unused = 0;

    bool operator==(const FragmentKey &other) const
    {
        return std::memcmp(this, &other, sizeof *this) == 0;
    }
};
static_assert(sizeof(FragmentKey) == 12);

std::uint64_t hashOf(const FragmentKey &key);

enum class Fragment : std::uint8_t { None, First, Later };

inline constexpr std::uint8_t kTcpFin = 0x01;
inline constexpr std::uint8_t kTcpSyn = 0x02;
inline constexpr std::uint8_t kTcpRst = 0x04;
inline constexpr std::uint8_t kTcpAck = 0x10;

struct FlowPacket
{
    FlowKey key;
    std::uint8_t direction = 0; // 0: sent by the low end
    std::uint8_t tcpFlags = 0;
    std::uint32_t tcpSequence = 0;
    // Later: key is the other-IP conversation of its addresses, for when
    // the datagram's first fragment was not seen.
    Fragment fragment = Fragment::None;
    FragmentKey fragmentKey;
    // The IP header on, as far as captured and the IP length reaches (for detection).
    std::size_t networkOffset = 0;
    std::size_t networkLength = 0;
};

// Fills out from one captured frame. False only for a frame too short to
// hold even its two MAC addresses.
bool classifyFlowPacket(const decode::PacketRecord &packet, FlowPacket &out);

// The length a packet counts with: its length on the wire (a stored length
// above it is a writer's slip: the stored bytes were there).
inline std::uint32_t wireBytesOf(const decode::PacketRecord &packet)
{
    return packet.wireLength > packet.capturedLength ? packet.wireLength : packet.capturedLength;
}

} // namespace conversations
