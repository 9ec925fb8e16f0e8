// Reaching one packet of a capture file by its position, counted from 0.
#pragma once

#include "capture/capture_file.h"

#include <cstdint>
#include <optional>

namespace capture {

// The record offset of the packet at position, found by stepping over the
// record headers before it (their bytes are not read); none when the file
// ends first.
std::optional<std::uint64_t> recordOffsetOfPacket(const CaptureFile &file, std::uint64_t position);

// The packet at position; false when the file ends first.
bool readPacketAt(const CaptureFile &file, std::uint64_t position, decode::PacketRecord &out);

} // namespace capture
