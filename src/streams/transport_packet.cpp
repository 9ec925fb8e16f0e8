#include "streams/transport_packet.h"

#include "decode/frame_kind.h"

namespace streams {

namespace {
constexpr std::size_t kIpv6HeaderLength = 40;
constexpr std::size_t kUdpHeaderLength = 8;
constexpr std::size_t kTcpMinimumHeader = 20;
// Extension headers walked before giving up on an IPv6 frame.
constexpr int kMostIpv6Extensions = 8;

struct IpPayload
{
    std::uint8_t protocol = 0;
    std::size_t offset = 0; // frame offset of the transport header
    std::size_t end = 0; // frame offset just past the IP payload, as the header says
};

bool readAddress(
    const decode::ByteReader &frame, std::size_t offset, std::size_t size, Endpoint &end)
{
    return frame.copy(offset, size, end.address.data());
}

std::optional<IpPayload> ipv4Payload(
    const decode::ByteReader &frame, std::size_t at, TransportPacket &packet)
{
    const auto versionAndLength = frame.u8(at);
    const auto totalLength = frame.be16(at + 2);
    const auto fragment = frame.be16(at + 6);
    const auto protocol = frame.u8(at + 9);
    if (!versionAndLength || !totalLength || !fragment || !protocol || *versionAndLength >> 4 != 4)
        return std::nullopt;
    const std::size_t headerLength = (*versionAndLength & 0x0F) * 4u;
    if (headerLength < 20 || *totalLength < headerLength || (*fragment & 0x1FFF) != 0)
        return std::nullopt;
    if (!readAddress(frame, at + 12, 4, packet.source)
        || !readAddress(frame, at + 16, 4, packet.destination))
        return std::nullopt;
    return IpPayload { *protocol, at + headerLength, at + *totalLength };
}

std::optional<IpPayload> ipv6Payload(
    const decode::ByteReader &frame, std::size_t at, TransportPacket &packet)
{
    const auto version = frame.u8(at);
    const auto payloadLength = frame.be16(at + 4);
    auto next = frame.u8(at + 6);
    if (!version || !payloadLength || !next || *version >> 4 != 6)
        return std::nullopt;
    if (!readAddress(frame, at + 8, 16, packet.source)
        || !readAddress(frame, at + 24, 16, packet.destination))
        return std::nullopt;
    packet.ipv6 = true;
    const std::size_t end = at + kIpv6HeaderLength + *payloadLength;
    std::size_t offset = at + kIpv6HeaderLength;
    for (int i = 0; i < kMostIpv6Extensions; ++i) {
        constexpr std::uint8_t kHopByHop = 0, kRouting = 43, kFragment = 44, kDestination = 60;
        if (*next == kFragment) {
            const auto fragment = frame.be16(offset + 2);
            if (!fragment || (*fragment & 0xFFF8) != 0)
                return std::nullopt;
            next = frame.u8(offset);
            offset += 8;
        } else if (*next == kHopByHop || *next == kRouting || *next == kDestination) {
            const auto length = frame.u8(offset + 1);
            next = frame.u8(offset);
            if (!length || !next)
                return std::nullopt;
            offset += (*length + 1u) * 8u;
        } else {
            return IpPayload { *next, offset, end };
        }
        if (!next)
            return std::nullopt;
    }
    return std::nullopt;
}

// The payload's bytes: those the headers claim, and of them those captured.
void setPayload(
    TransportPacket &packet, const decode::ByteReader &frame, std::size_t begin, std::size_t end)
{
    packet.payloadOffset = begin;
    packet.payloadLength = end > begin ? std::uint32_t(end - begin) : 0;
    const std::size_t captured = frame.size() > begin ? frame.size() - begin : 0;
    packet.capturedPayload
        = std::uint32_t(captured < packet.payloadLength ? captured : packet.payloadLength);
}
} // namespace

std::optional<NetworkLayer> networkLayerOf(const decode::ByteReader &frame, decode::LinkType link)
{
    // The list's own reading of the link header and any VLAN tags.
    const decode::FrameLayout layout = decode::frameLayoutOf(link, frame);
    switch (layout.kind) {
    case decode::FrameKind::Ipv4:
        return NetworkLayer { false, layout.network };
    case decode::FrameKind::Ipv6:
        return NetworkLayer { true, layout.network };
    default:
        return std::nullopt;
    }
}

std::optional<TransportPacket> transportPacketOf(
    const decode::ByteReader &frame, decode::LinkType link)
{
    const auto network = networkLayerOf(frame, link);
    if (!network)
        return std::nullopt;
    TransportPacket packet;
    const auto ip = network->ipv6 ? ipv6Payload(frame, network->offset, packet)
                                  : ipv4Payload(frame, network->offset, packet);
    if (!ip)
        return std::nullopt;
    const auto sourcePort = frame.be16(ip->offset);
    const auto destinationPort = frame.be16(ip->offset + 2);
    if (!sourcePort || !destinationPort)
        return std::nullopt;
    packet.source.port = *sourcePort;
    packet.destination.port = *destinationPort;
    if (ip->protocol == std::uint8_t(Transport::Udp)) {
        const auto length = frame.be16(ip->offset + 4);
        if (!length || *length < kUdpHeaderLength)
            return std::nullopt;
        packet.transport = Transport::Udp;
        const std::size_t udpEnd = ip->offset + *length;
        setPayload(
            packet, frame, ip->offset + kUdpHeaderLength, udpEnd < ip->end ? udpEnd : ip->end);
        return packet;
    }
    if (ip->protocol != std::uint8_t(Transport::Tcp))
        return std::nullopt;
    const auto sequence = frame.be32(ip->offset + 4);
    const auto acknowledgement = frame.be32(ip->offset + 8);
    const auto offsetAndFlags = frame.be16(ip->offset + 12);
    if (!sequence || !acknowledgement || !offsetAndFlags)
        return std::nullopt;
    const std::size_t headerLength = (*offsetAndFlags >> 12) * 4u;
    if (headerLength < kTcpMinimumHeader || !frame.has(ip->offset, headerLength))
        return std::nullopt;
    packet.transport = Transport::Tcp;
    packet.sequence = *sequence;
    packet.acknowledgement = *acknowledgement;
    packet.flags = std::uint8_t(*offsetAndFlags & 0x3F);
    setPayload(packet, frame, ip->offset + headerLength, ip->end);
    return packet;
}

} // namespace streams
