#include "capture/capture_limits.h"

#include "capture/savefile_format.h"

#include <algorithm>

namespace capture {

bool LimitKeeper::admits(std::uint64_t records, std::uint64_t fileBytes, std::uint32_t capturedLength)
{
    if (m_reached)
        return false;
    const std::uint64_t after = std::max<std::uint64_t>(fileBytes, savefile::kFileHeaderSize)
        + savefile::kRecordHeaderSize + capturedLength;
    if ((m_limits.packets != 0 && records >= m_limits.packets)
        || (m_limits.megabytes != 0 && after > m_limits.fileBytes()))
        m_reached = true;
    return !m_reached;
}

bool LimitKeeper::timeIsUp(Clock::time_point now)
{
    if (m_limits.minutes != 0 && now - m_start >= std::chrono::seconds(m_limits.seconds()))
        m_reached = true;
    return m_reached;
}

} // namespace capture
