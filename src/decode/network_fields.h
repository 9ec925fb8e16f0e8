// The IP protocol numbers and header sizes the decoders share, and the
// network-layer fields of an IPv4 or IPv6 frame that the Protocol and
// Comments cells read.
#pragma once

#include "decode/byte_reader.h"
#include "decode/frame_kind.h"

#include <cstdint>
#include <optional>

namespace decode {

inline constexpr std::size_t kIpv6HeaderLength = 40;

inline constexpr unsigned kProtocolIcmp = 1;
inline constexpr unsigned kProtocolIgmp = 2;
inline constexpr unsigned kProtocolTcp = 6;
inline constexpr unsigned kProtocolUdp = 17;
inline constexpr unsigned kProtocolIcmpv6 = 58;
inline constexpr unsigned kHopByHop = 0;

struct NetworkFields
{
    bool ipv6 = false;
    std::optional<std::uint16_t> length; // IPv4 total length / IPv6 payload length
    std::optional<std::uint8_t> hops; // ttl / HopLimit
    std::optional<std::uint8_t> protocol;
    std::size_t transport = 0; // frame offset of the transport header
};

// network: the frame offset of the IP header (FrameLayout::network).
inline NetworkFields ipv4Fields(const ByteReader &frame, std::size_t network)
{
    NetworkFields f;
    f.length = frame.be16(network + 2);
    f.hops = frame.u8(network + 8);
    f.protocol = frame.u8(network + 9);
    if (auto versionAndLength = frame.u8(network))
        f.transport = network + (*versionAndLength & 0x0F) * 4u;
    else
        f.protocol.reset();
    return f;
}

inline NetworkFields ipv6Fields(const ByteReader &frame, std::size_t network)
{
    NetworkFields f;
    f.ipv6 = true;
    f.length = frame.be16(network + 4);
    f.protocol = frame.u8(network + 6);
    f.hops = frame.u8(network + 7);
    f.transport = network + kIpv6HeaderLength;
    return f;
}

} // namespace decode
