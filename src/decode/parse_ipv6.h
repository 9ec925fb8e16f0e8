// IPv6 fixed header lines of the viewer's parse, followed by the next header's section.
//
//    0       4       8      12                              31
//   +-------+---------------+-------------------------------+
//   |version| traffic class |          flow label           |
//   +-------+-------+-------+-------+-----------+-----------+
//   |        payload length         | next hdr  | hop limit |
//   +-------------------------------+-----------+-----------+
//   |                source address (16 bytes)              |
//   +-------------------------------------------------------+
//   |             destination address (16 bytes)            |
//   +-------------------------------------------------------+
//
// The traffic class is DSCP (high six bits) and ECN (low two bits). Only the
// header right after the fixed 40 bytes is parsed; extension headers other
// than hop-by-hop are not followed.
#pragma once

#include "decode/byte_reader.h"

#include <string>

namespace decode {

// "IPv6 HEADER" and its five lines for the header at offset, then the
// section of its next header.
bool appendIpv6Lines(std::string &out, const ByteReader &frame, std::size_t offset);

} // namespace decode
