// The TCP or UDP header of one frame as the streams see it: the two ends,
// the sequence fields and where the payload lies in the captured bytes.
#pragma once

#include "decode/byte_reader.h"
#include "decode/link_type.h"
#include "decode/packet_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace streams {

enum class Transport : std::uint8_t { Tcp = 6, Udp = 17 };

// One end of a conversation: an IPv4 address (in the first four bytes) or an
// IPv6 address, and a port.
struct Endpoint
{
    std::array<std::uint8_t, 16> address {};
    std::uint16_t port = 0;
    friend bool operator==(const Endpoint &, const Endpoint &) = default;
    friend auto operator<=>(const Endpoint &, const Endpoint &) = default;
};

// TCP control bits.
inline constexpr std::uint8_t kTcpFin = 0x01;
inline constexpr std::uint8_t kTcpSyn = 0x02;
inline constexpr std::uint8_t kTcpRst = 0x04;
inline constexpr std::uint8_t kTcpAck = 0x10;

struct TransportPacket
{
    Transport transport = Transport::Tcp;
    bool ipv6 = false;
    Endpoint source;
    Endpoint destination;
    std::uint32_t sequence = 0; // TCP only
    std::uint32_t acknowledgement = 0; // TCP only
    std::uint8_t flags = 0; // TCP only
    std::size_t payloadOffset = 0; // frame offset of the first payload byte
    std::uint32_t payloadLength = 0; // as the headers give it
    std::uint32_t capturedPayload = 0; // of those, the bytes captured
};

// Where the network-layer header of a frame starts, when it is IPv4 or
// IPv6; the one place that knows how frames carry IP.
struct NetworkLayer
{
    bool ipv6 = false;
    std::size_t offset = 0;
};
std::optional<NetworkLayer> networkLayerOf(
    const decode::ByteReader &frame, decode::LinkType link = decode::LinkType::Ethernet);

// The TCP or UDP header of frame; none for any other frame, a header cut
// short, or an IPv4 fragment after the first (its bytes carry no header).
std::optional<TransportPacket> transportPacketOf(
    const decode::ByteReader &frame, decode::LinkType link = decode::LinkType::Ethernet);
inline std::optional<TransportPacket> transportPacketOf(const decode::PacketRecord &record)
{
    return transportPacketOf(record.reader(), record.link);
}

} // namespace streams
