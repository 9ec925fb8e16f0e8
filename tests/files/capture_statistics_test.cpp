// Capture statistics: counts that agree with the event list's own cells, the
// bucket width rule, and the text that the window copies and the tool prints.
#include "decode/event_row.h"
#include "files/capture_statistics.h"
#include "support/pcap_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace testsupport;

namespace {

std::shared_ptr<const capture::CaptureFile> writeCapture(const TempDir &dir, const std::vector<TestPacket> &packets)
{
    const std::string path = dir + "/stats.pcap";
    writeFile(path, buildSavefile(packets));
    auto file = capture::CaptureFile::open(path, nullptr);
    EXPECT_TRUE(file);
    return file;
}

const Bytes kMacA = mac("00:11:22:33:44:55"), kMacB = mac("66:77:88:99:aa:bb");

TestPacket at(Bytes bytes, std::uint32_t seconds, std::uint32_t micros = 0, std::uint32_t wireLength = 0)
{
    return { std::move(bytes), seconds, micros, wireLength };
}

// One of each thing the Protocol cell tells apart, several sharing a word.
std::vector<TestPacket> mixedPackets()
{
    const std::uint32_t t = 1797136733;
    return {
        at(FrameBuilder().ethernet(kMacB, kMacA, 0x0800).ipv4(6, ip4("10.0.0.1"), ip4("10.0.0.2")).tcp(1, 2, 0, 0, 0x02).take(), t),
        // Cut by a snapshot length: 1514 bytes on the wire.
        at(FrameBuilder().ethernet(kMacB, kMacA, 0x0800).ipv4(6, ip4("10.0.0.1"), ip4("10.0.0.3")).tcp(1, 2, 0, 0, 0x10).take(), t, 5, 1514),
        at(FrameBuilder().ethernet(kMacB, kMacA, 0x86DD).ipv6(6, ip6("fe80::1"), ip6("fe80::2")).tcp(1, 2, 0, 0, 0).take(), t + 1),
        at(FrameBuilder().ethernet(kMacB, kMacA, 0x0800).ipv4(17, ip4("10.0.0.1"), ip4("10.0.0.2"), 28).udp(53, 53, 8).take(), t + 1),
        at(FrameBuilder().ethernet(kMacB, kMacA, 0x0800).ipv4(103, ip4("10.0.0.9"), ip4("10.0.0.2")).zeros(20).take(), t + 2),
        at(FrameBuilder().ethernet(mac("ff:ff:ff:ff:ff:ff"), kMacA, 0x0806).be16(1).be16(0x0800).u8(6).u8(4).be16(1)
                   .raw(kMacA).raw(ip4("10.0.0.1")).zeros(6).raw(ip4("10.0.0.2")).take(), t + 2),
        at(FrameBuilder().ethernet(mac("01:80:c2:00:00:00"), kMacA, 38).zeros(38).take(), t + 3),
        at(FrameBuilder().ethernet(mac("09:00:09:00:00:67"), kMacA, 60).zeros(10).take(), t + 3),
        at(FrameBuilder().ethernet(kMacB, kMacA, 0x8100).zeros(30).take(), t + 4),
        // Cut short inside the IPv4 header: no protocol byte, no addresses.
        at(FrameBuilder().ethernet(kMacB, kMacA, 0x0800).u8(0x45).zeros(4).take(), t + 4),
    };
}

} // namespace

TEST(CaptureStatistics, CountsAgreeWithTheListsOwnCells)
{
    TempDir dir;
    const auto file = writeCapture(dir, mixedPackets());
    const auto offsets = file->recordOffsets();
    const auto stats = files::computeCaptureStatistics(*file, offsets);
    ASSERT_TRUE(stats);

    // What the list's rows say, cell by cell.
    std::map<std::string, files::PacketsAndBytes> words;
    std::map<std::string, std::uint64_t> sources, destinations;
    std::uint64_t bytes = 0;
    decode::PacketRecord packet;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        ASSERT_TRUE(file->recordAt(offsets[i], packet));
        std::string word, source, dest;
        decode::appendEventCell(word, decode::ColumnProtocol, packet, i);
        decode::appendEventCell(source, decode::ColumnSource, packet, i);
        decode::appendEventCell(dest, decode::ColumnDest, packet, i);
        words[word].packets++;
        words[word].bytes += packet.capturedLength;
        words[word].wireBytes += packet.wireLength;
        sources[source]++;
        destinations[dest]++;
        bytes += packet.capturedLength;
    }
    EXPECT_EQ(stats->total.packets, offsets.size());
    EXPECT_EQ(stats->total.bytes, bytes);
    EXPECT_EQ(stats->total.wireBytes, bytes - 54 + 1514);
    ASSERT_EQ(stats->protocols.size(), words.size());
    for (const files::ProtocolTotal &p : stats->protocols) {
        EXPECT_EQ(p.total.packets, words[p.word].packets) << p.word;
        EXPECT_EQ(p.total.bytes, words[p.word].bytes) << p.word;
        EXPECT_EQ(p.total.wireBytes, words[p.word].wireBytes) << p.word;
    }
    for (const files::AddressTotal &a : stats->topSources)
        EXPECT_EQ(a.packets, sources[a.text]) << a.text;
    for (const files::AddressTotal &a : stats->topDestinations)
        EXPECT_EQ(a.packets, destinations[a.text]) << a.text;
    EXPECT_EQ(stats->topSources.size(), std::min(files::kTopAddresses, sources.size()));

    // And the expected figures written out: TCP over IPv4 and IPv6 is one word,
    // largest first, ties in word order; unnamed numbers and cut frames share "".
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {
        { "TCP", 3 }, { "", 2 }, { "ARP", 1 }, { "HP LLC", 1 }, { "STP", 1 }, { "UDP", 1 }, { "unknown", 1 },
    };
    ASSERT_EQ(stats->protocols.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stats->protocols[i].word, expected[i].first);
        EXPECT_EQ(stats->protocols[i].total.packets, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(stats->topSources.front().text, "10.0.0.1"); // three IPv4 frames and the ARP sender
    EXPECT_EQ(stats->topSources.front().packets, 4u);
}

TEST(CaptureStatistics, OnlyTheGivenPacketsCount)
{
    TempDir dir;
    const auto file = writeCapture(dir, mixedPackets());
    const auto all = file->recordOffsets();
    // Rows left by a filter, in a sorted order: packets 9 and 1.
    const std::vector<std::uint32_t> shown { 8, 0 };
    const auto stats = files::computeCaptureStatistics(*file, all, &shown);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->total.packets, 2u);
    ASSERT_EQ(stats->protocols.size(), 2u);
    EXPECT_EQ(stats->protocols[0].word, "TCP");
    EXPECT_EQ(stats->protocols[1].word, "unknown");
}

TEST(CaptureStatistics, BucketWidthKeepsAtMostAThousandBuckets)
{
    const std::int64_t day = 86400;
    const struct
    {
        std::int64_t first, last, width;
    } cases[] = {
        { 1000, 1000, 1 }, // one packet
        { 0, 999, 1 }, // exactly 1000 one-second buckets
        { 1, 1000, 1 },
        { 0, 1000, 10 }, // the 1001st second needs wider buckets
        { 9, 10, 1 },
        { 0, 9999, 10 },
        { 0, 10000, 60 },
        { 1797136733, 1797136733 + 3 * day, 600 }, // days
        { 0, 999 * 3600, 3600 },
        { 0, 1000 * 3600, day },
        { 0, 4294967295LL, 100 * day }, // every 32-bit second
    };
    for (const auto &c : cases) {
        const std::int64_t width = files::chooseBucketSeconds(c.first, c.last);
        EXPECT_EQ(width, c.width) << c.first << ".." << c.last;
        EXPECT_LE(c.last / width - c.first / width + 1, files::kMaxBuckets);
    }
    EXPECT_EQ(files::bucketWidthText(1), "1 s");
    EXPECT_EQ(files::bucketWidthText(600), "10 min");
    EXPECT_EQ(files::bucketWidthText(3600), "1 h");
    EXPECT_EQ(files::bucketWidthText(day), "1 day");
    EXPECT_EQ(files::bucketWidthText(100 * day), "100 days");
}

TEST(CaptureStatistics, BucketsFollowTheExtremesWhateverTheOrder)
{
    TempDir dir;
    const Bytes frame(60, 0xAB);
    const std::uint32_t t = 1797136733;
    // Out of order, spanning two days and a bit: 10 min buckets.
    const auto file = writeCapture(dir, { at(frame, t + 2 * 86400, 7), at(frame, t, 3), at(frame, t + 50), at(frame, t + 50, 1) });
    const auto stats = files::computeCaptureStatistics(*file, file->recordOffsets());
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->firstMicros, std::int64_t(t) * 1000000 + 3);
    EXPECT_EQ(stats->lastMicros, std::int64_t(t + 2 * 86400) * 1000000 + 7);
    EXPECT_EQ(stats->bucketSeconds, 600);
    EXPECT_EQ(stats->bucketOrigin, std::int64_t(t) / 600 * 600);
    ASSERT_LE(stats->buckets.size(), std::size_t(files::kMaxBuckets));
    std::uint64_t packets = 0;
    for (const auto &b : stats->buckets)
        packets += b.packets;
    EXPECT_EQ(packets, 4u);
    EXPECT_EQ(stats->buckets.front().packets, 3u);
    EXPECT_EQ(stats->buckets.back().packets, 1u);
    EXPECT_EQ(stats->buckets.back().bytes, 60u);

    // One packet: one bucket of a second, and no rate over no time.
    const auto one = writeCapture(dir, { at(frame, t) });
    const auto single = files::computeCaptureStatistics(*one, one->recordOffsets());
    ASSERT_TRUE(single);
    EXPECT_EQ(single->bucketSeconds, 1);
    ASSERT_EQ(single->buckets.size(), 1u);
    EXPECT_EQ(single->buckets[0].packets, 1u);
}

TEST(CaptureStatistics, PartBucketsCountOnlyTheTimeTheCaptureCovers)
{
    TempDir dir;
    const Bytes frame(60, 0xAB);
    const std::uint32_t t = 1797136733;
    // From half a second into the first bucket to 65 ms into the third.
    const auto file = writeCapture(dir, { at(frame, t, 500000), at(frame, t + 1, 200000), at(frame, t + 2, 65000) });
    const auto stats = files::computeCaptureStatistics(*file, file->recordOffsets());
    ASSERT_TRUE(stats);
    ASSERT_EQ(stats->buckets.size(), 3u);
    EXPECT_DOUBLE_EQ(files::bucketCoveredSeconds(*stats, 0), 0.5);
    EXPECT_DOUBLE_EQ(files::bucketCoveredSeconds(*stats, 1), 1.0);
    EXPECT_DOUBLE_EQ(files::bucketCoveredSeconds(*stats, 2), 0.065);

    // One bucket: the time from the first packet to the last; packets at one
    // instant have no time of their own and count the whole width.
    const auto within = writeCapture(dir, { at(frame, t, 100000), at(frame, t, 600000) });
    const auto inOne = files::computeCaptureStatistics(*within, within->recordOffsets());
    ASSERT_TRUE(inOne && inOne->buckets.size() == 1u);
    EXPECT_DOUBLE_EQ(files::bucketCoveredSeconds(*inOne, 0), 0.5);
    const auto instant = writeCapture(dir, { at(frame, t, 7), at(frame, t, 7) });
    const auto atOnce = files::computeCaptureStatistics(*instant, instant->recordOffsets());
    ASSERT_TRUE(atOnce && atOnce->buckets.size() == 1u);
    EXPECT_DOUBLE_EQ(files::bucketCoveredSeconds(*atOnce, 0), 1.0);

    // Ten-second buckets: a capture ending 3 s into its last bucket covers 3 s of it.
    const auto longer = writeCapture(dir, { at(frame, t / 10 * 10), at(frame, t / 10 * 10 + 1003) });
    const auto wide = files::computeCaptureStatistics(*longer, longer->recordOffsets());
    ASSERT_TRUE(wide);
    ASSERT_EQ(wide->bucketSeconds, 10);
    EXPECT_DOUBLE_EQ(files::bucketCoveredSeconds(*wide, 0), 10.0);
    EXPECT_DOUBLE_EQ(files::bucketCoveredSeconds(*wide, wide->buckets.size() - 1), 3.0);
}

TEST(CaptureStatistics, BytesOnTheWireAreNeverFewerThanTheBytesStored)
{
    TempDir dir;
    // A writer that left the length on the wire short of (or at zero below) the stored length.
    TestPacket shortWire = at(Bytes(60, 0xAB), 1797136733, 0, 10);
    TestPacket cut = at(Bytes(64, 0xAB), 1797136733, 1, 1500);
    const auto file = writeCapture(dir, { shortWire, cut });
    const auto stats = files::computeCaptureStatistics(*file, file->recordOffsets());
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->total.bytes, 124u);
    EXPECT_EQ(stats->total.wireBytes, 1560u);
    ASSERT_EQ(stats->buckets.size(), 1u);
    EXPECT_EQ(stats->buckets[0].wireBytes, 1560u);
}

TEST(CaptureStatistics, TextIsTheListsCopyFormat)
{
    TempDir dir;
    const std::uint32_t t = 1797136733; // 12/13/26 04:38:53 UTC
    // The UDP frame was cut by a snapshot length: 1000 bytes on the wire.
    const auto file = writeCapture(dir, {
        at(FrameBuilder().ethernet(kMacB, kMacA, 0x0800).ipv4(17, ip4("10.0.0.1"), ip4("10.0.0.2"), 28).udp(53, 53, 8).take(), t, 4512, 1000),
        at(FrameBuilder().ethernet(kMacB, kMacA, 0x8100).zeros(4).take(), t + 2, 4512),
        at(FrameBuilder().ethernet(kMacB, kMacA, 0x8100).zeros(4).take(), t + 4, 4512),
    });
    const auto stats = files::computeCaptureStatistics(*file, file->recordOffsets());
    ASSERT_TRUE(stats);
    EXPECT_EQ(files::statisticsText(*stats),
              "Packets\t3\t\r\n"
              "Bytes\t78\t\r\n"
              "First packet\t12/13/26 04:38:53.004512\t\r\n"
              "Last packet\t12/13/26 04:38:57.004512\t\r\n"
              "Duration (s)\t4.000000\t\r\n"
              "Packets/s\t0.8\t\r\n"
              "Bytes/s\t19.5\t\r\n"
              "Bytes on the wire\t1036\t\r\n"
              "Bytes on the wire/s\t259.0\t\r\n"
              "Protocol on the wire\tBytes\tBytes %\t\r\n"
              "unknown\t36\t3.5%\t\r\n"
              "UDP\t1000\t96.5%\t\r\n"
              "Top sources\tPackets\t\r\n"
              "00-11-22-33-44-55\t2\t\r\n"
              "10.0.0.1\t1\t\r\n"
              "Top destinations\tPackets\t\r\n"
              "66-77-88-99-AA-BB\t2\t\r\n"
              "10.0.0.2\t1\t\r\n"
              "Protocol\tPackets\tPackets %\tBytes\tBytes %\t\r\n"
              "unknown\t2\t66.7%\t36\t46.2%\t\r\n"
              "UDP\t1\t33.3%\t42\t53.8%\t\r\n");

    // No packets at all: zeros, no times, no rates.
    const std::vector<std::uint32_t> noRows;
    const auto none = files::computeCaptureStatistics(*file, file->recordOffsets(), &noRows);
    ASSERT_TRUE(none);
    EXPECT_EQ(files::statisticsText(*none),
              "Packets\t0\t\r\nBytes\t0\t\r\nFirst packet\t\t\r\nLast packet\t\t\r\nDuration (s)\t0.000000\t\r\n"
              "Packets/s\tn/a\t\r\nBytes/s\tn/a\t\r\n"
              "Bytes on the wire\t0\t\r\nBytes on the wire/s\tn/a\t\r\nProtocol on the wire\tBytes\tBytes %\t\r\n"
              "Top sources\tPackets\t\r\nTop destinations\tPackets\t\r\n"
              "Protocol\tPackets\tPackets %\tBytes\tBytes %\t\r\n");
}

TEST(CaptureStatistics, WorkersShareALargeCaptureAndCancelDropsTheResult)
{
    TempDir dir;
    // Enough packets for every core to take a share; ten sources, one of them
    // busier; every packet a second apart from the one before, so the buckets
    // are counted by a second walk.
    std::vector<TestPacket> packets;
    const std::size_t count = 200000;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string source = "10.0.0." + std::to_string(i % 7 == 0 ? 99 : i % 10);
        packets.push_back(at(FrameBuilder().ethernet(kMacB, kMacA, 0x0800).ipv4(i % 2 ? 6 : 17, ip4(source), ip4("10.1.1.1")).take(),
                             1797136733 + std::uint32_t(i * 7919 % 200)));
    }
    const auto file = writeCapture(dir, packets);
    const auto offsets = file->recordOffsets();
    capture::JobProgress progress;
    const auto stats = files::computeCaptureStatistics(*file, offsets, nullptr, &progress);
    ASSERT_TRUE(stats);
    EXPECT_EQ(progress.done(), progress.total());
    EXPECT_EQ(stats->total.packets, count);
    ASSERT_EQ(stats->protocols.size(), 2u);
    EXPECT_EQ(stats->protocols[0].total.packets + stats->protocols[1].total.packets, count);
    EXPECT_EQ(stats->topSources.front().text, "10.0.0.99");
    EXPECT_EQ(stats->topSources.front().packets, (count + 6) / 7);
    EXPECT_EQ(stats->topSources.size(), files::kTopAddresses);
    ASSERT_EQ(stats->topDestinations.size(), 1u);
    EXPECT_EQ(stats->topDestinations.front().packets, count);
    ASSERT_EQ(stats->buckets.size(), 200u);
    for (const auto &bucket : stats->buckets)
        EXPECT_EQ(bucket.packets, 1000u);

    capture::JobProgress cancelled;
    cancelled.cancel();
    EXPECT_FALSE(files::computeCaptureStatistics(*file, offsets, nullptr, &cancelled));
}

// The one pass over the whole file gives the figures of the list's rows, to
// the byte, whatever the file throws at the guesses of where each core's
// share begins: frames full of zeros look like runs of empty records, and a
// damaged record ends the capture wherever it stands.
TEST(CaptureStatistics, WholeFilePassGivesTheListsFigures)
{
    std::vector<TestPacket> packets;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        const std::string source = "10.0.0." + std::to_string(i % 13);
        packets.push_back(at(i % 5 == 0 ? FrameBuilder().ethernet(kMacB, kMacA, 0x0800).zeros(i % 3 ? 600 : 40).take()
                                        : FrameBuilder().ethernet(kMacB, kMacA, 0x0800).ipv4(i % 2 ? 6 : 17, ip4(source), ip4("10.1.1.1")).take(),
                             1797136733 + i * 7919 % 300, i));
    }
    const Bytes clean = buildSavefile(packets);
    struct Case
    {
        const char *what;
        std::size_t cutAt; // the file's length (clean.size(): whole)
        std::size_t damagedRecord; // a record made unreadable (packets.size(): none)
    };
    const Case cases[] = {
        { "whole file", clean.size(), packets.size() },
        { "last record cut short", clean.size() - 100, packets.size() },
        { "damaged record in the middle", clean.size(), 1700 },
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes(clean.begin(), clean.begin() + std::ptrdiff_t(c.cutAt));
        if (c.damagedRecord < packets.size()) {
            const auto offsets = writeCapture(dir, packets)->recordOffsets();
            const std::uint32_t impossible = 0xFFFFFFF0; // captured length beyond any snapshot length
            std::memcpy(bytes.data() + offsets[c.damagedRecord] + 8, &impossible, 4);
        }
        const std::string path = dir + "/whole.pcap";
        writeFile(path, bytes);
        const auto file = capture::CaptureFile::open(path, nullptr);
        ASSERT_TRUE(file);
        const auto offsets = file->recordOffsets();
        const auto listed = files::computeCaptureStatistics(*file, offsets);
        ASSERT_TRUE(listed);
        for (const std::uint64_t shareBytes : { files::kFileShareBytes, std::uint64_t(4096), std::uint64_t(50000) }) {
            capture::JobProgress progress;
            const auto whole = files::computeFileStatistics(*file, &progress, shareBytes);
            ASSERT_TRUE(whole);
            EXPECT_EQ(whole->total.packets, offsets.size());
            EXPECT_EQ(files::statisticsText(*whole), files::statisticsText(*listed));
            ASSERT_EQ(whole->buckets.size(), listed->buckets.size());
            for (std::size_t b = 0; b < whole->buckets.size(); ++b) {
                EXPECT_EQ(whole->buckets[b].packets, listed->buckets[b].packets);
                EXPECT_EQ(whole->buckets[b].bytes, listed->buckets[b].bytes);
            }
            EXPECT_EQ(progress.done(), progress.total());
        }
        capture::JobProgress cancelled;
        cancelled.cancel();
        EXPECT_FALSE(files::computeFileStatistics(*file, &cancelled, 4096));
    }
}
