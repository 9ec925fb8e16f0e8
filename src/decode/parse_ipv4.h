// IPv4 header lines of the viewer's parse, followed by the transport section.
//
//    0       4       8              16      19               31
//   +-------+-------+--------------+-------+----------------+
//   |version|  IHL  |     TOS      |        total length    |
//   +-------+-------+--------------+-------+----------------+
//   |        identification        | flags | fragment offset|
//   +---------------+--------------+-------+----------------+
//   |      TTL      |   protocol   |     header checksum    |
//   +---------------+--------------+------------------------+
//   |                     source address                    |
//   +-------------------------------------------------------+
//   |                  destination address                  |
//   +-------------------------------------------------------+
//   |              options (IHL > 5) ...                    |
//
// The transport header starts IHL x 4 bytes after the IPv4 header, as the
// header says, even when that is less than 20.
#pragma once

#include "decode/byte_reader.h"

#include <string>

namespace decode {

// "IP HEADER" and its six lines for the header at offset, then the section of
// the protocol it carries.
bool appendIpv4Lines(std::string &out, const ByteReader &frame, std::size_t offset);

} // namespace decode
