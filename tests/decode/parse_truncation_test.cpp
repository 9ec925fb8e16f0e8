// Any snapshot length: the parse of the captured part is the full parse cut
// at a line end, and the hex dump shows exactly the captured bytes.
#include "packet_text_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;
using namespace packettext;

namespace {
struct Fixture
{
    const char *name;
    Bytes frame;
    std::size_t shortestDecoded; // fewer bytes than this cannot be classified
};

std::vector<Fixture> fixtures()
{
    const Bytes arpBody = FrameBuilder().be16(1).be16(0x0800).u8(6).u8(4).be16(2).zeros(20).take();
    return {
        { "stp", FrameBuilder().ethernet(kSpanningTree, kHostA, 38).zeros(38).take(), 6 },
        { "arp", FrameBuilder().ethernet(kHostB, kHostA, 0x0806).raw(arpBody).take(), 14 },
        { "tcp", ipv4Frame(6).tcp(1, 2, 3, 4, 0x12).take(), 14 },
        { "udp", ipv4Frame(17).udp(1, 2, 8).take(), 14 },
        { "icmp", ipv4Frame(1).u8(8).u8(0).be16(1).be16(2).be16(3).take(), 14 },
        { "igmp", ipv4Frame(2).u8(0x22).u8(0).be16(0).be16(0).be16(2).zeros(16).take(), 14 },
        { "icmp6", ipv6Frame(58).u8(135).u8(0).be16(7).take(), 14 },
        { "hopbyhop", ipv6Frame(0).raw({ 58, 0 }).take(), 14 },
        { "tcp6", ipv6Frame(6).tcp(1, 2, 3, 4, 0x01).take(), 14 },
    };
}
} // namespace

TEST(ParseTruncation, EveryCutIsAPrefixEndingAtALineOrHeading)
{
    for (const Fixture &f : fixtures()) {
        const std::string full = parseOf(f.frame);
        int shortened = 0;
        for (std::size_t length = f.shortestDecoded; length < f.frame.size(); ++length) {
            const std::string cut = parseOfFirst(f.frame, length);
            SCOPED_TRACE(std::string(f.name) + " cut to " + std::to_string(length));
            if (cut == full)
                continue; // every byte the parse shows was captured
            ++shortened;
            ASSERT_LT(cut.size(), full.size());
            EXPECT_EQ(full.compare(0, cut.size(), cut), 0);
            EXPECT_EQ(cut.substr(cut.size() - 2), "\r\n") << "ends in the middle of a line";
        }
        EXPECT_GT(shortened, 0) << f.name;
    }
}

TEST(ParseTruncation, HexDumpHoldsExactlyTheCapturedBytes)
{
    const Bytes frame = ipv4Frame(6).tcp(1, 2, 3, 4, 0x12).take();
    for (std::size_t length : { 0, 1, 13, 14, 15, 29, 30, 31, 53 }) {
        const std::string hex = textsOf(frame, length).hex;
        // 16 bytes a line; the Ethernet part and the packet part start fresh lines.
        const std::size_t lines = (std::min<std::size_t>(length, 14) + 15) / 16
            + (length > 14 ? (length - 14 + 15) / 16 : 0);
        EXPECT_EQ(
            hex.size(), std::string("Ethernet Header:\r\n\r\nPacket:\r\n").size() + lines * 71)
            << length;
    }
}
