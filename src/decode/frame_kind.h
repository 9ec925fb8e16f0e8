// What kind of frame a packet is, by its link header, VLAN tags, EtherType
// and destination MAC address; and where its network header starts.
#pragma once

#include "decode/byte_reader.h"
#include "decode/link_type.h"
#include "decode/packet_record.h"

namespace decode {

enum class FrameKind { Arp, Ipv4, Stp, HpSwitch, Ipv6, Unknown };

constexpr std::uint16_t kEtherTypeArp = 0x0806;
constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;
constexpr std::uint16_t kEtherTypeIpv6 = 0x86DD;
constexpr std::size_t kEthernetHeaderLength = 14;
// Tags decoded at most; a frame with more is not decoded.
constexpr std::size_t kMaxVlanTags = 4;

// Where a frame's parts are, decided once from its link type and first bytes.
struct FrameLayout
{
    static constexpr std::int8_t kNoAddress = -1;
    FrameKind kind = FrameKind::Unknown; // in the event list's order
    FrameKind byType
        = FrameKind::Unknown; // Arp, Ipv4, Ipv6 or Unknown, by the network protocol alone
    LinkType link = LinkType::Ethernet;
    std::uint8_t linkLength = kEthernetHeaderLength; // the link header's bytes, before any tag
    std::uint8_t tags = 0; // whole VLAN tags after the link header
    bool tagCut = false; // the frame ends inside a tag (or has more than kMaxVlanTags)
    std::uint8_t network = kEthernetHeaderLength; // frame offset of the ARP, IPv4 or IPv6 header
    // Frame offsets of the six-byte link addresses a non-IP frame's row shows.
    std::int8_t sourceMac = 6;
    std::int8_t destinationMac = 0;

    bool ethernet() const { return link == LinkType::Ethernet; }
};

bool isSpanningTreeDestination(const ByteReader &frame); // 01-80-C2-xx-xx-xx
bool isHpSwitchDestination(const ByteReader &frame); // 09-00-09-00-00-67

// The event list's order: ARP, IPv4, STP, HP switch, IPv6, unknown; the
// EtherType is the one inside any VLAN tags.
FrameLayout frameLayoutOfAny(LinkType link, const ByteReader &frame);
// The same; untagged Ethernet IPv4, ARP and IPv6, most of every capture,
// are told here without a call, as every cell of every row asks.
inline FrameLayout frameLayoutOf(LinkType link, const ByteReader &frame)
{
    if (link == LinkType::Ethernet) {
        const std::optional<std::uint16_t> type = frame.be16(12);
        FrameLayout layout;
        if (type == kEtherTypeIpv4 || type == kEtherTypeArp) {
            layout.kind = layout.byType = type == kEtherTypeIpv4 ? FrameKind::Ipv4 : FrameKind::Arp;
            return layout;
        }
        // Both MAC-addressed protocols' destinations begin 01 or 09.
        const std::uint8_t first = frame.u8(0).value_or(0);
        if (type == kEtherTypeIpv6 && first != 0x01 && first != 0x09) {
            layout.kind = layout.byType = FrameKind::Ipv6;
            return layout;
        }
    }
    return frameLayoutOfAny(link, frame);
}
inline FrameLayout frameLayoutOf(const PacketRecord &packet)
{
    return frameLayoutOf(packet.link, packet.reader());
}

} // namespace decode
