// ICMP (ICMPv4 texts) section of the viewer's parse, behind IPv4 or IPv6.
//
//    0               8              16                              31
//   +---------------+---------------+-------------------------------+
//   |     type      |     code      |           checksum            |
//   +---------------+---------------+-------------------------------+
//   |          identifier           |        sequence number        |
//   +-------------------------------+-------------------------------+
//
// Identifier and sequence are shown for every type, as an echo would have them.
#pragma once

#include "decode/byte_reader.h"

#include <string>

namespace decode {

bool appendIcmpSection(std::string &out, const ByteReader &frame, std::size_t offset);

} // namespace decode
