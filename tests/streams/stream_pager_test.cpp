// The lines of the text, hex and raw views, and moving through them.
#include "streams/stream_pager.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace streams;

namespace {
// Chunks over payloads held here: a chunk's record offset names its payload.
struct Stream
{
    std::vector<std::string> payloads;
    std::vector<StreamChunk> chunks;
    std::uint64_t sent[2] = { 0, 0 };

    Stream &send(Direction direction, const std::string &bytes)
    {
        StreamChunk chunk;
        chunk.direction = direction;
        chunk.recordOffset = payloads.size();
        chunk.streamOffset = sent[int(direction)];
        chunk.length = bytes.size();
        payloads.push_back(bytes);
        chunks.push_back(chunk);
        sent[int(direction)] += bytes.size();
        return *this;
    }
    Stream &hole(Direction direction, std::uint64_t length)
    {
        StreamChunk chunk;
        chunk.direction = direction;
        chunk.hole = true;
        chunk.streamOffset = sent[int(direction)];
        chunk.length = length;
        chunks.push_back(chunk);
        sent[int(direction)] += length;
        return *this;
    }
    StreamPager::ReadBytes reader() const
    {
        return [this](const StreamChunk &chunk, std::uint64_t offset, std::size_t count,
                   std::uint8_t *out) {
            const std::string &payload = payloads[chunk.recordOffset];
            std::copy_n(payload.begin() + std::ptrdiff_t(offset), count, out);
            return true;
        };
    }
};

std::vector<std::string> allLines(
    const StreamPager &pager, std::vector<StreamPlace> *starts = nullptr)
{
    std::vector<std::string> out;
    for (StreamPlace place; !pager.atEnd(place);) {
        if (starts)
            starts->push_back(place);
        const auto lines = pager.lines(place, 1);
        if (lines.empty())
            break;
        out.push_back(lines[0].text);
    }
    return out;
}

constexpr Direction A = Direction::AToB, B = Direction::BToA;
} // namespace

TEST(StreamPager, TextLinesEndAtLineFeedsAndNeverJoinDirectionsOrCrossAHole)
{
    Stream stream;
    stream.send(A, "GET / HT").send(A, "TP/1.1\r\nHost: x\r\n\r\n");
    stream
        .send(B,
            std::string("HTTP/1.1 200 OK\r\n\x01\x7f"
                        "bin\n",
                23))
        .hole(B, 5)
        .send(B, "tail");
    const StreamPager pager(stream.chunks, stream.reader(), StreamView::Text, true);
    EXPECT_EQ(allLines(pager),
        (std::vector<std::string> { "GET / HTTP/1.1", "Host: x", "", "HTTP/1.1 200 OK", "..bin",
            "[5 bytes missing]", "tail" }));
    StreamPlace place;
    const auto lines = pager.lines(place, 10);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].direction, A);
    EXPECT_EQ(lines[3].direction, B);
    EXPECT_TRUE(lines[5].hole);

    // A long line wraps; datagrams stay apart.
    Stream wide;
    wide.send(A, std::string(300, 'x'));
    const StreamPager widePager(wide.chunks, wide.reader(), StreamView::Text, true);
    EXPECT_EQ(allLines(widePager),
        (std::vector<std::string> {
            std::string(128, 'x'), std::string(128, 'x'), std::string(44, 'x') }));
    Stream datagrams;
    datagrams.send(A, "ab").send(A, "cd");
    EXPECT_EQ(allLines(StreamPager(datagrams.chunks, datagrams.reader(), StreamView::Text, false)),
        (std::vector<std::string> { "ab", "cd" }));
}

TEST(StreamPager, HexLinesAreTheViewersWithEachDirectionsOffsetsAndRawShowsOneDirection)
{
    Stream stream;
    stream.send(A, "GET ").send(B, std::string(20, 'B')).send(A, std::string(14, 'a'));
    const StreamPager hex(stream.chunks, stream.reader(), StreamView::HexDump, true);
    const auto lines = allLines(hex);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0],
        "0000 47 45 54 20" + std::string(12 * 3 + 1, ' ') + "GET " + std::string(12, ' '));
    EXPECT_EQ(lines[1].substr(0, 8), "0000 42 ");
    EXPECT_EQ(lines[2].substr(0, 8), "0010 42 ");
    // A's second chunk goes on at A's offset 4 and keeps to A's 16-byte lines.
    EXPECT_EQ(lines[3].substr(0, 8), "0004 61 ");
    EXPECT_EQ(lines[3].substr(5 + 48), "aaaaaaaaaaaa    ");
    EXPECT_EQ(lines[4].substr(0, 8), "0010 61 ");

    const StreamPager raw(stream.chunks, stream.reader(), StreamView::Raw, true, A);
    EXPECT_EQ(allLines(raw), (std::vector<std::string> { "474554206161616161616161616161616161" }));
}

// Stepping back a line, and jumping to any byte, land on the line starts
// that reading forward gives.
TEST(StreamPager, MovingBackAndJumpingLandOnTheLinesReadingForwardGives)
{
    std::mt19937 random(7);
    Stream stream;
    for (int i = 0; i < 200; ++i) {
        std::string bytes(1 + random() % 300, 'x');
        for (char &c : bytes) {
            const unsigned pick = random() % 40;
            c = pick == 0 ? '\n' : pick == 1 ? '\0' : char('a' + pick % 26);
        }
        if (random() % 20 == 0)
            stream.hole(random() % 2 ? A : B, 1 + random() % 100);
        stream.send(random() % 3 ? A : B, bytes);
    }
    for (StreamView view : { StreamView::Text, StreamView::HexDump, StreamView::Raw }) {
        for (bool join : { true, false }) {
            const StreamPager pager(stream.chunks, stream.reader(), view, join);
            std::vector<StreamPlace> starts;
            allLines(pager, &starts);
            ASSERT_GT(starts.size(), 200u);
            for (std::size_t i = 1; i < starts.size(); ++i) {
                ASSERT_EQ(pager.linesBefore(starts[i], 1), starts[i - 1])
                    << int(view) << " line " << i;
                const std::uint64_t unit = pager.unitOf(starts[i - 1]);
                for (std::uint64_t u = unit; u < pager.unitOf(starts[i]); ++u)
                    ASSERT_EQ(pager.lineAtUnit(u), starts[i - 1]) << int(view) << " unit " << u;
            }
            EXPECT_EQ(pager.linesBefore(starts.back(), starts.size() + 5), StreamPlace {});
        }
    }
}
