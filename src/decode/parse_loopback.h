// BSD loopback headers (DLT_NULL, DLT_LOOP): the address family of the packet.
//
//   0                               4
//   +-------------------------------+------------------
//   | address family (32 bits)      | IPv4 or IPv6 header ...
//   +-------------------------------+------------------
//
// DLT_NULL stores the family in the byte order of the machine that wrote
// the file, DLT_LOOP in network order. IPv6's family number differs between
// systems (10 on Linux, 24, 28 or 30 on the BSDs and macOS); all are taken.
#pragma once

#include "decode/byte_reader.h"
#include "decode/frame_kind.h"

#include <string>

namespace decode {

inline constexpr std::size_t kLoopbackHeaderLength = 4;

// Ipv4, Ipv6 or Unknown (also when the header is cut short).
FrameKind loopbackKind(const ByteReader &frame, bool networkOrder);
// "BSD loopback: family 2 (IPv4)"; false (nothing appended) when cut short.
bool appendLoopbackLine(std::string &out, const ByteReader &frame, bool networkOrder);

} // namespace decode
