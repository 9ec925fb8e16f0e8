// ICMPv6 section of the viewer's parse: message text and checksum.
//
//    0               8              16                              31
//   +---------------+---------------+-------------------------------+
//   |     type      |     code      |           checksum            |
//   +---------------+---------------+-------------------------------+
//   |                    message body ...                           |
#pragma once

#include "decode/byte_reader.h"

#include <string>

namespace decode {

bool appendIcmpv6Section(std::string &out, const ByteReader &frame, std::size_t offset);

} // namespace decode
