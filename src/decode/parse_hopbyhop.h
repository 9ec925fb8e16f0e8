// IPv6 hop-by-hop options header section of the viewer's parse.
//
//    0               8              16                              31
//   +---------------+---------------+-------------------------------+
//   |  next header  |  hdr ext len  |          options ...          |
//   +---------------+---------------+-------------------------------+
//
// Only the two first bytes are shown, with no line end after them.
#pragma once

#include "decode/byte_reader.h"

#include <string>

namespace decode {

bool appendHopByHopSection(std::string &out, const ByteReader &frame, std::size_t offset);

} // namespace decode
