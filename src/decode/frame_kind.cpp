/*
 * Sorts a frame by the EtherType at offset 12 and the destination MAC at offset 0; the first
 * matching test wins.
 */
#include "decode/frame_kind.h"

namespace decode {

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

FrameKind classifyForList(const ByteReader &frame)
{
    // Without an EtherType, the MAC tests can still match. They precede IPv6, so an IPv6 frame
    // sent to 01-80-C2-xx-xx-xx becomes Stp.
    const std::optional<std::uint16_t> etherType = frame.be16(12);
    if (etherType == kEtherTypeArp)
        return FrameKind::Arp;
    if (etherType == kEtherTypeIpv4)
        return FrameKind::Ipv4;
    if (isSpanningTreeDestination(frame))
        return FrameKind::Stp;
    if (isHpSwitchDestination(frame))
        return FrameKind::HpSwitch;
    if (etherType == kEtherTypeIpv6)
        return FrameKind::Ipv6;
    return FrameKind::Unknown;
}

} // namespace decode
