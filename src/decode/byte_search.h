// Case-insensitive search for a text in the raw bytes of a captured frame.
//
// ASCII letters match without regard to case; every other byte must be
// equal. The whole captured frame is searched, headers included, and a match
// must lie wholly within the captured bytes. An empty text matches nothing,
// since there is nothing to look for.
#pragma once

#include "decode/byte_reader.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace decode {

// One text, folded once, to be looked for in many frames.
class PacketTextSearch
{
public:
    explicit PacketTextSearch(std::string_view text);
    bool foundIn(const ByteReader &frame) const;
    // Where each match in the frame begins, in order; matches may overlap.
    std::vector<std::size_t> matchStarts(const ByteReader &frame) const;

private:
    std::string m_folded;
};

bool PacketContainsText(const ByteReader &frame, std::string_view text);

} // namespace decode
