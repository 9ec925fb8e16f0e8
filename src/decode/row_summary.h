// The Protocol cell of an event list row.
#pragma once

#include "decode/byte_reader.h"
#include "decode/frame_kind.h"

#include <string>

namespace decode {

void appendProtocolCell(std::string &out, const FrameLayout &layout, const ByteReader &frame);

// What the Protocol cell depends on: the kind and, for IPv4 and IPv6, the
// protocol or next-header number. Counting by key and spelling each key once
// gives the same words as the cells.
struct ProtocolKey
{
    static constexpr int kNoNumber = -1; // not IP, or the number's byte is missing
    FrameKind kind = FrameKind::Unknown;
    int number = kNoNumber;
};
ProtocolKey protocolKeyOf(const FrameLayout &layout, const ByteReader &frame);
void appendProtocolWord(std::string &out, ProtocolKey key);

} // namespace decode
