/*
 * Tests the parser that turns a capture file arriving as a stream of bytes into records. Bytes go
 * in through feed in pieces of any size, and each record that is complete goes to a sink, which
 * can stop the parse by returning false. The tests build a savefile in memory, feed it in steps
 * and compare what the sink received with the packets that went in. They also cover streams that
 * are refused, cut short or stopped by the sink, and how error and pendingBytes tell these apart.
 */
#include "capture/pcap_stream.h"
#include "support/pcap_builder.h"

#include <gtest/gtest.h>

using capture::PcapStreamParser;
using capture::StreamRecord;
using testsupport::Bytes;
using testsupport::SavefileOptions;
using testsupport::TestPacket;

namespace {

// A record as the sink saw it, with its own copy of the bytes, so it can still be compared after
// the parser has moved on.
struct Taken
{
    std::uint32_t seconds;
    std::uint32_t microseconds;
    std::uint32_t wireLength;
    Bytes bytes;
    bool operator==(const Taken &) const = default;
};

// Feeds stream in pieces of step bytes; the records taken and whether the
// parser stayed fine.
bool parseInSteps(
    const Bytes &stream, std::size_t step, PcapStreamParser &parser, std::vector<Taken> &taken)
{
    const auto sink = [&](const StreamRecord &r) {
        taken.push_back({ r.seconds, r.microseconds, r.originalLength,
            Bytes(r.data, r.data + r.capturedLength) });
        return true;
    };
    // The last piece may be shorter than step. Feeding ends at the first refusal, so taken then
    // holds just the records delivered before it.
    for (std::size_t at = 0; at < stream.size(); at += step) {
        if (!parser.feed(stream.data() + at, std::min(step, stream.size() - at), sink))
            return false;
    }
    return true;
}

std::vector<TestPacket> packets()
{
    // The last number is the length on the wire, and 0 means the same as the bytes held. The
    // second packet is one cut by the capture: 14 bytes kept out of 1514.
    return { { Bytes(60, 0xab), 1700000001, 999999, 0 }, { Bytes(14, 0x01), 1700000002, 5, 1514 },
        { Bytes(1514, 0x5a), 1700000003, 0, 0 } };
}

std::vector<Taken> expected()
{
    std::vector<Taken> out;
    for (const TestPacket &p : packets())
        out.push_back({ p.seconds, p.fraction,
            p.wireLength ? p.wireLength : std::uint32_t(p.bytes.size()), p.bytes });
    return out;
}

TEST(PcapStream, WholeRecordsComeOutHoweverTheBytesArrive)
{
    for (const bool bigEndian : { false, true }) {
        // The stream is 1660 bytes: a 24-byte file header, three 16-byte record headers and 1588
        // bytes of packets. Steps of 7 split both kinds of header, and 100000 delivers everything
        // in one call.
        for (const std::size_t step : { std::size_t(1), std::size_t(7), std::size_t(100000) }) {
            SavefileOptions options;
            options.bigEndian = bigEndian;
            options.snapLen = 262144;
            PcapStreamParser parser;
            std::vector<Taken> taken;
            ASSERT_TRUE(
                parseInSteps(testsupport::buildSavefile(packets(), options), step, parser, taken))
                << parser.error();
            EXPECT_EQ(taken, expected()) << "big endian " << bigEndian << ", step " << step;
            // Nothing may be left over once the last record is out, or a complete stream would
            // look like one that was cut.
            EXPECT_EQ(parser.pendingBytes(), 0u);
            EXPECT_EQ(parser.snapshotLength(), 262144u);
        }
    }
}

TEST(PcapStream, NanosecondStampsBecomeMicroseconds)
{
    SavefileOptions options;
    options.nanoseconds = true;
    std::vector<TestPacket> input = packets();
    for (TestPacket &p : input)
        p.fraction *= 1000;
    PcapStreamParser parser;
    std::vector<Taken> taken;
    ASSERT_TRUE(parseInSteps(testsupport::buildSavefile(input, options), 5, parser, taken));
    EXPECT_EQ(taken, expected());
}

TEST(PcapStream, AStreamThatIsNotAnEthernetCaptureIsRefusedAtOnce)
{
    const auto withHeader
        = [](SavefileOptions options) { return testsupport::buildSavefile(packets(), options); };
    Bytes wrongMagic = withHeader({});
    wrongMagic[0] ^= 0xff;
    Bytes wrongVersion = withHeader({});
    // Byte 4 is the low byte of the major version, which follows the four magic bytes in a
    // little-endian header.
    wrongVersion[4] = 3;
    SavefileOptions raw;
    raw.linkType = 101;
    SavefileOptions noSnap;
    noSnap.snapLen = 0;
    SavefileOptions hugeSnap;
    // One more than 262144, which the first test accepts.
    hugeSnap.snapLen = 262145;
    SavefileOptions smallSnap;
    smallSnap.snapLen = 100; // the third record holds 1514 bytes
    // A line of shell output in place of a capture. At 27 bytes it is longer than the file header,
    // so it is refused for its content and not for being short.
    const Bytes text { 'b', 'a', 's', 'h', ':', ' ', 't', 'c', 'p', 'd', 'u', 'm', 'p', ':', ' ',
        'c', 'o', 'm', 'm', 'a', 'n', 'd', ' ', 'n', 'o', 't', '\n' };
    const struct
    {
        const char *name;
        Bytes stream;
        std::size_t recordsBefore;
        const char *error;
    } cases[] = {
        { "magic", wrongMagic, 0, "it does not begin with a capture file header" },
        { "text", text, 0, "it does not begin with a capture file header" },
        { "version", wrongVersion, 0, "its capture file version is 3, not 2" },
        { "link type", withHeader(raw), 0, "its link type is 101, not Ethernet" },
        { "no snapshot", withHeader(noSnap), 0, "its snapshot length 0 is out of range" },
        { "huge snapshot", withHeader(hugeSnap), 0, "its snapshot length 262145 is out of range" },
        { "record beyond snapshot", withHeader(smallSnap), 2,
            "a record holds 1514 bytes, more than the snapshot length 100" },
    };
    for (const auto &c : cases) {
        PcapStreamParser parser;
        std::vector<Taken> taken;
        // Steps of 3 bytes make the parser reach its verdict across several calls. In the snapshot
        // case the records of 60 and 14 bytes are within 100 and are delivered before the third is
        // refused.
        EXPECT_FALSE(parseInSteps(c.stream, 3, parser, taken)) << c.name;
        EXPECT_EQ(parser.error(), c.error) << c.name;
        EXPECT_EQ(taken.size(), c.recordsBefore) << c.name;
        // A bad stream stays bad.
        const unsigned char more[16] = {};
        EXPECT_FALSE(parser.feed(more, sizeof more, [](const StreamRecord &) { return true; }));
    }
}

TEST(PcapStream, AStreamCutInsideARecordKeepsTheWholeOnesAndHoldsTheRest)
{
    const Bytes whole = testsupport::buildSavefile(packets());
    PcapStreamParser parser;
    std::vector<Taken> taken;
    // A cut stream is not an error: feed returns true, as more bytes could still come. Only
    // pendingBytes shows that the end is missing.
    ASSERT_TRUE(parseInSteps(Bytes(whole.begin(), whole.end() - 10), 64, parser, taken));
    const std::vector<Taken> all = expected();
    EXPECT_EQ(taken, std::vector<Taken>(all.begin(), all.begin() + 2));
    // The held part is the third record's 16-byte header and 1504 of its 1514 bytes, 1520 in all.
    EXPECT_EQ(parser.pendingBytes(), 16u + 1514 - 10);
}

TEST(PcapStream, ASinkThatRefusesStopsTheParse)
{
    PcapStreamParser parser;
    const Bytes stream = testsupport::buildSavefile(packets());
    int calls = 0;
    // The sink accepts the first record and refuses the second, so a count of 2 shows that the
    // third was never offered.
    EXPECT_FALSE(parser.feed(
        stream.data(), stream.size(), [&](const StreamRecord &) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
    // The empty error tells a stop asked for by the sink from a stream that is malformed.
    EXPECT_TRUE(parser.error().empty());
}

} // namespace
