// The Protocol and Comments cells of an event list row.
#pragma once

#include "decode/byte_reader.h"
#include "decode/frame_kind.h"

#include <string>

namespace decode {

void appendProtocolCell(std::string &out, FrameKind kind, const ByteReader &frame);
void appendCommentsCell(std::string &out, FrameKind kind, const ByteReader &frame);

} // namespace decode
