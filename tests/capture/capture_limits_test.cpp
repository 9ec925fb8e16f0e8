// The limits a capture stops at: each one alone, whichever comes first, and
// their place in the settings.
#include "capture/capture_limits.h"
#include "capture/capture_limits_store.h"
#include "support/temp_dir.h"

#include <QSettings>

#include <gtest/gtest.h>

using capture::CaptureLimits;
using capture::LimitKeeper;

namespace {
// Writes records of capturedLength bytes until the keeper refuses one; the count written.
std::uint64_t recordsAdmitted(const CaptureLimits &limits, std::uint32_t capturedLength)
{
    LimitKeeper keeper(limits, LimitKeeper::Clock::now());
    std::uint64_t records = 0;
    std::uint64_t bytes = 24;
    while (records < 100000 && keeper.admits(records, bytes, capturedLength)) {
        ++records;
        bytes += 16 + capturedLength;
    }
    return records;
}
} // namespace

TEST(CaptureLimits, EachStopsAtItsCountAndTheFirstReachedWins)
{
    struct Case
    {
        CaptureLimits limits;
        std::uint32_t length;
        std::uint64_t records;
    };
    const Case cases[] = {
        { { 7, 0, 0 }, 100, 7 },
        // 1 MB: (1000000 - 24) / (16 + 984) whole records of 1000 bytes each.
        { { 0, 1, 0 }, 984, 999 },
        { { 0, 1, 0 }, 985, 998 },
        { { 500, 1, 0 }, 984, 500 },
        { { 5000, 1, 0 }, 984, 999 },
        { { 1, 0, 0 }, 60, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.records);
        EXPECT_EQ(recordsAdmitted(c.limits, c.length), c.records);
    }
    EXPECT_EQ(recordsAdmitted({}, 60), 100000u) << "no limit";
}

TEST(CaptureLimits, TheTimeLimitIsUpAfterItsMinutes)
{
    const auto start = LimitKeeper::Clock::now();
    LimitKeeper keeper({ 0, 0, 2 }, start);
    EXPECT_FALSE(keeper.timeIsUp(start + std::chrono::seconds(119)));
    EXPECT_TRUE(keeper.admits(0, 24, 60));
    EXPECT_TRUE(keeper.timeIsUp(start + std::chrono::seconds(120)));
    EXPECT_FALSE(keeper.admits(0, 24, 60)) << "nothing more after the limit";
    LimitKeeper none({}, start);
    EXPECT_FALSE(none.timeIsUp(start + std::chrono::hours(24 * 365)));
}

TEST(CaptureLimits, KeptInTheSettings)
{
    const testsupport::TempDir dir;
    QSettings store(QString::fromStdString(dir + "/Brindle.ini"), QSettings::IniFormat);
    EXPECT_EQ(capture::loadCaptureLimits(store), CaptureLimits {});
    capture::saveCaptureLimits(store, { 1234567, 0, 90 });
    EXPECT_EQ(capture::loadCaptureLimits(store), (CaptureLimits { 1234567, 0, 90 }));
    store.setValue("CaptureLimits/stopAfterMegabytes", "lots");
    store.setValue("CaptureLimits/stopAfterMinutes", "99999999999");
    EXPECT_EQ(capture::loadCaptureLimits(store), (CaptureLimits { 1234567, 0, capture::kMaxLimitMinutes }));
}
