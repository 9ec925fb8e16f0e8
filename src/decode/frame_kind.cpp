#include "decode/frame_kind.h"

#include "decode/parse_loopback.h"
#include "decode/parse_raw_ip.h"
#include "decode/parse_sll.h"
#include "decode/parse_vlan.h"

namespace decode {

namespace {
FrameKind kindOfEtherType(std::optional<std::uint16_t> type)
{
    if (type == kEtherTypeArp)
        return FrameKind::Arp;
    if (type == kEtherTypeIpv4)
        return FrameKind::Ipv4;
    if (type == kEtherTypeIpv6)
        return FrameKind::Ipv6;
    return FrameKind::Unknown;
}

// A frame with no link addresses and the network header at offset.
FrameLayout networkOnly(LinkType link, FrameKind kind, std::size_t offset)
{
    FrameLayout layout;
    layout.link = link;
    layout.kind = layout.byType = kind;
    layout.linkLength = layout.network = std::uint8_t(offset);
    layout.sourceMac = layout.destinationMac = FrameLayout::kNoAddress;
    return layout;
}

// The tags after the link header, then the kind of what they carry.
void readTags(FrameLayout &layout, std::optional<std::uint16_t> type, const ByteReader &frame)
{
    std::size_t at = layout.linkLength;
    while (type && isVlanTagType(*type)) {
        if (layout.tags == kMaxVlanTags || !frame.has(at, kVlanTagLength)) {
            layout.tagCut = true;
            type.reset();
            break;
        }
        type = frame.be16(at + 2);
        at += kVlanTagLength;
        ++layout.tags;
    }
    layout.network = std::uint8_t(at);
    layout.byType = kindOfEtherType(type);
}
} // namespace

bool isSpanningTreeDestination(const ByteReader &frame)
{
    // A missing byte equals no value, and has() also demands the other three address bytes.
    return frame.u8(0) == 0x01 && frame.u8(1) == 0x80 && frame.u8(2) == 0xC2 && frame.has(0, 6);
}

bool isHpSwitchDestination(const ByteReader &frame)
{
    static const std::uint8_t kHpSwitch[6] = { 0x09, 0x00, 0x09, 0x00, 0x00, 0x67 };
    std::uint8_t destination[6];
    if (!frame.copy(0, 6, destination))
        return false;
    for (int i = 0; i < 6; ++i) {
        if (destination[i] != kHpSwitch[i])
            return false;
    }
    return true;
}

FrameLayout frameLayoutOfAny(LinkType link, const ByteReader &frame)
{
    FrameLayout layout;
    layout.link = link;
    switch (link) {
    case LinkType::Ethernet:
        readTags(layout, frame.be16(12), frame);
        break;
    case LinkType::LinuxSll:
    case LinkType::LinuxSll2: {
        const bool first = link == LinkType::LinuxSll;
        const CookedHeader header = first ? sllHeader(frame) : sll2Header(frame);
        layout.linkLength = std::uint8_t(first ? kSllHeaderLength : kSll2HeaderLength);
        layout.sourceMac = std::int8_t(header.macAt);
        layout.destinationMac = FrameLayout::kNoAddress;
        readTags(layout, header.protocol, frame);
        layout.kind = layout.byType;
        return layout;
    }
    case LinkType::RawIp:
        return networkOnly(link, rawIpKind(frame), 0);
    case LinkType::RawIpv4:
        return networkOnly(link, FrameKind::Ipv4, 0);
    case LinkType::RawIpv6:
        return networkOnly(link, FrameKind::Ipv6, 0);
    case LinkType::BsdNull:
    case LinkType::BsdLoop:
        return networkOnly(
            link, loopbackKind(frame, link == LinkType::BsdLoop), kLoopbackHeaderLength);
    case LinkType::Other:
        return networkOnly(link, FrameKind::Unknown, 0);
    }
    // Ethernet: ARP and IPv4 whatever the destination, then the two
    // MAC-addressed protocols, then IPv6.
    if (layout.byType == FrameKind::Arp || layout.byType == FrameKind::Ipv4)
        layout.kind = layout.byType;
    else if (isSpanningTreeDestination(frame))
        layout.kind = FrameKind::Stp;
    else if (isHpSwitchDestination(frame))
        layout.kind = FrameKind::HpSwitch;
    else
        layout.kind = layout.byType;
    return layout;
}

} // namespace decode
