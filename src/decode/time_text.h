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

// How the event list shows capture times: the date and time of day, or
// seconds since the first packet, the row above or a chosen packet.
enum class TimeForm { DateAndTime, SinceFirst, SincePrevious, SinceReference };

// A capture time in microseconds since 1970.
inline std::int64_t captureMicros(std::int64_t seconds, std::uint32_t micros)
{
    return seconds * 1000000 + std::int64_t(micros);
}

// Seconds with six decimals of a signed count of microseconds: "12.345678", "-0.000123".
void appendSecondsText(std::string &out, std::int64_t micros);

} // namespace decode
