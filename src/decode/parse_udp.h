// UDP header section of the viewer's parse.
//
//    0                              16                              31
//   +-------------------------------+-------------------------------+
//   |          source port          |       destination port        |
//   +-------------------------------+-------------------------------+
//   |            length             |           checksum            |
//   +-------------------------------+-------------------------------+
#pragma once

#include "decode/byte_reader.h"

#include <string>

namespace decode {

bool appendUdpSection(std::string &out, const ByteReader &frame, std::size_t offset);

} // namespace decode
