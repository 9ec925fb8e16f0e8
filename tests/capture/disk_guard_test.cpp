// The disk guard's rule on readings, and on a real small file system.
#include "capture/capture_messages.h"
#include "capture/disk_guard.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using capture::DiskGuard;
using capture::DiskSpace;

namespace {
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;
} // namespace

TEST(DiskGuard, ReserveIsOnePercentUpTo256MB)
{
    struct Case
    {
        std::uint64_t size;
        std::uint64_t reserve;
    };
    for (const Case &c : std::vector<Case> {
             { 0, 0 },
             { 99, 0 },
             { 64 * 1024, 655 },
             { 100 * kMiB, kMiB },
             { 25600 * kMiB, 256 * kMiB }, // exactly where the two meet
             { 25601 * kMiB, 256 * kMiB },
             { 4096 * kGiB, 256 * kMiB },
         })
        EXPECT_EQ(capture::diskReserve(c.size), c.reserve) << c.size;
}

// One reading each, on a fresh guard: no step seen yet, so the margin is
// the fixed one (never more than the reserve).
TEST(DiskGuard, FirstReadingStopsOnlyBelowReserveAndFixedMargin)
{
    constexpr std::uint64_t fixed = DiskGuard::kFixedMargin;
    constexpr std::uint64_t tenGiBReserve = 10 * kGiB / 100;
    struct Case
    {
        std::uint64_t size;
        std::uint64_t available;
        bool stop;
    };
    for (const Case &c : std::vector<Case> {
             { 1000 * kGiB, 1000 * kGiB, false },
             { 1000 * kGiB, 256 * kMiB + fixed, false },
             { 1000 * kGiB, 256 * kMiB + fixed - 1, true },
             { 1000 * kGiB, 0, true },
             { 10 * kGiB, tenGiBReserve + fixed, false }, // 1 % of 10 GiB: 102.4 MiB
             { 10 * kGiB, tenGiBReserve + fixed - 1, true },
             { 100 * kMiB, 2 * kMiB, false }, // small: the reserve is its own margin
             { 100 * kMiB, 2 * kMiB - 1, true },
             { 64 * 1024, 60 * 1024, false },
             { 64 * 1024, 1309, true },
             { 0, 0, false },
         })
        EXPECT_EQ(DiskGuard().check(DiskSpace { c.size, c.available }), c.stop)
            << c.size << " bytes, " << c.available << " available";
}

// The margin grows with the largest step seen between two readings, so a
// fast capture stops earlier than a slow one on the same disk.
TEST(DiskGuard, BusiestTickWidensTheMargin)
{
    const std::uint64_t size = 1000 * kGiB; // reserve 256 MiB
    const std::uint64_t floor = 256 * kMiB + DiskGuard::kFixedMargin;
    DiskGuard guard;
    EXPECT_FALSE(guard.check({ size, floor + 300 * kMiB }));
    EXPECT_FALSE(guard.check({ size, floor + 200 * kMiB })); // a 100 MiB tick
    EXPECT_EQ(guard.reserve(), 256 * kMiB);
    // Space that comes back is no step, and the busiest step is kept.
    EXPECT_FALSE(guard.check({ size, floor + 201 * kMiB }));
    EXPECT_FALSE(guard.check({ size, floor + 200 * kMiB }));
    EXPECT_TRUE(guard.check({ size, floor + 200 * kMiB - 1 }));

    DiskGuard slow; // 1 MiB a tick: it goes on to a margin of 2 MiB
    EXPECT_FALSE(slow.check({ size, floor + 3 * kMiB }));
    EXPECT_FALSE(slow.check({ size, floor + 2 * kMiB }));
    EXPECT_TRUE(slow.check({ size, floor + 2 * kMiB - 1 }));
}

TEST(DiskGuard, UnreadableFolderStopsNothing)
{
    DiskGuard guard("/no/such/folder/pcapture.cap");
    EXPECT_FALSE(guard.check());
    capture::DiskSpace space;
    int error = 0;
    EXPECT_FALSE(capture::readDiskSpace("/no/such/folder", &space, &error));
    EXPECT_EQ(error, ENOENT);
}

TEST(DiskGuard, SizeTexts)
{
    using capture::messages::diskSizeText;
    EXPECT_EQ(diskSizeText(900), "900 bytes");
    EXPECT_EQ(diskSizeText(640 * 1024), "640 KB");
    EXPECT_EQ(diskSizeText(655), "655 bytes");
    EXPECT_EQ(diskSizeText(1536 * 1024), "1.5 MB");
    EXPECT_EQ(diskSizeText(256 * kMiB), "256 MB");
    EXPECT_EQ(diskSizeText(3 * kGiB), "3 GB");
}

// A writer that asks the guard before each chunk, as a capture asks it each
// tick, on a real 16 MiB file system: it stops with the reserve still free.
TEST(DiskGuard, WriteLoopOnASmallFileSystemStopsBeforeTheReserve)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    testsupport::TempDir dir;
    const testsupport::SmallTmpfs disk(dir.path() + "/small", "16m,mode=0700");
    ASSERT_TRUE(disk.mounted()) << disk.skipReason();
    const std::string mountPoint = disk.path();

    const std::string path = mountPoint + "/pcapture.cap";
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0) << std::strerror(errno);
    DiskGuard guard(path);
    const std::vector<char> chunk(256 * 1024, 'x');
    std::uint64_t written = 0;
    bool stopped = false;
    for (int i = 0; i < 200 && !stopped; ++i) {
        stopped = guard.check();
        if (stopped)
            break;
        if (write(file, chunk.data(), chunk.size()) != ssize_t(chunk.size())) {
            ADD_FAILURE() << "the disk filled after " << written << " bytes: "
                          << std::strerror(errno);
            break;
        }
        written += chunk.size();
    }
    close(file);
    EXPECT_TRUE(stopped);
    capture::DiskSpace space;
    ASSERT_TRUE(capture::readDiskSpace(mountPoint, &space));
    EXPECT_EQ(guard.reserve(), capture::diskReserve(space.size));
    // It stopped with the reserve and at least the next chunk's room still free.
    EXPECT_GE(space.available, guard.reserve() + chunk.size());
    // ...and not far before: within the margin of two chunks plus the reserve.
    EXPECT_LE(space.available, 3 * guard.reserve() + 3 * chunk.size());
    EXPECT_GT(written, 8 * kMiB);
    std::filesystem::remove(path);
}
