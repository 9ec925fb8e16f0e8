// A packet's conversation found in a capture file: which packets, which
// connection, which end is A, and the bytes of each direction.
#include "stream_frames.h"

#include "streams/connection_key.h"
#include "streams/direction_writer.h"
#include "streams/stream_index.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

using namespace streams;
using namespace streamtest;

namespace {
struct Followed
{
    FollowResult result;
    StreamIndex::Progress found;
    std::string a; // bytes end A sent, holes as "[N at O]"
    std::string b;
};

Followed follow(const std::vector<Bytes> &frames, std::uint64_t position)
{
    testsupport::TempDir dir;
    std::vector<testsupport::TestPacket> packets;
    for (const Bytes &frame : frames)
        packets.push_back({ frame });
    const std::string path = dir + "/capture.pcap";
    testsupport::writeFile(path, testsupport::buildSavefile(packets));
    std::string error;
    const auto file = capture::CaptureFile::open(path, &error);
    EXPECT_TRUE(file) << error;
    StreamIndex index;
    Followed out;
    out.result = buildStreamIndex(*file, position, index, nullptr);
    std::vector<StreamChunk> chunks;
    out.found = index.takeNew(0, chunks);
    for (Direction direction : { Direction::AToB, Direction::BToA }) {
        std::string &text = direction == Direction::AToB ? out.a : out.b;
        const auto result = writeDirectionBytes(
            *file, chunks, direction,
            [&text](const iovec *pieces, int count) {
                for (int i = 0; i < count; ++i)
                    text.append(static_cast<const char *>(pieces[i].iov_base), pieces[i].iov_len);
                return 0;
            },
            [&text](std::uint64_t length, std::uint64_t offset) {
                text += "[" + std::to_string(length) + " at " + std::to_string(offset) + "]";
            });
        EXPECT_TRUE(result.ok());
    }
    return out;
}
} // namespace

TEST(StreamIndex, FollowsTheConnectionOfThePacketAndNotAnEarlierOrLaterOneOnTheSamePorts)
{
    const Ends ends;
    const Ends other { testsupport::ip4("10.0.0.3"), testsupport::ip4("10.0.0.2"), 40000, 80 };
    const std::vector<Bytes> frames = {
        tcpFrame(ends, true, 100, 0, kSyn), // 0
        tcpFrame(ends, false, 500, 101, kSyn | kAck),
        tcpFrame(ends, true, 101, 501, kAck | kPsh, "first"),
        tcpFrame(other, true, 7, 0, kAck, "someone else"),
        tcpFrame(ends, false, 501, 106, kAck | kPsh, "reply one"),
        tcpFrame(ends, true, 106, 510, kFin | kAck), // 5
        tcpFrame(ends, false, 510, 107, kFin | kAck),
        tcpFrame(ends, true, 900, 0, kSyn), // the ports again: a second connection
        tcpFrame(ends, false, 300, 901, kSyn | kAck),
        tcpFrame(ends, true, 901, 301, kAck | kPsh, "second"),
        tcpFrame(ends, false, 301, 907, kAck | kPsh, "reply two"), // 10
    };
    const Followed first = follow(frames, 4);
    ASSERT_EQ(first.result, FollowResult::Built);
    EXPECT_EQ(first.a, "first");
    EXPECT_EQ(first.b, "reply one");
    const Followed second = follow(frames, 10);
    ASSERT_EQ(second.result, FollowResult::Built);
    EXPECT_EQ(second.a, "second");
    EXPECT_EQ(second.b, "reply two");
    EXPECT_EQ(second.found.ends.a.port, 40000);
    EXPECT_TRUE(second.found.complete);
    EXPECT_EQ(follow(frames, 3).a, "someone else");

    // The connection numbers the conversation table joins on.
    ConnectionSplitter splitter;
    std::vector<std::uint32_t> numbers;
    for (const Bytes &frame : frames) {
        const auto packet = transportPacketOf(decode::ByteReader(frame.data(), frame.size()));
        ASSERT_TRUE(packet);
        if (packet->source.address[3] != 3 && packet->destination.address[3] != 3)
            numbers.push_back(splitter.connectionOf(*packet));
    }
    EXPECT_EQ(numbers, (std::vector<std::uint32_t> { 0, 0, 0, 0, 0, 0, 1, 1, 1, 1 }));
}

TEST(StreamIndex, AResetClosesAConnectionASynOnAnOpenOneDoesNotNorASynSentAgainOnAClosingOne)
{
    const Ends ends;
    ConnectionSplitter splitter;
    const auto numberOf = [&](const Bytes &frame) {
        return splitter.connectionOf(
            *transportPacketOf(decode::ByteReader(frame.data(), frame.size())));
    };
    EXPECT_EQ(numberOf(tcpFrame(ends, true, 1, 0, kSyn)), 0u);
    EXPECT_EQ(numberOf(tcpFrame(ends, true, 1, 0, kSyn)), 0u); // sent again
    // Open, nothing of a close seen: even a new first sequence number stays in it.
    EXPECT_EQ(numberOf(tcpFrame(ends, true, 9, 0, kSyn)), 0u);
    EXPECT_EQ(numberOf(tcpFrame(ends, false, 5, 0, kRst)), 0u);
    EXPECT_EQ(numberOf(tcpFrame(ends, false, 5, 0, kAck)), 0u); // a straggler after the reset
    EXPECT_EQ(numberOf(tcpFrame(ends, true, 20, 0, kSyn)), 1u);
    EXPECT_EQ(numberOf(tcpFrame(ends, false, 50, 21, kSyn | kAck)), 1u);
    // One FIN: the connection is still open to a SYN sent again...
    EXPECT_EQ(numberOf(tcpFrame(ends, false, 60, 21, kFin | kAck)), 1u);
    EXPECT_EQ(numberOf(tcpFrame(ends, true, 20, 0, kSyn)), 1u);
    // ...but a SYN with a first sequence number of its own means the capture
    // missed the rest of the close.
    EXPECT_EQ(numberOf(tcpFrame(ends, true, 70, 0, kSyn)), 2u);
    // A SYN sent again after the reset of the answer it got stays too.
    EXPECT_EQ(numberOf(tcpFrame(ends, false, 61, 71, kAck)), 2u);
    EXPECT_EQ(numberOf(tcpFrame(ends, true, 71, 0, kRst)), 2u);
    EXPECT_EQ(numberOf(tcpFrame(ends, true, 70, 0, kSyn)), 2u);
    // FIN both ways: the next SYN starts the next.
    EXPECT_EQ(numberOf(tcpFrame(ends, false, 300, 71, kSyn | kAck)), 2u);
    EXPECT_EQ(numberOf(tcpFrame(ends, true, 71, 301, kFin | kAck)), 2u);
    EXPECT_EQ(numberOf(tcpFrame(ends, false, 301, 72, kFin | kAck)), 2u);
    EXPECT_EQ(numberOf(tcpFrame(ends, true, 500, 0, kSyn)), 3u);
}

TEST(StreamIndex, EndAIsTheFirstSenderWhicheverPacketIsFollowedAndPaddingIsNoPayload)
{
    const Ends ends;
    const std::vector<Bytes> frames = {
        tcpFrame(ends, false, 501, 101, kAck, "server first", 60),
        tcpFrame(ends, true, 101, 513, kAck, "hi", 60), // padded by Ethernet to 60 bytes
        tcpFrame(ends, true, 110, 513, kAck, "later"), // 7 bytes never captured
    };
    const Followed followed = follow(frames, 1);
    ASSERT_EQ(followed.result, FollowResult::Built);
    EXPECT_EQ(followed.found.ends.a.port, 80);
    EXPECT_EQ(followed.a, "server first");
    EXPECT_EQ(followed.b, "hi[7 at 2]later");
}

TEST(StreamIndex, UdpGivesEachDatagramInOrderAndIpv6TcpIsFollowedToo)
{
    const Ends ends { testsupport::ip4("10.0.0.1"), testsupport::ip4("10.0.0.2"), 5353, 53 };
    const Followed udp = follow({ udpFrame(ends, true, "query"), udpFrame(ends, false, "answer"),
                                    udpFrame(ends, true, "again"), udpFrame(ends, true, "") },
        2);
    ASSERT_EQ(udp.result, FollowResult::Built);
    EXPECT_EQ(udp.found.ends.transport, Transport::Udp);
    EXPECT_EQ(udp.a, "queryagain");
    EXPECT_EQ(udp.b, "answer");

    const Followed six = follow({ tcp6Frame(true, 10, kSyn, ""), tcp6Frame(true, 11, kAck, "six"),
                                    tcp6Frame(false, 70, kAck, "back") },
        0);
    ASSERT_EQ(six.result, FollowResult::Built);
    EXPECT_TRUE(six.found.ends.ipv6);
    EXPECT_EQ(six.a, "six");
    EXPECT_EQ(six.b, "back");
}

TEST(StreamIndex, APacketThatIsNeitherTcpNorUdpOrPastTheEndIsRefused)
{
    const Bytes arp
        = FrameBuilder()
              .ethernet(testsupport::mac("ff:ff:ff:ff:ff:ff"),
                  testsupport::mac("00:00:00:00:00:02"), 0x0806)
              .arp(1, testsupport::mac("00:00:00:00:00:02"), testsupport::ip4("10.0.0.2"),
                  testsupport::mac("00:00:00:00:00:00"), testsupport::ip4("10.0.0.1"))
              .take();
    Bytes cut = tcpFrame(Ends(), true, 1, 0, kAck, "x");
    cut.resize(40); // the TCP header cut short
    EXPECT_EQ(follow({ arp, cut }, 0).result, FollowResult::NotTcpOrUdp);
    EXPECT_EQ(follow({ arp, cut }, 1).result, FollowResult::NotTcpOrUdp);
    EXPECT_EQ(follow({ arp, cut }, 2).result, FollowResult::NoSuchPacket);
}

TEST(DirectionWriter, TheDescriptorSinkGoesOnAfterShortWritesAndReportsAFailedOne)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096); // writes of more come back short
    std::string sent, got;
    std::vector<iovec> pieces;
    std::vector<std::string> parts;
    for (int i = 0; i < 300; ++i)
        parts.push_back(std::string(1 + i * 7 % 1500, char('a' + i % 26)));
    for (std::string &part : parts) {
        pieces.push_back(iovec { part.data(), part.size() });
        sent += part;
    }
    std::thread reader([&] {
        char buffer[999];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, std::size_t(n));
    });
    EXPECT_EQ(descriptorSink(ends[1])(pieces.data(), int(pieces.size())), 0);
    ::close(ends[1]);
    reader.join();
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes";
    ::close(ends[0]);
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(descriptorSink(full)(pieces.data(), 1), ENOSPC);
    ::close(full);
}

// The same TCP segment inside VLAN tags, after a cooked header or bare (raw
// IP): its ports and payload are found where the link header puts them.
TEST(StreamIndex, SegmentsAreFoundInsideTagsAndOtherLinkHeaders)
{
    using testsupport::FrameBuilder, testsupport::ip4, testsupport::mac;
    const Bytes segment = FrameBuilder()
                              .ipv4(6, ip4("10.0.0.1"), ip4("10.0.0.2"), 45)
                              .tcp(40000, 80, 7, 0, kAck)
                              .text("hello")
                              .take();
    const struct
    {
        const char *name;
        Bytes frame;
        decode::LinkType link;
        std::size_t payloadOffset;
    } cases[] = {
        { "two tags",
            FrameBuilder()
                .ethernet(mac("00:00:00:00:00:02"), mac("00:00:00:00:00:01"), 0x88A8)
                .vlanTag(10, 0x8100)
                .vlanTag(2423, 0x0800)
                .raw(segment)
                .take(),
            decode::LinkType::Ethernet, 14 + 8 + 40 },
        { "cooked",
            FrameBuilder().linuxSll(0, mac("00:11:22:33:44:55"), 0x0800).raw(segment).take(),
            decode::LinkType::LinuxSll, 16 + 40 },
        { "raw IP", segment, decode::LinkType::RawIp, 40 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto packet
            = transportPacketOf(decode::ByteReader(c.frame.data(), c.frame.size()), c.link);
        ASSERT_TRUE(packet);
        EXPECT_EQ(packet->source.port, 40000);
        EXPECT_EQ(packet->destination.port, 80);
        EXPECT_EQ(packet->sequence, 7u);
        EXPECT_EQ(packet->payloadOffset, c.payloadOffset);
        EXPECT_EQ(packet->payloadLength, 5u);
    }
    // Read as Ethernet, the cooked frame is no TCP segment at all.
    const Bytes &cooked = cases[1].frame;
    EXPECT_FALSE(transportPacketOf(decode::ByteReader(cooked.data(), cooked.size())));
}
