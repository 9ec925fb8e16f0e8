// Seeded random frames of every kind the viewer tells apart, 0 to 200 bytes:
// nothing may read past the captured bytes (run under the address sanitizer).
#include "packet_text_support.h"
#include "decode/event_row.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>

using namespace testsupport;
using namespace packettext;

namespace {
// A random frame whose first bytes steer it to one classification and,
// behind IP, to one transport section.
Bytes randomFrame(std::mt19937 &random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes frame(std::uniform_int_distribution<std::size_t>(0, 200)(random));
    for (std::uint8_t &b : frame)
        b = std::uint8_t(byte(random));

    const Bytes destinations[] = { kSpanningTree, kHpSwitch, kHostB };
    const std::uint16_t etherTypes[] = { 0x0806, 0x0800, 0x86DD, 0x8100 };
    const std::uint8_t protocols[] = { 0, 1, 2, 6, 17, 58, 47, 143 };
    const Bytes &destination = destinations[random() % 3];
    const std::uint16_t etherType = etherTypes[random() % 4];
    for (std::size_t i = 0; i < 6 && i < frame.size(); ++i)
        frame[i] = destination[i];
    if (frame.size() > 13) {
        frame[12] = std::uint8_t(etherType >> 8);
        frame[13] = std::uint8_t(etherType);
    }
    const std::uint8_t protocol = protocols[random() % 8];
    if (etherType == 0x0800 && frame.size() > 23) {
        frame[14] = std::uint8_t(0x40 | (random() % 16)); // any header length, even below 5
        frame[23] = protocol;
    } else if (etherType == 0x86DD && frame.size() > 20) {
        frame[20] = protocol;
    }
    return frame;
}
} // namespace

TEST(ParseRandomFrames, NeverReadPastTheCapturedBytes)
{
    std::mt19937 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        const Bytes frame = randomFrame(random);
        const decode::PacketTexts texts = textsOf(frame, frame.size());
        ASSERT_EQ(texts.hex.rfind("Ethernet Header:\r\n", 0), 0u);
        const bool known = texts.parse.rfind("Parse of ", 0) == 0;
        ASSERT_TRUE(known || texts.parse == "Unable to decode this packet type.") << texts.parse;
    }
}

// The search skips the number, time and address cells for a text spelt with
// other characters, the address cells for a text with a longer run between
// separators, and the Protocol cell for a text in no protocol word: no cell
// of any frame may break those rules.
TEST(ParseRandomFrames, CellsKeepToTheirSpelling)
{
    std::mt19937 random(20261214);
    std::vector<Bytes> frames;
    for (int i = 0; i < 20000; ++i)
        frames.push_back(randomFrame(random));
    for (const char *address : { "::ffff:10.1.2.3", "::10.1.2.3", "::", "fe80::abcd:ef01" }) {
        frames.push_back(FrameBuilder()
                             .ethernet(kHostB, kHostA, 0x86DD)
                             .ipv6(17, ip6(address), ip6("2001:db8::1"))
                             .udp(1, 2, 8)
                             .take());
    }
    const std::int32_t seconds[] = { 0, -1, 1700000000, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max() };
    std::size_t checked = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        decode::PacketRecord record;
        record.seconds = seconds[i % std::size(seconds)];
        record.micros = std::uint32_t(random() % 1000000);
        record.capturedLength = std::uint32_t(frames[i].size());
        record.wireLength = record.capturedLength;
        record.bytes = frames[i].data();
        for (int column = 0; column < decode::EventColumnCount; ++column) {
            std::string text;
            decode::appendEventCell(text, decode::EventColumn(column), record, random());
            for (char &c : text)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            ASSERT_TRUE(decode::cellCanHold(decode::EventColumn(column), text))
                << "column " << column << ": " << text;
            checked += !text.empty();
        }
    }
    EXPECT_GT(checked, frames.size() * 3); // the cells were not all empty
    EXPECT_FALSE(decode::cellCanHold(decode::ColumnNo, "1a"));
    EXPECT_FALSE(decode::cellCanHold(decode::ColumnTimestamp, "12/13/25 x"));
    EXPECT_FALSE(decode::cellCanHold(decode::ColumnSource, "fe80::g"));
    EXPECT_FALSE(decode::cellCanHold(decode::ColumnDest, "10000")); // five between separators
    EXPECT_TRUE(decode::cellCanHold(decode::ColumnDest, "db8:1:ffff"));
    EXPECT_TRUE(decode::cellCanHold(decode::ColumnProtocol, "hop"));
    EXPECT_TRUE(decode::cellCanHold(decode::ColumnProtocol, "p ll"));
    EXPECT_FALSE(decode::cellCanHold(decode::ColumnProtocol, "tcpx"));
    EXPECT_TRUE(decode::cellCanHold(decode::ColumnComments, "anything at all"));
}
