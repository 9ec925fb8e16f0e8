// Finding the next packet of a capture file whose raw bytes contain a text.
//
// Packets are matched by decode::PacketTextSearch (ASCII case folding over
// the whole captured frame). The search runs forward only: it never wraps
// around to the start of the file.
#pragma once

#include "capture/capture_file.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace capture {

class JobProgress;

constexpr std::uint64_t kNoPacketLimit = std::numeric_limits<std::uint64_t>::max();

// The position (from 0) of the first packet at or after start, and before
// limit, whose bytes contain text; none when no such packet exists or when
// cancelled through progress. The packets before start are stepped over, not
// searched.
std::optional<std::uint64_t> FindPacketWithText(const CaptureFile &file, std::string_view text,
    std::uint64_t start, std::uint64_t limit = kNoPacketLimit, JobProgress *progress = nullptr);

// The same, resuming through an index of record offsets (recordOffsets()) so
// the packets before start cost nothing.
std::optional<std::uint64_t> FindPacketWithText(const CaptureFile &file,
    std::span<const std::uint64_t> recordOffsets, std::string_view text, std::uint64_t start,
    std::uint64_t limit = kNoPacketLimit, JobProgress *progress = nullptr);

} // namespace capture
