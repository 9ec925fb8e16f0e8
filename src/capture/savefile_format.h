// The fixed parts of a classic capture file, as its reader, its writer and
// the stream parser all know them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace capture::savefile {

// The file header's first field, in the writer's byte order: microsecond or
// nanosecond timestamps.
inline constexpr std::uint32_t kMagicMicros = 0xa1b2c3d4;
inline constexpr std::uint32_t kMagicNanos = 0xa1b23c4d;
inline constexpr std::size_t kFileHeaderSize = 24;
inline constexpr std::size_t kRecordHeaderSize = 16;

} // namespace capture::savefile
