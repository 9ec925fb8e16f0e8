// The Comments cell of an event list row: a one-line summary of the packet,
// and a short sort key that orders packets as their lower-cased cells do.
#pragma once

#include "decode/byte_reader.h"
#include "decode/frame_kind.h"

#include <cstddef>
#include <string>

namespace decode {

// A tagged frame's cell begins with its VLAN ids ("VLAN 10/2423: "), also
// when the rest is empty.
void appendCommentsCell(std::string &out, const FrameLayout &layout, const ByteReader &frame);

// Appends bytes whose order (compared as unsigned bytes, a shorter key first
// when it begins the longer) is the order of the cells' lower-cased texts,
// a third of their length for TCP and UDP. Fixed words become one byte each
// and numbers a few bytes of digits; once a cell comes to free text (a name,
// an address) the rest of it is its own text, from the place returned on:
// those bytes are still to be lower-cased as the cells are. An empty cell
// gives an empty key. A tagged frame's key is its text from the start.
std::size_t appendCommentsSortKey(std::string &out, const FrameLayout &layout, const ByteReader &frame);

} // namespace decode
