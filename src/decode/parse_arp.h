// ARP over Ethernet and IPv4: the request or reply and its four addresses.
//
//   0        2        4     5     6          8            14         18           24         28
//   +--------+--------+-----+-----+----------+------------+----------+------------+----------+
//   | hw     | proto  | hw  | pr  | opcode   | sender MAC | sender   | target MAC | target   |
//   | space  | space  | len | len |          |            | IPv4     |            | IPv4     |
//   +--------+--------+-----+-----+----------+------------+----------+------------+----------+
//
// Addresses are read at these fixed places whatever the length bytes say.
#pragma once

#include "decode/byte_reader.h"

#include <string>

namespace decode {

// The "Header Fields:" lines of the ARP header at offset.
bool appendArpLines(std::string &out, const ByteReader &frame, std::size_t offset);

} // namespace decode
