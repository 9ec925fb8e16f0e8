// Raw IP captures (DLT_RAW, DLT_IPV4, DLT_IPV6): no link header at all.
//
//   0
//   +---------+--------------------------
//   | version | rest of the IPv4 or IPv6 header ...
//   +---------+--------------------------
//
// DLT_RAW holds either; the version in the first half-byte tells which.
#pragma once

#include "decode/byte_reader.h"
#include "decode/frame_kind.h"

#include <string>

namespace decode {

// Ipv4, Ipv6 or Unknown (an empty frame, or another version).
FrameKind rawIpKind(const ByteReader &frame);
// The viewer's line for the link type: "Raw IP: no link header".
void appendRawIpLine(std::string &out, LinkType link);

} // namespace decode
