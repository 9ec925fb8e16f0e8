/*
 * Tests the destination address before the EtherType, so an address match decides alone.
 */
#include "decode/viewer_frame_kind.h"

namespace decode {

FrameKind classifyForViewer(const ByteReader &frame)
{
    if (isSpanningTreeDestination(frame))
        return FrameKind::Stp;
    if (isHpSwitchDestination(frame))
        return FrameKind::HpSwitch;
    // A frame too short to hold bytes 12 and 13 reads as 0 and ends as Unknown.
    switch (frame.be16(12).value_or(0)) {
    case kEtherTypeArp:
        return FrameKind::Arp;
    case kEtherTypeIpv4:
        return FrameKind::Ipv4;
    case kEtherTypeIpv6:
        return FrameKind::Ipv6;
    default:
        return FrameKind::Unknown;
    }
}

} // namespace decode
