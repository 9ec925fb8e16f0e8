// Capture times as local month/day/year and 24-hour time ("12/13/26 04:38:53").
#pragma once

#include <cstdint>
#include <string>

namespace decode {

// Appends the local time of a capture second. The text of the last second
// converted is kept per thread, since consecutive packets mostly share it.
void appendPacketTimeText(std::string &out, std::int64_t seconds);

// "time.micros" as the viewer's headings show it: "12/13/26 04:38:53.004512".
void appendPacketTimeWithMicros(std::string &out, std::int64_t seconds, std::uint32_t micros);

} // namespace decode
