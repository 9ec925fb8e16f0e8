// Stops a capture before it fills the disk that holds its working file.
//
// A capture left running writes until the disk is full, and then every other
// program on that file system fails too. The guard keeps a reserve free: the
// smaller of 1 % of the file system and 256 MB. It is asked every counter
// tick (about 50 ms) and says stop while the space left still covers what
// lands in the file after the stop: what the capture wrote in its busiest
// tick (twice: the tick until the stop is seen, and the drain of the frames
// the kernel already holds), and the writer's buffer.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

// The file system as its user sees it: f_blocks and f_bavail in bytes.
struct DiskSpace
{
    std::uint64_t size = 0;
    std::uint64_t available = 0;
};

// 256 MB in the binary units a disk usage figure is given in.
inline constexpr std::uint64_t kDiskReserveCeiling = 256ull * 1024 * 1024;

// What a capture must leave free on a file system of size bytes:
// min(1 % of size, 256 MB).
std::uint64_t diskReserve(std::uint64_t size);

// The space of the file system that holds path (a file or a folder); false
// with errno in *error when it cannot be read.
bool readDiskSpace(const std::string &path, DiskSpace *space, int *error = nullptr);

class DiskGuard
{
public:
    // Beyond the busiest tick: the writer's buffer and what the kernel may
    // still hand over after a stop, never more than the reserve itself (on a
    // small file system the reserve is margin enough, and a write that still
    // fails ends the capture with whole records anyway).
    static constexpr std::uint64_t kFixedMargin = 4ull * 1024 * 1024;

    DiskGuard() = default;
    // Watches the file system of filePath's folder (the file itself may not
    // exist yet).
    explicit DiskGuard(const std::string &filePath);

    // Reads the space left; true when the capture must stop now. A file
    // system that cannot be read stops nothing: the writer's own errors
    // still end the capture.
    bool check();
    // The rule on one reading; remembers the reading for the next one.
    bool check(const DiskSpace &space);

    // The reserve of the last reading (0 before the first).
    std::uint64_t reserve() const { return m_reserve; }

private:
    std::string m_folder;
    bool m_seen = false;
    std::uint64_t m_lastAvailable = 0;
    std::uint64_t m_largestStep = 0;
    std::uint64_t m_reserve = 0;
};

} // namespace capture
