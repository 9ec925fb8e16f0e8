/*
 * Tests text search and stepping to a packet by number, on small capture files written to a
 * temporary folder. Each packet carries its own number at a known place in its payload, which lets
 * a test prove which packet it was given. The searches run both with a ready list of record
 * offsets and without one, and must agree.
 */
#include "capture/capture_file.h"
#include "capture/packet_position.h"
#include "capture/packet_search.h"
#include "support/pcap_builder.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {
// Packets 0..count-1; those in `withText` carry "Match" in their payload.
std::shared_ptr<const capture::CaptureFile> captureOf(
    int count, std::initializer_list<int> withText)
{
    std::vector<TestPacket> packets;
    for (int i = 0; i < count; ++i) {
        FrameBuilder frame;
        // The Ethernet header takes 14 bytes, so the packet number lands at offset 14, where the
        // PacketPosition test reads it back.
        frame.ethernet(mac("ff:ff:ff:ff:ff:ff"), mac("00:11:22:33:44:55"), 0x88B5)
            .u8(std::uint8_t(i));
        if (std::find(withText.begin(), withText.end(), i) != withText.end())
            frame.text("a Match here");
        // Adds 0 to 6 bytes, so the records differ in size and their offsets cannot be worked out
        // by multiplication.
        frame.zeros(std::size_t(i % 7));
        packets.push_back({ frame.take() });
    }
    // The file stays open; its folder lives until the program ends.
    static const TempDir dir;
    // The name depends on the count alone. Two calls with the same count would write to the same
    // path while the first file is still open, so tests should use different counts.
    const std::string path = dir + "/search" + std::to_string(count) + ".pcap";
    writeFile(path, buildSavefile(packets));
    std::string error;
    auto file = capture::CaptureFile::open(path, &error);
    // ASSERT_TRUE cannot be used in a function that returns a value, so the callers check the
    // pointer themselves before using it.
    EXPECT_TRUE(file) << error;
    return file;
}
} // namespace

TEST(PacketSearch, FindsFromStartWithinTheLimit)
{
    const auto file = captureOf(10, { 3, 7 });
    ASSERT_TRUE(file);
    const std::vector<std::uint64_t> offsets = file->recordOffsets();
    ASSERT_EQ(offsets.size(), 10u);
    struct Case
    {
        std::uint64_t start;
        std::uint64_t limit;
        std::optional<std::uint64_t> found;
    };
    // The limit is a packet number where the search stops, not a number of packets to look at.
    // From 4 with limit 7, packets 4 to 6 are searched and the match in 7 is not found. A start
    // past the last packet finds nothing and is no error.
    const Case cases[] = {
        { 0, capture::kNoPacketLimit, 3 },
        { 4, capture::kNoPacketLimit, 7 },
        { 7, capture::kNoPacketLimit, 7 },
        { 8, capture::kNoPacketLimit, {} },
        { 0, 3, {} },
        { 0, 4, 3 },
        { 4, 7, {} },
        { 11, capture::kNoPacketLimit, {} },
    };
    for (const Case &c : cases) {
        // The payload says "Match", so searching in upper case here and in lower case below shows
        // that case is ignored.
        EXPECT_EQ(capture::FindPacketWithText(*file, "MATCH", c.start, c.limit), c.found)
            << c.start << "/" << c.limit;
        EXPECT_EQ(capture::FindPacketWithText(*file, offsets, "match", c.start, c.limit), c.found)
            << c.start << "/" << c.limit;
    }
    // An empty text finds nothing, rather than matching the first packet.
    EXPECT_EQ(capture::FindPacketWithText(*file, "", 0), std::nullopt);
}

TEST(PacketPosition, StepsToPacketNOrReportsTheEnd)
{
    const auto file = captureOf(5, {});
    ASSERT_TRUE(file);
    const std::vector<std::uint64_t> offsets = file->recordOffsets();
    for (std::uint64_t n = 0; n < 5; ++n) {
        EXPECT_EQ(capture::recordOffsetOfPacket(*file, n), offsets[n]);
        decode::PacketRecord record;
        ASSERT_TRUE(capture::readPacketAt(*file, n, record));
        EXPECT_EQ(record.reader().u8(14), n);
    }
    decode::PacketRecord record;
    // Numbers start at 0, so 5 is the first one past the end of five packets.
    EXPECT_FALSE(capture::readPacketAt(*file, 5, record));
    EXPECT_EQ(capture::recordOffsetOfPacket(*file, 5), std::nullopt);
}
