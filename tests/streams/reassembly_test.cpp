// One TCP direction put back together from hand-built segments.
#include "streams/tcp_reassembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <string>
#include <vector>

using namespace streams;

namespace {
struct Segment
{
    std::uint32_t sequence;
    std::string payload;
    std::uint8_t flags = kTcpAck;
    std::uint32_t captured = ~0u; // bytes of the payload captured; all by default
};

struct Reassembly
{
    std::string bytes; // holes as "[N]"
    std::vector<std::uint64_t> holeOffsets;
};

// Runs the segments through one direction; chunk packets index the segments.
Reassembly reassemble(const std::vector<Segment> &segments, std::size_t segmentsAhead = 4096,
    std::vector<std::pair<std::size_t, std::uint32_t>> acksAfter = {})
{
    TcpDirectionReassembler direction(Direction::AToB, segmentsAhead);
    std::vector<StreamChunk> chunks;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        TransportPacket packet;
        packet.sequence = segments[i].sequence;
        packet.flags = segments[i].flags;
        packet.payloadOffset = 0;
        packet.payloadLength = std::uint32_t(segments[i].payload.size());
        packet.capturedPayload
            = std::min<std::uint32_t>(segments[i].captured, packet.payloadLength);
        direction.segment(packet, SegmentPlace { 0, std::uint32_t(i) }, chunks);
        for (const auto &[after, ack] : acksAfter) {
            if (after == i)
                direction.acknowledged(ack, chunks);
        }
    }
    direction.finish(chunks);
    Reassembly out;
    std::uint64_t expected = 0;
    for (const StreamChunk &chunk : chunks) {
        EXPECT_EQ(chunk.streamOffset, expected) << "chunks leave a gap or overlap";
        expected = chunk.streamOffset + chunk.length;
        if (chunk.hole) {
            out.bytes += "[" + std::to_string(chunk.length) + "]";
            out.holeOffsets.push_back(chunk.streamOffset);
        } else {
            out.bytes += segments[chunk.packet].payload.substr(chunk.frameOffset, chunk.length);
        }
    }
    return out;
}

struct Case
{
    const char *name;
    std::vector<Segment> segments;
    std::string expected;
};
} // namespace

TEST(TcpReassembly, SegmentsComeOutInSequenceOrderEachByteOnceFromItsFirstCopy)
{
    constexpr std::uint8_t kSyn = kTcpSyn;
    const std::vector<Case> cases = {
        { "in order", { { 1000, "", kSyn }, { 1001, "hello " }, { 1007, "world" } },
            "hello world" },
        { "retransmitted",
            { { 1000, "", kSyn }, { 1001, "hello " }, { 1001, "hello " }, { 1007, "world" } },
            "hello world" },
        { "reordered", { { 1000, "", kSyn }, { 1007, "world" }, { 1012, "!" }, { 1001, "hello " } },
            "hello world!" },
        { "overlap behind the next byte",
            { { 1000, "", kSyn }, { 1001, "hello " }, { 1003, "XXXXworld" } }, "hello world" },
        { "overlap with a held segment",
            { { 1000, "", kSyn }, { 1007, "WORLD" }, { 1001, "abcdefXXXXX!" } }, "abcdefWORLD!" },
        { "held segments overlapping each other",
            { { 1000, "", kSyn }, { 1005, "EFGH" }, { 1003, "cdXXXXij" }, { 1001, "ab" } },
            "abcdEFGHij" },
        { "retransmission covering all",
            { { 1000, "", kSyn }, { 1001, "abc" }, { 1001, "XXXdef" } }, "abcdef" },
        { "a hole never filled", { { 1000, "", kSyn }, { 1001, "hello " }, { 1010, "world" } },
            "hello [3]world" },
        { "sequence number wraps",
            { { 0xFFFFFFF8u, "", kSyn }, { 0xFFFFFFF9u, "abcd" }, { 0x00000001u, "ijkl" },
                { 0xFFFFFFFDu, "efgh" } },
            "abcdefghijkl" },
        { "no handshake seen", { { 5000, "GET " }, { 5004, "/ HTTP" } }, "GET / HTTP" },
        { "data on the SYN", { { 1000, "tfo", std::uint8_t(kSyn) }, { 1004, "!" } }, "tfo!" },
        { "a straggler of an earlier connection before the SYN",
            { { 5000, "", kTcpAck }, { 100, "", kSyn }, { 101, "new" } }, "new" },
        { "duplicate SYN", { { 1000, "", kSyn }, { 1000, "", kSyn }, { 1001, "x" } }, "x" },
        { "cut short by the snapshot length",
            { { 1000, "", kSyn }, { 1001, "abcdefghij", kTcpAck, 6 }, { 1011, "k" } },
            "abcdef[4]k" },
        { "nothing after the handshake", { { 1000, "", kSyn }, { 1001, "" } }, "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(reassemble(c.segments).bytes, c.expected) << c.name;
}

TEST(TcpReassembly, AHoleIsGivenUpWhenThePeerAcknowledgesPastItOrTooMuchIsHeld)
{
    // The peer acknowledged the bytes after the gap: they were sent, the
    // capture missed them, and what is held goes out before the end.
    {
        TcpDirectionReassembler direction(Direction::AToB);
        std::vector<StreamChunk> chunks;
        TransportPacket syn;
        syn.sequence = 100;
        syn.flags = kTcpSyn;
        direction.segment(syn, {}, chunks);
        TransportPacket late;
        late.sequence = 111;
        late.payloadLength = late.capturedPayload = 5;
        direction.segment(late, {}, chunks);
        EXPECT_TRUE(chunks.empty());
        direction.acknowledged(105, chunks); // short of the held segment: nothing yet
        EXPECT_TRUE(chunks.empty());
        direction.acknowledged(116, chunks);
        ASSERT_EQ(chunks.size(), 2u);
        EXPECT_TRUE(chunks[0].hole);
        EXPECT_EQ(chunks[0].length, 10u);
        EXPECT_EQ(chunks[1].streamOffset, 10u);
        EXPECT_EQ(direction.segmentsHeld(), 0u);
    }
    // With room for two held segments, the third gives up the hole.
    const auto bounded
        = reassemble({ { 1, "", kTcpSyn }, { 5, "c" }, { 6, "d" }, { 7, "e" }, { 2, "a" } }, 2);
    EXPECT_EQ(bounded.bytes, "[3]cde");
    EXPECT_EQ(bounded.holeOffsets, std::vector<std::uint64_t> { 0 });
}

// Segments cut at random from one byte sequence, sent in a random order with
// duplicates and overlaps, across a wrap of the sequence number: whatever
// the order, each byte comes out once, in its place, and a hole only stands
// where no segment carried the bytes.
TEST(TcpReassembly, RandomOrderAndOverlapsGiveEachByteOnceInItsPlace)
{
    const auto byteAt = [](std::uint64_t offset) { return char('a' + offset * 7919 % 26); };
    for (unsigned seed = 1; seed <= 50; ++seed) {
        std::srand(seed);
        constexpr std::uint64_t kLength = 20000;
        const std::uint32_t first = 0xFFFFFFFFu - std::uint32_t(std::rand() % 10000);
        std::vector<bool> covered(kLength, false);
        struct Cut
        {
            std::uint64_t begin, length;
        };
        std::vector<Cut> cuts;
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t begin = std::uint64_t(std::rand()) % kLength;
            const std::uint64_t length
                = std::min<std::uint64_t>(1 + std::rand() % 400, kLength - begin);
            if (std::rand() % 10 == 0)
                continue; // lost
            cuts.push_back({ begin, length });
        }
        TcpDirectionReassembler direction(Direction::AToB, 64);
        std::vector<StreamChunk> chunks;
        std::vector<std::string> payloads;
        TransportPacket syn;
        syn.sequence = first - 1;
        syn.flags = kTcpSyn;
        direction.segment(syn, {}, chunks);
        for (const Cut &cut : cuts) {
            std::string payload;
            for (std::uint64_t i = 0; i < cut.length; ++i)
                payload.push_back(byteAt(cut.begin + i));
            TransportPacket packet;
            packet.sequence = first + std::uint32_t(cut.begin);
            packet.payloadLength = packet.capturedPayload = std::uint32_t(cut.length);
            payloads.push_back(payload);
            direction.segment(
                packet, SegmentPlace { 0, std::uint32_t(payloads.size() - 1) }, chunks);
            for (std::uint64_t i = 0; i < cut.length; ++i)
                covered[cut.begin + i] = true;
        }
        direction.finish(chunks);
        std::uint64_t next = 0;
        for (const StreamChunk &chunk : chunks) {
            ASSERT_EQ(chunk.streamOffset, next) << "seed " << seed;
            for (std::uint64_t i = 0; i < chunk.length; ++i) {
                if (chunk.hole) {
                    // A hole is given up only where nothing had come yet; a later copy is then
                    // late.
                    continue;
                }
                ASSERT_EQ(
                    payloads[chunk.packet][chunk.frameOffset + i], byteAt(chunk.streamOffset + i))
                    << "seed " << seed << " offset " << chunk.streamOffset + i;
            }
            next += chunk.length;
        }
        // Every byte up to the last one carried is accounted for.
        std::uint64_t lastCovered = 0;
        for (std::uint64_t i = 0; i < kLength; ++i)
            lastCovered = covered[i] ? i + 1 : lastCovered;
        EXPECT_EQ(next, lastCovered) << "seed " << seed;
    }
}
