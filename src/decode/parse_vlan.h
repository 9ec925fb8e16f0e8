// 802.1Q and 802.1ad VLAN tags between a link header and the frame they carry.
//
//   link header            tag                       next tag or
//   ... | type = TPID  ||  PCP | DEI | VLAN id  |    inner EtherType | ...
//         2 bytes          3 bits  1    12 bits       2 bytes
//
// The TPID (0x8100, 0x88A8 or 0x9100) stands where the EtherType would be;
// each tag's control field (TCI) is followed by the next type, which is the
// inner frame's EtherType or another tag's TPID (outer tag first).
#pragma once

#include "decode/byte_reader.h"
#include "decode/frame_kind.h"

#include <cstdint>
#include <string>

namespace decode {

inline constexpr std::size_t kVlanTagLength = 4;

inline bool isVlanTagType(std::uint16_t type)
{
    return type == 0x8100 || type == 0x88A8 || type == 0x9100;
}

// "VLAN: 2423, priority: 0" for each whole tag, outer first.
void appendVlanLines(std::string &out, const FrameLayout &layout, const ByteReader &frame);
// "VLAN 2423: ", or "VLAN 10/2423: " for two tags (outer first); nothing untagged.
void appendVlanPrefix(std::string &out, const FrameLayout &layout, const ByteReader &frame);

} // namespace decode
