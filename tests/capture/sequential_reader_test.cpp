// Passes over a whole capture read it in large sequential pieces instead of
// through the mapping; the records, the walk and its end at damage must be
// exactly those the mapping gives.
#include "capture/capture_file.h"
#include "support/pcap_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>

using namespace testsupport;

namespace {

void expectSameRecord(const decode::PacketRecord &read, const decode::PacketRecord &mapped)
{
    ASSERT_EQ(read.seconds, mapped.seconds);
    ASSERT_EQ(read.micros, mapped.micros);
    ASSERT_EQ(read.capturedLength, mapped.capturedLength);
    ASSERT_EQ(read.wireLength, mapped.wireLength);
    ASSERT_TRUE(std::equal(read.bytes, read.bytes + read.capturedLength, mapped.bytes));
}

// Packets of every size up to the largest record, so records often straddle
// the reader's window; the contents number each byte.
std::vector<TestPacket> mixedPackets()
{
    std::mt19937 random(1214);
    std::vector<TestPacket> packets;
    for (int i = 0; i < 400; ++i) {
        const std::size_t size = i % 25 == 0 ? 200000 + random() % 62144 : random() % 1600;
        TestPacket packet;
        packet.bytes.resize(size);
        for (std::size_t b = 0; b < size; ++b)
            packet.bytes[b] = std::uint8_t(b * 7 + std::size_t(i));
        packet.seconds = 1700000000 + std::uint32_t(i);
        packet.fraction = std::uint32_t(random() % 1000000);
        packets.push_back(std::move(packet));
    }
    return packets;
}

} // namespace

TEST(SequentialReader, ReadsWhatTheMappingHolds)
{
    const TempDir dir;
    const std::vector<TestPacket> packets = mixedPackets();
    struct Case
    {
        const char *name;
        SavefileOptions options;
        std::size_t cutBytes; // taken off the end: the last record is then damaged
        std::size_t expected;
    };
    const Case cases[] = {
        { "little-endian", {}, 0, packets.size() },
        { "big-endian, nanoseconds", { true, true, 65536, 1 }, 0, packets.size() },
        { "snapshot length below the records", { false, false, 100, 1 }, 0, packets.size() },
        { "last record cut short", {}, 5, packets.size() - 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = buildSavefile(packets, c.options);
        bytes.resize(bytes.size() - c.cutBytes);
        const std::string path = dir + "/mixed.cap";
        writeFile(path, bytes);
        const auto file = capture::CaptureFile::open(path, nullptr);
        ASSERT_TRUE(file);

        // The walk finds each record where its predecessors' sizes put it.
        std::vector<std::uint64_t> offsets;
        file->forEachOffsetBatch([&](const std::uint64_t *batch, std::size_t count, std::uint64_t) {
            offsets.insert(offsets.end(), batch, batch + count);
            return true;
        });
        ASSERT_EQ(offsets.size(), c.expected);
        ASSERT_EQ(file->countRecords(), c.expected);
        std::uint64_t at = 24;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            ASSERT_EQ(offsets[i], at) << "record " << i;
            at += 16 + packets[i].bytes.size();
        }

        // Every record, and every third one, read in order as the mapping reads it.
        for (const std::size_t step : { std::size_t(1), std::size_t(3) }) {
            capture::SequentialReader reader(*file);
            for (std::size_t i = 0; i < offsets.size(); i += step) {
                decode::PacketRecord read;
                decode::PacketRecord mapped;
                ASSERT_TRUE(file->recordAt(offsets[i], mapped));
                ASSERT_TRUE(reader.recordAt(offsets[i], read)) << "record " << i;
                expectSameRecord(read, mapped);
            }
        }
        // Past the last whole record there is nothing, read either way.
        capture::SequentialReader reader(*file);
        decode::PacketRecord record;
        EXPECT_FALSE(reader.recordAt(at, record));
        EXPECT_FALSE(file->recordAt(at, record));
        EXPECT_EQ(reader.stepOver(offsets.back()), c.cutBytes ? at : bytes.size());
    }
}
