// Where a capture stops by itself: after so many packets, megabytes of file
// or minutes, each optional. The helper and the remote capture check every
// record against them before writing it, so a capture stops at exactly the
// count asked for. Kept in the settings (capture_limits_store.h).
#pragma once

#include <chrono>
#include <cstdint>

namespace capture {

// A megabyte as capture tools count file sizes: a million bytes.
inline constexpr std::uint64_t kBytesPerMegabyte = 1000000;

struct CaptureLimits
{
    // 0: no such limit.
    std::uint64_t packets = 0;
    std::uint64_t megabytes = 0;
    std::uint64_t minutes = 0;
    // A ring: only the newest ringMegabytes are kept, in files of
    // ringFileMegabytes in the working folder (both set, the file size at
    // most the ring's). The megabytes limit then counts what was captured.
    std::uint64_t ringMegabytes = 0;
    std::uint64_t ringFileMegabytes = 0;

    bool any() const { return packets != 0 || megabytes != 0 || minutes != 0; }
    bool ring() const { return ringMegabytes != 0 && ringFileMegabytes != 0 && ringFileMegabytes <= ringMegabytes; }
    std::uint64_t fileBytes() const { return megabytes * kBytesPerMegabyte; }
    std::uint64_t seconds() const { return minutes * 60; }
    bool operator==(const CaptureLimits &) const = default;
};

// The largest value each limit takes: about a year, and a petabyte.
inline constexpr std::uint64_t kMaxLimitPackets = 1000000000000ull;
inline constexpr std::uint64_t kMaxLimitMegabytes = 1000000000ull;
inline constexpr std::uint64_t kMaxLimitMinutes = 525600ull;

// Checks the records of one capture against its limits.
class LimitKeeper
{
public:
    using Clock = std::chrono::steady_clock;
    LimitKeeper(const CaptureLimits &limits, Clock::time_point start) : m_limits(limits), m_start(start) { }

    // True when one more record of capturedLength bytes may be written to a
    // file that holds records whole records and fileBytes bytes (its header
    // included). False once a limit is reached: the record is not written.
    bool admits(std::uint64_t records, std::uint64_t fileBytes, std::uint32_t capturedLength);
    // True once the time limit has passed at now.
    bool timeIsUp(Clock::time_point now);
    // True once admits() or timeIsUp() said a limit was reached.
    bool reached() const { return m_reached; }

private:
    CaptureLimits m_limits;
    Clock::time_point m_start;
    bool m_reached = false;
};

} // namespace capture
