/*
 * Decides from successive statvfs readings when a capture has to stop for lack of space. The
 * largest drop between two readings sets how early that happens, so check() must be called at a
 * steady pace while the capture writes.
 */
#include "capture/disk_guard.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace capture {

std::uint64_t diskReserve(std::uint64_t size)
{
    return std::min(size / 100, kDiskReserveCeiling);
}

bool readDiskSpace(const std::string &path, DiskSpace *space, int *error)
{
    struct statvfs figures {};
    if (statvfs(path.c_str(), &figures) != 0) {
        if (error)
            *error = errno;
        return false;
    }
    const std::uint64_t unit = figures.f_frsize ? figures.f_frsize : figures.f_bsize;
    space->size = std::uint64_t(figures.f_blocks) * unit;
    space->available = std::uint64_t(figures.f_bavail) * unit;
    return true;
}

DiskGuard::DiskGuard(const std::string &filePath)
    : m_folder(std::filesystem::path(filePath).parent_path().string())
{
    if (m_folder.empty())
        m_folder = ".";
}

bool DiskGuard::check()
{
    DiskSpace space;
    if (m_folder.empty() || !readDiskSpace(m_folder, &space))
        return false;
    return check(space);
}

bool DiskGuard::check(const DiskSpace &space)
{
    // Space that came back (a file deleted elsewhere) is no step.
    if (m_seen && space.available < m_lastAvailable)
        m_largestStep = std::max(m_largestStep, m_lastAvailable - space.available);
    m_seen = true;
    m_lastAvailable = space.available;
    m_reserve = diskReserve(space.size);
    // With a reserve of 256 MB and a largest step of 10 MB the margin is 2 * 10 + 4 = 24 MB, so
    // the stop comes below 280 MB. A 100 MB file system has a 1 MB reserve, which also caps the
    // fixed part.
    const std::uint64_t margin = 2 * m_largestStep + std::min(kFixedMargin, m_reserve);
    return space.available < m_reserve + margin;
}

} // namespace capture
