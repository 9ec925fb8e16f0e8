// Spanning tree bridge frames and the HP switch protocol: the 802.3 length field.
//
//   0          6          12       14
//   +----------+----------+--------+------------------
//   | dst MAC  | src MAC  | length | LLC and protocol data
//   +----------+----------+--------+------------------
//
// Both are recognised by their destination MAC address; only the length
// field (read as a signed 16-bit number) is shown, with no line end after it.
// In a VLAN-tagged frame the length field follows the tags: lengthAt is its
// frame offset (12 untagged).
#pragma once

#include "decode/byte_reader.h"

#include <string>

namespace decode {

bool appendSpanningTreeLines(std::string &out, const ByteReader &frame, std::size_t lengthAt);
bool appendHpSwitchLines(std::string &out, const ByteReader &frame, std::size_t lengthAt);

} // namespace decode
