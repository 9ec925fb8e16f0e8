// The packet viewer's two texts for one packet: the hex dump and the protocol parse.
//
// Lines end with "\r\n". The parse starts with a heading naming the frame's
// kind (the viewer's own classification order, see viewer_frame_kind.h) and
// its capture time, then the lines of each header down to the transport one.
//
// Cut-short headers: a line is printed only when every byte it shows was
// captured. The first line missing a byte ends the parse text there: nothing
// after it is printed, neither the rest of its section nor the sections of
// the headers behind it. A section whose header starts at or past the end of
// the captured bytes shows just its heading line (if it has one). No byte
// beyond the captured length is ever read.
#pragma once

#include "decode/packet_record.h"

#include <string>

namespace decode {

struct PacketTexts
{
    std::string hex;
    std::string parse;
};

// The field-by-field parse text of one packet.
std::string PacketParseText(const PacketRecord &packet);
// Both texts the viewer shows for one packet.
PacketTexts ParsePacketTexts(const PacketRecord &packet);

} // namespace decode
