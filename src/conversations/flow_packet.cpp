#include "conversations/flow_packet.h"

#include "conversations/network_layer.h"
#include "decode/network_fields.h"

#include <algorithm>

namespace conversations {

namespace {

constexpr std::uint16_t kMoreFragments = 0x2000;
constexpr std::uint16_t kFragmentOffsetMask = 0x1FFF;
constexpr unsigned kIpv6Routing = 43;
constexpr unsigned kIpv6Fragment = 44;
constexpr unsigned kIpv6DestinationOptions = 60;
constexpr std::size_t kIpv6FragmentHeaderLength = 8;
constexpr std::size_t kMostIpv6Extensions = 8; // a chain longer than this is not followed

// Puts the two ends in the key, the lesser first, and says which one sent.
void setEnds(FlowPacket &out, const decode::ByteReader &frame, std::size_t source,
    std::size_t destination, std::uint16_t sourcePort, std::uint16_t destinationPort)
{
    const std::size_t length = out.key.addressLength();
    std::uint8_t a[16] = {}, b[16] = {};
    frame.copy(source, length, a);
    frame.copy(destination, length, b);
    const int order = std::memcmp(a, b, length);
    const bool sentByLow = order < 0 || (order == 0 && sourcePort <= destinationPort);
    out.direction = sentByLow ? 0 : 1;
    std::memcpy(out.key.low, sentByLow ? a : b, length);
    std::memcpy(out.key.high, sentByLow ? b : a, length);
    out.key.portLow = sentByLow ? sourcePort : destinationPort;
    out.key.portHigh = sentByLow ? destinationPort : sourcePort;
}

void setLink(FlowPacket &out, const decode::ByteReader &frame, const NetworkLayer &network)
{
    const decode::FrameKind kind = network.kind;
    out.key = FlowKey {};
    out.key.flowClass = FlowClass::Link;
    out.key.family = kFamilyMac;
    switch (kind) {
    case decode::FrameKind::Arp:
        out.key.protocol = std::uint8_t(LinkKind::Arp);
        break;
    case decode::FrameKind::Stp:
        out.key.protocol = std::uint8_t(LinkKind::Stp);
        break;
    case decode::FrameKind::HpSwitch:
        out.key.protocol = std::uint8_t(LinkKind::HpSwitch);
        break;
    default:
        out.key.protocol = std::uint8_t(LinkKind::Other);
        break;
    }
    // The EtherType is not part of the ends; an address the link header
    // does not carry reads as zeros (no bytes lie that far).
    constexpr std::size_t kAbsent = SIZE_MAX;
    setEnds(out, frame, network.sourceMac.value_or(kAbsent),
        network.destinationMac.value_or(kAbsent), 0, 0);
    out.key.portLow = network.etherType;
    out.key.portHigh = 0;
}

// The ports (and TCP flags) at transport, when captured; else the addresses
// and protocol alone.
void setTransport(FlowPacket &out, const decode::ByteReader &frame, unsigned protocol,
    std::size_t source, std::size_t destination, std::size_t transport)
{
    const auto sourcePort = frame.be16(transport);
    const auto destinationPort = frame.be16(transport + 2);
    out.key.protocol = std::uint8_t(protocol);
    if ((protocol == decode::kProtocolTcp || protocol == decode::kProtocolUdp) && sourcePort
        && destinationPort) {
        out.key.flowClass = protocol == decode::kProtocolTcp ? FlowClass::Tcp : FlowClass::Udp;
        setEnds(out, frame, source, destination, *sourcePort, *destinationPort);
        if (protocol == decode::kProtocolTcp) {
            out.tcpFlags = frame.u8(transport + 13).value_or(0);
            out.tcpSequence = frame.be32(transport + 4).value_or(0);
        }
        return;
    }
    out.key.flowClass = FlowClass::OtherIp;
    setEnds(out, frame, source, destination, 0, 0);
}

bool classifyIpv4(FlowPacket &out, const decode::ByteReader &frame, std::size_t n)
{
    const auto versionAndLength = frame.u8(n);
    const auto totalLength = frame.be16(n + 2);
    const auto identification = frame.be16(n + 4);
    const auto flagsAndOffset = frame.be16(n + 6);
    const auto protocol = frame.u8(n + 9);
    if (!versionAndLength || (*versionAndLength >> 4) != 4 || (*versionAndLength & 0x0F) < 5
        || !totalLength || !identification || !flagsAndOffset || !protocol || !frame.has(n + 12, 8))
        return false;
    out.key.family = kFamilyIpv4;
    out.networkOffset = n;
    out.networkLength = std::min<std::size_t>(frame.size() - n, *totalLength);
    const std::size_t transport = n + (*versionAndLength & 0x0F) * 4u;
    const std::uint16_t offset = *flagsAndOffset & kFragmentOffsetMask;
    if (offset != 0 || (*flagsAndOffset & kMoreFragments) != 0) {
        out.fragment = offset != 0 ? Fragment::Later : Fragment::First;
        out.fragmentKey.source = *frame.be32(n + 12);
        out.fragmentKey.destination = *frame.be32(n + 16);
        out.fragmentKey.identification = *identification;
        out.fragmentKey.protocol = *protocol;
    }
    if (out.fragment == Fragment::Later) {
        out.key.flowClass = FlowClass::OtherIp;
        out.key.protocol = *protocol;
        setEnds(out, frame, n + 12, n + 16, 0, 0);
        return true;
    }
    setTransport(out, frame, *protocol, n + 12, n + 16, transport);
    return true;
}

bool classifyIpv6(FlowPacket &out, const decode::ByteReader &frame, std::size_t n)
{
    const auto version = frame.u8(n);
    const auto payloadLength = frame.be16(n + 4);
    auto next = frame.u8(n + 6);
    if (!version || (*version >> 4) != 6 || !payloadLength || !next || !frame.has(n + 8, 32))
        return false;
    out.key.family = kFamilyIpv6;
    out.networkOffset = n;
    out.networkLength
        = std::min<std::size_t>(frame.size() - n, decode::kIpv6HeaderLength + *payloadLength);
    std::size_t at = n + decode::kIpv6HeaderLength;
    // The extension headers before the transport header; a later fragment
    // carries no ports, so it counts with its addresses and protocol.
    for (std::size_t i = 0; i < kMostIpv6Extensions; ++i) {
        const unsigned header = *next;
        if (header == decode::kHopByHop || header == kIpv6Routing
            || header == kIpv6DestinationOptions) {
            const auto inner = frame.u8(at);
            const auto length = frame.u8(at + 1);
            if (!inner || !length)
                break;
            next = inner;
            at += (std::size_t(*length) + 1) * 8;
        } else if (header == kIpv6Fragment) {
            const auto inner = frame.u8(at);
            const auto offset = frame.be16(at + 2);
            if (!inner || !offset)
                break;
            next = inner;
            if ((*offset & 0xFFF8) != 0) {
                out.key.flowClass = FlowClass::OtherIp;
                out.key.protocol = *inner;
                setEnds(out, frame, n + 8, n + 24, 0, 0);
                return true;
            }
            at += kIpv6FragmentHeaderLength;
        } else {
            break;
        }
    }
    setTransport(out, frame, *next, n + 8, n + 24, at);
    return true;
}

} // namespace

std::uint64_t hashOf(const FragmentKey &key)
{
    std::uint64_t words[2] = {};
    std::memcpy(words, &key, sizeof key);
    return mixBits(mixBits(words[0] ^ 0x9E3779B97F4A7C15ULL) ^ words[1]);
}

bool classifyFlowPacket(const decode::PacketRecord &packet, FlowPacket &out)
{
    out = FlowPacket {};
    const decode::ByteReader frame = packet.reader();
    // An Ethernet frame without both addresses, or an empty one, has no ends.
    if (frame.size() == 0 || (packet.link == decode::LinkType::Ethernet && !frame.has(0, 12)))
        return false;
    const NetworkLayer network = networkLayerOf(packet);
    if (network.kind == decode::FrameKind::Ipv4 && classifyIpv4(out, frame, network.offset))
        return true;
    if (network.kind == decode::FrameKind::Ipv6 && classifyIpv6(out, frame, network.offset))
        return true;
    // Not IP, or an IP header cut short: the frame's two MAC addresses.
    out = FlowPacket {};
    setLink(out, frame, network);
    return true;
}

} // namespace conversations
