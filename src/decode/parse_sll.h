// Linux cooked capture headers ("tcpdump -i any"), versions 1 and 2.
//
// Version 1, 16 bytes:
//   0         2         4          6                        14         16
//   +---------+---------+----------+------------------------+----------+
//   | packet  | ARPHRD  | address  | link address, 8 bytes  | protocol |
//   | type    | type    | length   | (first "length" used)  |          |
//   +---------+---------+----------+------------------------+----------+
//
// Version 2, 20 bytes:
//   0          2          4              8        10      11       12                     20
//   +----------+----------+--------------+--------+-------+--------+----------------------+
//   | protocol | reserved | interface    | ARPHRD | packet| address| link address, 8 bytes|
//   |          |          | index        | type   | type  | length |                      |
//   +----------+----------+--------------+--------+-------+--------+----------------------+
//
// The protocol is an EtherType for the frames decoded here; the one link
// address is the sender's.
#pragma once

#include "decode/byte_reader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace decode {

inline constexpr std::size_t kSllHeaderLength = 16;
inline constexpr std::size_t kSll2HeaderLength = 20;

struct CookedHeader
{
    std::optional<std::uint16_t> protocol; // missing when the header is cut short
    int macAt = -1; // frame offset of the sender's address when it has six bytes
};
CookedHeader sllHeader(const ByteReader &frame);
CookedHeader sll2Header(const ByteReader &frame);

// The viewer's line naming the header's fields; false (nothing appended) when it is cut short.
bool appendSllLine(std::string &out, const ByteReader &frame);
bool appendSll2Line(std::string &out, const ByteReader &frame);

} // namespace decode
