// TCP header section of the viewer's parse: ports, numbers, flags, window.
//
//    0               8              16                              31
//   +-------------------------------+-------------------------------+
//   |          source port          |       destination port        |
//   +-------------------------------+-------------------------------+
//   |                        sequence number                        |
//   +---------------------------------------------------------------+
//   |                     acknowledgment number                     |
//   +-------+-----------+-----------+-------------------------------+
//   | data  | reserved  |U|A|P|R|S|F|            window             |
//   | offset|           |R|C|S|S|Y|I|                               |
//   |       |           |G|K|H|T|N|N|                               |
//   +-------+-----------+-----------+-------------------------------+
//   |           checksum            |        urgent pointer         |
//   +-------------------------------+-------------------------------+
#pragma once

#include "decode/byte_reader.h"

#include <string>

namespace decode {

bool appendTcpSection(std::string &out, const ByteReader &frame, std::size_t offset);

} // namespace decode
