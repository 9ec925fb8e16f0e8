// Seeded random frames of every kind the viewer tells apart, 0 to 200 bytes,
// of every link type, VLAN-tagged or not: nothing may read past the captured
// bytes (run under the address sanitizer).
#include "packet_text_support.h"
#include "decode/comments_cell.h"
#include "decode/event_row.h"
#include "decode/frame_kind.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A random frame of a random link type: the Ethernet frame's network part
// behind that link's header, with up to three VLAN tags (any of the three
// tag types) where the link has an EtherType; cut anywhere now and then.
struct LinkFrame
{
    Bytes bytes;
    decode::LinkType link = decode::LinkType::Ethernet;
};
LinkFrame randomLinkFrame(std::mt19937 &random)
{
    Bytes ethernet = randomFrame(random);
    LinkFrame out;
    out.link = random() % 2 ? decode::LinkType::Ethernet
                            : decode::LinkType(random() % (std::size_t(decode::LinkType::Other) + 1));
    if (ethernet.size() < 14) {
        out.bytes = ethernet;
        return out;
    }
    const std::uint16_t type = std::uint16_t(ethernet[12] << 8 | ethernet[13]);
    const Bytes payload(ethernet.begin() + 14, ethernet.end());
    // The type, behind any tags.
    FrameBuilder tagged;
    const std::uint16_t tpids[] = { 0x8100, 0x88A8, 0x9100 };
    const std::size_t tags = random() % 3 == 0 ? 1 + random() % 3 : 0;
    for (std::size_t t = 0; t < tags; ++t)
        tagged.be16(tpids[random() % 3]).be16(std::uint16_t(random()));
    tagged.be16(type);
    const Bytes types = tagged.take(); // first type, then each tag's control and next type
    const Bytes firstType(types.begin(), types.begin() + 2);
    const Bytes afterFirstType(types.begin() + 2, types.end());
    FrameBuilder frame;
    const Bytes address = Bytes(random() % 9, std::uint8_t(random()));
    const std::uint32_t families[] = { 2, 10, 24, 28, 30, 7 };
    switch (out.link) {
    case decode::LinkType::Ethernet:
        frame.raw(Bytes(ethernet.begin(), ethernet.begin() + 12)).raw(types);
        break;
    case decode::LinkType::LinuxSll:
        frame.linuxSll(std::uint16_t(random() % 6), random() % 2 ? kHostA : address, 0).raw(afterFirstType);
        frame.bytes[14] = firstType[0];
        frame.bytes[15] = firstType[1];
        break;
    case decode::LinkType::LinuxSll2:
        frame.raw(firstType).be16(0).be32(std::uint32_t(random())).be16(1).u8(std::uint8_t(random() % 6));
        frame.u8(random() % 2 ? 6 : std::uint8_t(random())).raw(kHostA).be16(0).raw(afterFirstType);
        break;
    case decode::LinkType::BsdNull:
    case decode::LinkType::BsdLoop:
        frame.loopback(families[random() % std::size(families)], random() % 2);
        break;
    default: // raw IP and others: the network header first
        break;
    }
    frame.raw(payload);
    out.bytes = frame.take();
    if (random() % 4 == 0)
        out.bytes.resize(random() % (out.bytes.size() + 1));
    return out;
}

decode::PacketRecord recordOf(const LinkFrame &frame)
{
    decode::PacketRecord record;
    record.seconds = kSeconds;
    record.micros = kMicros;
    record.capturedLength = std::uint32_t(frame.bytes.size());
    record.wireLength = record.capturedLength;
    record.bytes = frame.bytes.data();
    record.link = frame.link;
    return record;
}
} // namespace

TEST(ParseRandomFrames, NeverReadPastTheCapturedBytes)
{
    std::mt19937 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        const Bytes frame = randomFrame(random);
        const decode::PacketTexts texts = textsOf(frame, frame.size());
        ASSERT_EQ(texts.hex.rfind("Ethernet Header:\r\n", 0), 0u);
        const bool known = texts.parse.find("Parse of ") != std::string::npos;
        ASSERT_TRUE(known || texts.parse.ends_with("Unable to decode this packet type.")) << texts.parse;
    }
    std::size_t decoded = 0;
    for (int i = 0; i < 40000; ++i) {
        // In an exactly sized copy, so a read past the end is caught.
        LinkFrame frame = randomLinkFrame(random);
        frame.bytes.shrink_to_fit();
        const decode::PacketTexts texts = decode::ParsePacketTexts(recordOf(frame));
        const bool known = texts.parse.find("Parse of ") != std::string::npos;
        ASSERT_TRUE(known || texts.parse.ends_with("Unable to decode this packet type.")) << texts.parse;
        ASSERT_NE(texts.hex.find("Packet:\r\n"), std::string::npos);
        decoded += known;
    }
    EXPECT_GT(decoded, 10000u);
}

// The search skips the number, time and address cells for a text spelt with
// other characters, the address cells for a text with a longer run between
// separators, and the Protocol cell for a text in no protocol word: no cell
// of any frame may break those rules.
TEST(ParseRandomFrames, CellsKeepToTheirSpelling)
{
    std::mt19937 random(20261214);
    std::vector<LinkFrame> frames;
    for (int i = 0; i < 20000; ++i)
        frames.push_back({ randomFrame(random) });
    for (int i = 0; i < 20000; ++i)
        frames.push_back(randomLinkFrame(random));
    for (const char *address : { "::ffff:10.1.2.3", "::10.1.2.3", "::", "fe80::abcd:ef01" }) {
        frames.push_back({ FrameBuilder()
                                 .ethernet(kHostB, kHostA, 0x86DD)
                                 .ipv6(17, ip6(address), ip6("2001:db8::1"))
                                 .udp(1, 2, 8)
                                 .take() });
    }
    const std::int32_t seconds[] = { 0, -1, 1700000000, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max() };
    std::size_t checked = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        decode::PacketRecord record = recordOf(frames[i]);
        record.seconds = seconds[i % std::size(seconds)];
        record.micros = std::uint32_t(random() % 1000000);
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

// The Comments sort key against the cells themselves, on random frames of
// every kind and on TCP and UDP frames whose numbers sit at the edges of
// their digit counts ("9" against "10", "6" against "64"): in the cells'
// lower-cased order the keys must rise exactly where the cells do.
TEST(ParseRandomFrames, CommentsSortKeysOrderAsTheCellsDo)
{
    std::mt19937 random(20261215);
    std::vector<LinkFrame> frames;
    for (int i = 0; i < 20000; ++i)
        frames.push_back({ randomFrame(random) });
    for (int i = 0; i < 20000; ++i)
        frames.push_back(randomLinkFrame(random));
    const std::uint32_t edges[] = { 0, 1, 6, 9, 10, 64, 65, 99, 100, 255, 999, 1000, 6553, 65535, 100000,
        429496729, 4294967295u };
    const auto pick = [&](std::uint32_t widest) {
        const std::uint32_t value = edges[random() % std::size(edges)];
        return value > widest ? std::uint32_t(random() % (std::uint64_t(widest) + 1)) : value;
    };
    for (int i = 0; i < 6000; ++i) {
        FrameBuilder frame;
        const std::uint8_t protocol = i % 2 ? 6 : 17;
        const auto length = std::uint16_t(pick(0xFFFF));
        const auto hops = std::uint8_t(pick(0xFF));
        if (i % 3 == 0)
            frame.ethernet(kHostB, kHostA, 0x86DD).ipv6(protocol, ip6("fe80::1"), ip6("fe80::2"), length, hops);
        else
            frame.ethernet(kHostB, kHostA, 0x0800).ipv4(protocol, ip4("10.0.0.1"), ip4("10.0.0.2"), length, hops);
        const auto src = std::uint16_t(pick(0xFFFF)), dst = std::uint16_t(pick(0xFFFF));
        if (protocol == 6)
            frame.tcp(src, dst, pick(0xFFFFFFFF), pick(0xFFFFFFFF), std::uint8_t(random() % 64),
                std::uint16_t(pick(0xFFFF)), std::uint16_t(pick(0xFFFF)));
        else
            frame.udp(src, dst, std::uint16_t(pick(0xFFFF)), std::uint16_t(pick(0xFFFF)));
        frames.push_back({ frame.take() });
    }
    struct Cell
    {
        std::string text;
        std::string key;
    };
    std::vector<Cell> cells;
    for (const LinkFrame &linkFrame : frames) {
        const decode::ByteReader frame(linkFrame.bytes.data(), linkFrame.bytes.size());
        const decode::FrameLayout layout = decode::frameLayoutOf(linkFrame.link, frame);
        Cell cell;
        decode::appendCommentsCell(cell.text, layout, frame);
        const std::size_t textFrom = decode::appendCommentsSortKey(cell.key, layout, frame);
        ASSERT_LE(textFrom, cell.key.size());
        for (char &c : cell.text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        for (std::size_t i = textFrom; i < cell.key.size(); ++i)
            cell.key[i] = char(std::tolower(static_cast<unsigned char>(cell.key[i])));
        ASSERT_EQ(cell.text.empty(), cell.key.empty()) << cell.text;
        cells.push_back(std::move(cell));
    }
    std::sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) { return a.text < b.text; });
    std::size_t distinct = 1;
    std::size_t shorter = 0;
    for (std::size_t i = 1; i < cells.size(); ++i) {
        const Cell &before = cells[i - 1];
        const Cell &after = cells[i];
        if (before.text == after.text) {
            ASSERT_EQ(before.key, after.key) << after.text;
        } else {
            ASSERT_LT(before.key, after.key) << before.text << " | " << after.text;
            ++distinct;
        }
        shorter += after.key.size() < after.text.size();
    }
    EXPECT_GT(distinct, cells.size() / 3); // many different cells, not all empty
    EXPECT_GT(shorter, cells.size() / 3); // and the keys mostly shorter
}

// The numbers and flags of the TCP and UDP Comments cells against printf, at
// the edges of every digit count and for every set of flags.
TEST(ParseRandomFrames, TcpAndUdpNumbersReadAsPrintfWritesThem)
{
    const std::uint32_t edges[] = { 0, 1, 9, 10, 99, 100, 999, 1000, 9999, 10000, 65535, 99999, 100000,
        999999, 1000000, 9999999, 10000000, 99999999, 100000000, 999999999, 1000000000, 4294967295u };
    const char *const flagNames[] = { "URG ", "ACK ", "PSH ", "RST ", "SYN ", "FIN " };
    const auto cellOf = [](const Bytes &bytes) {
        const decode::ByteReader frame(bytes.data(), bytes.size());
        std::string text;
        decode::appendCommentsCell(text, decode::frameLayoutOf(decode::LinkType::Ethernet, frame), frame);
        return text;
    };
    std::size_t checked = 0;
    for (std::size_t i = 0; i < std::size(edges); ++i) {
        const std::uint32_t wide = edges[i];
        const auto narrow = std::uint16_t(std::min<std::uint32_t>(wide, 0xFFFF));
        const auto other = std::uint16_t(edges[(i + 7) % std::size(edges)] % 0x10000);
        const auto hops = std::uint8_t(std::min<std::uint32_t>(wide, 0xFF));
        const auto flags = std::uint8_t(i * 11 % 64);
        std::string flagText;
        for (int bit = 0; bit < 6; ++bit) {
            if (flags & (0x20 >> bit))
                flagText += flagNames[bit];
        }
        FrameBuilder tcp;
        tcp.ethernet(kHostB, kHostA, 0x0800)
            .ipv4(6, ip4("10.0.0.1"), ip4("10.0.0.2"), narrow, hops)
            .tcp(other, narrow, wide, ~wide, flags, narrow, other);
        char expected[256];
        std::snprintf(expected, sizeof expected,
            "len: %u, ttl: %u, src: %u, dest: %u, seq: %u, ack: %u, flags: %s win: %u, chksum: 0x%04X", narrow,
            hops, other, narrow, wide, ~wide, flagText.c_str(), narrow, other);
        EXPECT_EQ(cellOf(tcp.take()), expected);
        FrameBuilder udp;
        udp.ethernet(kHostB, kHostA, 0x86DD)
            .ipv6(17, ip6("fe80::1"), ip6("fe80::2"), other, hops)
            .udp(narrow, other, narrow, other);
        std::snprintf(expected, sizeof expected, "len: %u, HopLimit: %u, src: %u, dest: %u, udp len: %u, chksum: 0x%04X",
            other, hops, narrow, other, narrow, other);
        EXPECT_EQ(cellOf(udp.take()), expected);
        checked += 2;
    }
    // Every set of flags, in the order the cell names them.
    for (unsigned flags = 0; flags < 64; ++flags) {
        std::string flagText;
        for (int bit = 0; bit < 6; ++bit) {
            if (flags & (0x20u >> bit))
                flagText += flagNames[bit];
        }
        FrameBuilder tcp;
        tcp.ethernet(kHostB, kHostA, 0x0800)
            .ipv4(6, ip4("10.0.0.1"), ip4("10.0.0.2"), 40, 64)
            .tcp(1, 2, 3, 4, std::uint8_t(flags | 0xC0), 5, 6);
        EXPECT_EQ(cellOf(tcp.take()),
            "len: 40, ttl: 64, src: 1, dest: 2, seq: 3, ack: 4, flags: " + flagText + " win: 5, chksum: 0x0006");
        ++checked;
    }
    EXPECT_EQ(checked, 2 * std::size(edges) + 64);
}

// A row is made again from its record's lengths and the frame bytes
// rowFrameBytes counts (the list's texts of a long sorted list wait on the
// disk in that form): whatever lies past them, zeros or other bytes, the
// six cells are the same.
TEST(ParseRandomFrames, RowCellsReadOnlyTheBytesRowFrameBytesCounts)
{
    std::mt19937 random(20270104);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto cellsOf = [](const Bytes &frame, std::uint32_t captured, decode::LinkType link) {
        decode::PacketRecord record;
        record.seconds = 1700000000;
        record.micros = 123456;
        record.capturedLength = captured;
        record.wireLength = captured + 4;
        record.bytes = frame.data();
        record.link = link;
        std::string cells;
        for (int column = 0; column < decode::EventColumnCount; ++column) {
            decode::appendEventCell(cells, decode::EventColumn(column), record, 41);
            cells += '|';
        }
        return cells;
    };
    for (int i = 0; i < 80000; ++i) {
        const bool ethernetOnly = i < 40000;
        LinkFrame linkFrame = ethernetOnly ? LinkFrame { randomFrame(random) } : randomLinkFrame(random);
        Bytes &frame = linkFrame.bytes;
        const decode::LinkType link = linkFrame.link;
        // IGMP reports of one and two group records, which read furthest.
        if (ethernetOnly && frame.size() > 30 && frame[12] == 0x08 && frame[13] == 0x00 && frame[23] == 2 && i % 2 == 0) {
            const std::size_t transport = 14 + (frame[14] & 0x0F) * 4u;
            if (frame.size() > transport + 7) {
                frame[transport + 6] = 0;
                frame[transport + 7] = std::uint8_t(1 + i % 4 / 2);
            }
        }
        const std::uint32_t captured = std::uint32_t(frame.size());
        const std::size_t kept = decode::rowFrameBytes(link, decode::ByteReader(frame.data(), frame.size()));
        ASSERT_LE(kept, frame.size());
        ASSERT_LE(kept, decode::kMostRowFrameBytes);
        const std::string cells = cellsOf(frame, captured, link);
        Bytes zeros = frame;
        Bytes others = frame;
        for (std::size_t at = kept; at < frame.size(); ++at) {
            zeros[at] = 0;
            others[at] = std::uint8_t(byte(random));
        }
        ASSERT_EQ(cellsOf(zeros, captured, link), cells) << "frame " << i << " of " << frame.size() << " bytes, " << kept << " kept";
        ASSERT_EQ(cellsOf(others, captured, link), cells) << "frame " << i << " of " << frame.size() << " bytes, " << kept << " kept";
    }
}
