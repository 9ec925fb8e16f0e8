// The packet viewer's classification, which tests the kinds in its own order.
#pragma once

#include "decode/frame_kind.h"

namespace decode {

// STP and HP switch destinations first, then ARP, IPv4, IPv6 (inside any
// VLAN tags), unknown: unlike the event list, an ARP or IPv4 frame to
// 01-80-C2-xx-xx-xx parses as STP. Only Ethernet has destination addresses.
FrameKind classifyForViewer(const FrameLayout &layout, const ByteReader &frame);

} // namespace decode
