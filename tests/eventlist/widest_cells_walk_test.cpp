// The walk for the columns' widths, stopped and run again as quiet work is,
// finds what one walk without a stop finds.
#include "eventlist_test_support.h"

#include "capture/job_progress.h"
#include "eventlist/widest_cells.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace testsupport;

namespace {

TEST(WidestCellsWalkTest, StoppedAndRunAgainItFindsWhatOneWalkFinds)
{
    // Several batches of the walk, with the widest cells late in the file.
    const int packets = 3 * int(capture::CaptureFile::kOffsetBatch) + 77;
    const CaptureRows capture(mixedPackets(packets, 777));
    ASSERT_EQ(capture.packetCount(), std::size_t(packets));
    auto advances = std::make_shared<CharAdvances>();
    for (std::size_t byte = 0; byte < advances->size(); ++byte)
        (*advances)[byte] = 64 + std::uint32_t(byte % 7) * 16; // not by count alone

    WidestCellsWalk whole(capture.file, std::uint64_t(packets), advances);
    EXPECT_TRUE(whole.walk(capture::JobProgress {}));
    const WidestCells expected = whole.takeCells();
    ASSERT_EQ(expected.packets(), std::uint64_t(packets));

    // Stopped before it begins, then after each batch it takes.
    WidestCellsWalk stopped(capture.file, std::uint64_t(packets), advances);
    capture::JobProgress stop;
    stop.cancel();
    int runs = 0;
    while (!stopped.walk(stop))
        ASSERT_LT(++runs, 10);
    EXPECT_EQ(runs, 3); // the last batch ends the walk although stopped
    const WidestCells found = stopped.takeCells();
    EXPECT_EQ(found.packets(), expected.packets());
    EXPECT_EQ(found.longestCaptured(), expected.longestCaptured());
    for (int column = decode::ColumnSource; column < decode::EventColumnCount; ++column) {
        EXPECT_EQ(found.widestText(column), expected.widestText(column)) << column;
        EXPECT_EQ(found.widestAdvance(column), expected.widestAdvance(column)) << column;
        EXPECT_GT(found.widestAdvance(column), 0u) << column;
    }

    // Over the rows listed only, when fewer than the file holds.
    WidestCellsWalk some(capture.file, 100, advances);
    EXPECT_TRUE(some.walk(capture::JobProgress {}));
    EXPECT_EQ(some.takeCells().packets(), 100u);
}

// Nobody waits for the walk, so it may still run when the working file is
// emptied for a new capture: it reads only, never the mapping past the
// file's new end, and ends instead of the program.
TEST(WidestCellsWalkTest, AFileCutShortUnderTheWalkEndsItNotTheProgram)
{
    const int packets = 2 * int(capture::CaptureFile::kOffsetBatch);
    const CaptureRows capture(mixedPackets(packets, 99));
    const std::string path = capture.dir + "/cut.pcap";
    writeFile(path, buildSavefile(mixedPackets(packets, 99)));
    std::string error;
    const std::shared_ptr<const capture::CaptureFile> file = capture::CaptureFile::open(path, &error);
    ASSERT_TRUE(file) << error;
    ASSERT_EQ(::truncate(path.c_str(), off_t(file->sizeInBytes() / 3)), 0);

    WidestCellsWalk walk(file, std::uint64_t(packets), std::make_shared<CharAdvances>());
    EXPECT_TRUE(walk.walk(capture::JobProgress {}));
    const WidestCells cells = walk.takeCells();
    EXPECT_GT(cells.packets(), 0u);
    EXPECT_LT(cells.packets(), std::uint64_t(packets)); // the walk found the file's new end
}

} // namespace
