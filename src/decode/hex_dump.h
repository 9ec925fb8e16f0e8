// The viewer's hex dump: offset, hex bytes and printable characters per line.
//
//   Ethernet Header:
//   0000 00 11 22 33 44 55 66 77 88 99 AA BB 08 00        .."3DUfw......
//
//   Packet:
//   000E 45 00 00 28 ...                                  E..(...
//
// Each line covers up to 16 bytes and is 69 characters before its "\r\n"
// (70 once offsets pass FFFF); a short line is padded (three blanks per
// missing hex byte, one per missing character). The dump shows exactly the
// captured bytes: a frame shorter than 14 bytes has a short Ethernet line and
// an empty packet part, and an empty frame has no dump lines at all.
// Other link headers are dumped under their own title and length; a frame
// with no link header (raw IP) has only the packet part.
#pragma once

#include "decode/byte_reader.h"
#include "decode/link_type.h"

#include <cstddef>
#include <string>

namespace decode {

void appendHexDump(std::string &out, const ByteReader &frame, LinkType link = LinkType::Ethernet);
std::string HexDumpText(const ByteReader &frame, LinkType link = LinkType::Ethernet);
// One dump line of the first 16 of bytes (fewer when there are fewer), in
// the same form, its offset column showing label.
void appendHexDumpLine(std::string &out, const ByteReader &bytes, std::size_t label);

// Where a frame byte stands in the dump of a frame of frameSize bytes: its
// line (from 0, the headings and the blank line counted) and the columns of
// its first hex digit and of its character.
struct HexDumpPlace
{
    std::size_t line;
    std::size_t hexColumn;
    std::size_t charColumn;
};
HexDumpPlace hexDumpPlaceOf(std::size_t frameSize, std::size_t byte);

} // namespace decode
