// IGMP section of the viewer's parse, read as an IGMPv3 membership report whatever its type.
//
//    0               8              16                              31
//   +---------------+---------------+-------------------------------+
//   |     type      | max resp time |           checksum            |
//   +---------------+---------------+-------------------------------+
//   |           reserved            |       number of records       |
//   +---------------+---------------+-------------------------------+
//   |  record type  | aux data len  |       number of sources       |  record 1
//   +---------------+---------------+-------------------------------+
//   |                      multicast group address                  |
//   +---------------------------------------------------------------+
//   |  record type  | aux data len  |       number of sources       |  record 2, at
//   +---------------+---------------+-------------------------------+  a fixed place
//   |                      multicast group address                  |
//   +---------------------------------------------------------------+
//
// Only one or two records are shown, the second as if the first had no
// sources and no auxiliary data. The section has no heading line.
#pragma once

#include "decode/byte_reader.h"

#include <string>

namespace decode {

bool appendIgmpSection(std::string &out, const ByteReader &frame, std::size_t offset);

} // namespace decode
