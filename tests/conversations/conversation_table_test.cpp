// The conversation table from hand-built frames: where TCP connections
// begin and end, which end is A, what counts where (ICMP errors, IPv4
// fragments, bytes on the wire), the rows a list shows, and the endpoints.
#include "conversations/conversations_test_support.h"

#include "../../bench/flow_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace testsupport;
using namespace conversations;

namespace {

const std::string kClient = "10.0.0.1", kServer = "10.0.0.2";

std::vector<Bytes> handshake()
{
    return { tcpFrame(kClient, 40000, kServer, 80, kSyn),
        tcpFrame(kServer, 80, kClient, 40000, kSyn | kAck),
        tcpFrame(kClient, 40000, kServer, 80, kAck),
        tcpFrame(kClient, 40000, kServer, 80, kAck | kPsh, "hello") };
}

std::vector<Bytes> joined(std::vector<std::vector<Bytes>> parts)
{
    std::vector<Bytes> all;
    for (auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct ConnectionCase
{
    const char *name;
    std::vector<Bytes> frames;
    std::vector<std::string> states; // one per TCP row, in first-seen order
    std::vector<std::uint64_t> packets;
};

TEST(ConversationTable, TcpConnectionsSplitAtASynAfterCloseOnly)
{
    const Bytes finFromClient = tcpFrame(kClient, 40000, kServer, 80, kFin | kAck);
    const Bytes finFromServer = tcpFrame(kServer, 80, kClient, 40000, kFin | kAck);
    const Bytes lastAck = tcpFrame(kClient, 40000, kServer, 80, kAck);
    const Bytes reset = tcpFrame(kServer, 80, kClient, 40000, kRst | kAck);
    const Bytes syn = tcpFrame(kClient, 40000, kServer, 80, kSyn);
    // The port used again: a new connection's own first sequence number.
    const Bytes reuse = tcpFrame(kClient, 40000, kServer, 80, kSyn, {}, 9000);
    const std::vector<ConnectionCase> cases = {
        { "closed both ways, then reused",
            joined({ handshake(), { finFromClient, finFromServer, lastAck }, { reuse } }),
            { "closed", "SYN" }, { 7, 1 } },
        { "reset, then reused",
            joined({ handshake(), { reset }, { reuse },
                { tcpFrame(kServer, 80, kClient, 40000, kSyn | kAck, {}, 1),
                    tcpFrame(kClient, 40000, kServer, 80, kAck, {}, 9001) } }),
            { "reset", "established" }, { 5, 3 } },
        { "one FIN only: a SYN sent again stays in the connection",
            joined({ handshake(), { finFromClient }, { syn } }), { "established" }, { 6 } },
        { "one FIN, then a SYN of its own: the capture missed the close",
            joined({ handshake(), { finFromClient }, { reuse } }), { "established", "SYN" },
            { 5, 1 } },
        { "a reset, then the same SYN sent again", { syn, reset, syn }, { "reset" }, { 3 } },
        { "a retransmitted SYN", { syn, syn, tcpFrame(kServer, 80, kClient, 40000, kSyn | kAck) },
            { "established" }, { 3 } },
        { "a SYN alone", { syn }, { "SYN" }, { 1 } },
        { "caught mid-connection",
            { tcpFrame(kServer, 80, kClient, 40000, kAck | kPsh, "data"), lastAck },
            { "no handshake seen" }, { 2 } },
        { "caught mid-connection, then closed",
            { tcpFrame(kServer, 80, kClient, 40000, kAck), finFromClient, finFromServer },
            { "closed" }, { 3 } },
    };
    for (const ConnectionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureRows capture(spaced(c.frames));
        const ConversationTable table = tableOf(capture.rows(capture.fileOrder()));
        ASSERT_EQ(table.conversations.size(), c.states.size());
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            EXPECT_EQ(cell(table.conversations[i], ColumnProtocol), "TCP");
            EXPECT_EQ(cell(table.conversations[i], ColumnState), c.states[i]);
            EXPECT_EQ(table.conversations[i].totalPackets(), c.packets[i]);
        }
    }
}

TEST(ConversationTable, EndAIsTheSenderOfTheFirstPacket)
{
    // The server speaks first (a capture begun mid-connection): it is A.
    const CaptureRows capture(
        spaced({ tcpFrame(kServer, 80, kClient, 40000, kAck | kPsh, "0123456789"),
            tcpFrame(kClient, 40000, kServer, 80, kAck),
            tcpFrame(kServer, 80, kClient, 40000, kAck | kPsh, "x") }));
    const ConversationTable table = tableOf(capture.rows(capture.fileOrder()));
    ASSERT_EQ(table.conversations.size(), 1u);
    const Conversation &c = table.conversations[0];
    EXPECT_EQ(cell(c, ColumnAddressA), kServer);
    EXPECT_EQ(cell(c, ColumnPortA), "80");
    EXPECT_EQ(cell(c, ColumnAddressB), kClient);
    EXPECT_EQ(cell(c, ColumnPortB), "40000");
    EXPECT_EQ(cell(c, ColumnPacketsAToB), "2");
    EXPECT_EQ(cell(c, ColumnBytesAToB), std::to_string((54 + 10) + (54 + 1)));
    EXPECT_EQ(cell(c, ColumnPacketsBToA), "1");
    EXPECT_EQ(cell(c, ColumnStart), "11/14/23 22:13:20.000000");
    EXPECT_EQ(cell(c, ColumnDuration), "0.002000");
}

TEST(ConversationTable, BytesAreTheLengthsOnTheWire)
{
    std::vector<TestPacket> packets
        = spaced({ udpFrame(kClient, 5000, kServer, 53), udpFrame(kServer, 53, kClient, 5000) });
    packets[0].wireLength = 1514; // cut by a snapshot length
    const CaptureRows capture(packets);
    const ConversationTable table = tableOf(capture.rows(capture.fileOrder()));
    ASSERT_EQ(table.conversations.size(), 1u);
    EXPECT_EQ(table.conversations[0].bytes[0], 1514u);
    EXPECT_EQ(table.conversations[0].bytes[1], packets[1].bytes.size());
    // 1514 + 50 bytes in 1 ms: A to B at 12,112,000 bits a second.
    EXPECT_EQ(cell(table.conversations[0], ColumnBitsAToB), "12112000");
}

TEST(ConversationTable, AnIcmpErrorCountsInItsOwnConversation)
{
    const Bytes datagram = udpFrame(kClient, 5000, kServer, 53);
    // Port unreachable, quoting the datagram's IP and UDP headers.
    Bytes quoted(datagram.begin() + 14, datagram.begin() + 14 + 28);
    const Bytes error
        = FrameBuilder()
              .ethernet(mac("00:00:00:00:00:01"), mac("00:00:00:00:00:02"), 0x0800)
              .ipv4(1, ip4(kServer), ip4(kClient), std::uint16_t(20 + 8 + quoted.size()))
              .u8(3)
              .u8(3)
              .be16(0)
              .be32(0)
              .raw(quoted)
              .take();
    const CaptureRows capture(spaced({ datagram, error }));
    const ConversationTable table = tableOf(capture.rows(capture.fileOrder()));
    ASSERT_EQ(table.conversations.size(), 2u);
    EXPECT_EQ(cell(table.conversations[0], ColumnProtocol), "UDP");
    EXPECT_EQ(table.conversations[0].totalPackets(), 1u);
    EXPECT_EQ(cell(table.conversations[1], ColumnProtocol), "ICMP");
    EXPECT_EQ(cell(table.conversations[1], ColumnAddressA), kServer);
    EXPECT_EQ(cell(table.conversations[1], ColumnPortA), "");
    EXPECT_EQ(table.conversations[1].totalPackets(), 1u);
    // Protocols sort by their text.
    EXPECT_EQ(sortedConversations(table.conversations, ColumnProtocol, true),
        (std::vector<std::uint32_t> { 1, 0 }));
    EXPECT_EQ(sortedConversations(table.conversations, ColumnProtocol, false),
        (std::vector<std::uint32_t> { 0, 1 }));
}

// An IPv4 fragment of a UDP datagram: the first (offset 0, more to come) carries the ports.
Bytes fragment(std::uint16_t identification, std::uint16_t offsetUnits, bool more,
    const std::string &from = kClient)
{
    FrameBuilder f;
    f.ethernet(mac("00:00:00:00:00:02"), mac("00:00:00:00:00:01"), 0x0800);
    f.u8(0x45)
        .u8(0)
        .be16(20 + 16)
        .be16(identification)
        .be16(std::uint16_t((more ? 0x2000 : 0) | offsetUnits));
    f.u8(64).u8(17).be16(0).raw(ip4(from)).raw(ip4(kServer));
    if (offsetUnits == 0)
        f.be16(5000).be16(53).be16(8 + 200).be16(0).zeros(8);
    else
        f.zeros(16);
    return f.take();
}

TEST(ConversationTable, LaterFragmentsCountWithTheirDatagramsFirstFragment)
{
    const Bytes filler = FrameBuilder()
                             .ethernet(mac("ff:ff:ff:ff:ff:ff"), mac("00:00:00:00:00:09"), 0x0806)
                             .arp(1, mac("00:00:00:00:00:09"), ip4("10.9.9.9"),
                                 mac("00:00:00:00:00:00"), ip4("10.9.9.1"))
                             .take();
    std::vector<Bytes> frames = { fragment(7, 0, true), fragment(7, 2, true),
        fragment(9, 2, false), // its first fragment never came
        fragment(8, 2, false), fragment(8, 0, true) }; // its first fragment came after it
    // A run of other frames long enough that the last fragment is read by another core's share.
    frames.insert(frames.end(), 40000, filler);
    frames.push_back(fragment(7, 4, false));
    const CaptureRows capture(spaced(frames));
    const ConversationTable table = tableOf(capture.rows(capture.fileOrder()));
    ASSERT_EQ(table.conversations.size(), 3u);
    const Conversation &udp = table.conversations[0];
    EXPECT_EQ(cell(udp, ColumnProtocol), "UDP");
    EXPECT_EQ(cell(udp, ColumnPortB), "53");
    // Datagram 7's three fragments and datagram 8's first one.
    EXPECT_EQ(udp.totalPackets(), 4u);
    const Conversation &orphans = table.conversations[1];
    EXPECT_EQ(cell(orphans, ColumnProtocol), "UDP");
    EXPECT_EQ(cell(orphans, ColumnPortA), "");
    EXPECT_EQ(orphans.totalPackets(), 2u);
    EXPECT_EQ(orphans.firstPacket, 2u);
    EXPECT_EQ(cell(table.conversations[2], ColumnProtocol), "ARP");
    EXPECT_EQ(table.conversations[2].totalPackets(), 40000u);
}

TEST(ConversationTable, CountsThePacketsTheListShowsWhateverTheirOrder)
{
    std::vector<Bytes> frames;
    for (int i = 0; i < 30; ++i) {
        const std::string host = "10.0.1." + std::to_string(i % 3);
        frames.push_back(
            i % 2 ? udpFrame(host, 7000, kServer, 53) : udpFrame(kServer, 53, host, 7000));
    }
    const CaptureRows capture(spaced(frames));
    const ConversationTable all = tableOf(capture.rows(capture.fileOrder()));
    std::vector<std::uint32_t> reversed = capture.fileOrder();
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(conversationsText(tableOf(capture.rows(reversed)).conversations),
        conversationsText(all.conversations));
    EXPECT_EQ(
        endpointsText(tableOf(capture.rows(reversed)).endpoints), endpointsText(all.endpoints));
    // A filter that kept packets 3 and 4 only: 10.0.1.0 (A) and 10.0.1.1 (B), each with the server.
    const ConversationTable some = tableOf(capture.rows({ 4, 3 }));
    ASSERT_EQ(some.conversations.size(), 2u);
    EXPECT_EQ(some.conversations[0].firstPacket, 3u);
    EXPECT_EQ(cell(some.conversations[0], ColumnAddressA), "10.0.1.0");
    EXPECT_EQ(cell(some.conversations[1], ColumnAddressA), kServer);
    EXPECT_EQ(cell(some.conversations[1], ColumnAddressB), "10.0.1.1");
}

TEST(ConversationTable, EndpointsSumTheirConversations)
{
    const CaptureRows capture(spaced({ udpFrame(kClient, 5000, kServer, 53),
        udpFrame(kServer, 53, kClient, 5000), udpFrame(kClient, 5001, "10.0.0.3", 53),
        FrameBuilder()
            .ethernet(mac("ff:ff:ff:ff:ff:ff"), mac("00:00:00:00:00:09"), 0x0806)
            .arp(1, mac("00:00:00:00:00:09"), ip4("10.9.9.9"), mac("00:00:00:00:00:00"),
                ip4("10.9.9.1"))
            .take() }));
    const ConversationTable table = tableOf(capture.rows(capture.fileOrder()));
    ASSERT_EQ(table.endpoints.size(), 5u);
    const std::vector<std::string> addresses
        = { kClient, kServer, "10.0.0.3", "00-00-00-00-00-09", "FF-FF-FF-FF-FF-FF" };
    for (std::size_t i = 0; i < addresses.size(); ++i)
        EXPECT_EQ(cell(table.endpoints[i], ColumnAddress), addresses[i]);
    const Endpoint &client = table.endpoints[0];
    EXPECT_EQ(client.packets, 3u);
    EXPECT_EQ(client.packetsSent, 2u);
    EXPECT_EQ(client.packetsReceived, 1u);
    EXPECT_EQ(client.bytesSent, 2u * 50u);
    EXPECT_EQ(client.conversations, 2u);
    EXPECT_EQ(cell(client, ColumnFirst), "11/14/23 22:13:20.000000");
    EXPECT_EQ(cell(client, ColumnLast), "11/14/23 22:13:20.002000");
    EXPECT_EQ(table.endpoints[4].packetsReceived, 1u);
    EXPECT_EQ(table.endpoints[4].packetsSent, 0u);
}

TEST(ConversationTable, CopyTextAndSortByValue)
{
    // 10.0.0.9 before 10.0.0.10 as addresses (not as text); 9 packets before 10 as numbers.
    std::vector<Bytes> frames;
    for (int i = 0; i < 10; ++i)
        frames.push_back(udpFrame("10.0.0.10", 1, kServer, 2));
    for (int i = 0; i < 9; ++i)
        frames.push_back(udpFrame("10.0.0.9", 1, kServer, 2));
    frames.push_back(udpFrame("10.0.0.20", 1, kServer, 2));
    frames.push_back(udpFrame("10.0.0.21", 1, kServer, 2));
    const CaptureRows capture(spaced(frames));
    const ConversationTable table = tableOf(capture.rows(capture.fileOrder()));
    ASSERT_EQ(table.conversations.size(), 4u);
    EXPECT_EQ(sortedConversations(table.conversations, ColumnAddressA, true),
        (std::vector<std::uint32_t> { 1, 0, 2, 3 }));
    EXPECT_EQ(sortedConversations(table.conversations, ColumnPackets, true),
        (std::vector<std::uint32_t> { 2, 3, 1, 0 }));
    // Ties stay in first-seen order in either direction.
    EXPECT_EQ(sortedConversations(table.conversations, ColumnPackets, false),
        (std::vector<std::uint32_t> { 0, 1, 2, 3 }));
    EXPECT_EQ(sortedConversations(table.conversations, ColumnStart, false),
        (std::vector<std::uint32_t> { 3, 2, 1, 0 }));
    const std::string text = conversationsText(table.conversations);
    EXPECT_EQ(text.substr(0, text.find("\r\n") + 2),
        "Protocol\tAddress A\tPort A\tAddress B\tPort B\tPackets\tBytes\tPackets A to B\tBytes A "
        "to B\tPackets B to "
        "A\tBytes B to A\tStart\tDuration (s)\tBits/s A to B\tBits/s B to "
        "A\tState\tApplication\t\r\n");
    EXPECT_NE(text.find("\r\nUDP\t10.0.0.10\t1\t10.0.0.2\t2\t10\t500\t10\t500\t0\t0\t11/14/23 "
                        "22:13:20.000000\t0.009000\t"
                        "444444\t0\t\t\t\r\n"),
        std::string::npos);
    const std::vector<std::uint32_t> order
        = sortedConversations(table.conversations, ColumnAddressA, true);
    const std::string sorted = conversationsText(table.conversations, &order);
    EXPECT_LT(sorted.find("10.0.0.9\t"), sorted.find("10.0.0.10\t"));
    EXPECT_EQ(endpointsText(table.endpoints).substr(0, 10), "Address\tPa");
}

} // namespace

namespace {

TEST(ConversationTable, APacketTestNarrowsTheTableAndACancelEndsTheCount)
{
    std::vector<Bytes> frames;
    for (int i = 0; i < 20; ++i)
        frames.push_back(udpFrame("10.0.2." + std::to_string(i % 4), 9000, kServer, 53));
    const CaptureRows capture(spaced(frames));
    const EventRows rows = capture.rows(capture.fileOrder());
    // Each worker makes its own test; only packets it passes count.
    std::atomic<int> made { 0 };
    ConversationOptions options;
    options.detectApplications = false;
    options.packetTest = [&made] {
        ++made;
        return [](const decode::PacketRecord &packet) {
            return packet.bytes[14 + 15] != 3;
        }; // not from 10.0.2.3
    };
    const auto narrowed = conversationsOfRows(rows, nullptr, options);
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(narrowed->conversations.size(), 3u);
    EXPECT_GE(made.load(), 1);

    capture::JobProgress progress;
    progress.cancel();
    EXPECT_FALSE(conversationsOfRows(rows, &progress));
}

TEST(ConversationTable, ApplicationsAsTheTrafficNamesThem)
{
    // A DNS question and its answer, an HTTP request with a Host, and a TLS client hello naming its
    // server.
    const std::vector<std::uint8_t> question = flowmix::dnsMessage("www.example.org", 77, false);
    const std::vector<std::uint8_t> answer = flowmix::dnsMessage("www.example.org", 77, true);
    const std::vector<std::uint8_t> helloBytes = flowmix::tlsClientHello("www.example.com");
    const std::string hello(helloBytes.begin(), helloBytes.end());
    std::vector<Bytes> frames
        = { udpFrame(kClient, 40053, kServer, 53, Bytes(question.begin(), question.end())),
              udpFrame(kServer, 53, kClient, 40053, Bytes(answer.begin(), answer.end())) };
    const auto connection = [&](std::uint16_t port, const std::string &request) {
        frames.push_back(tcpFrame(kClient, port, kServer, port == 41000 ? 80 : 443, kSyn, {}, 100));
        frames.push_back(
            tcpFrame(kServer, port == 41000 ? 80 : 443, kClient, port, kSyn | kAck, {}, 900));
        frames.push_back(tcpFrame(kClient, port, kServer, port == 41000 ? 80 : 443, kAck, {}, 101));
        frames.push_back(
            tcpFrame(kClient, port, kServer, port == 41000 ? 80 : 443, kAck | kPsh, request, 101));
    };
    connection(41000, "GET / HTTP/1.1\r\nHost: site.example.net\r\n\r\n");
    connection(41001, hello);
    const CaptureRows capture(spaced(frames));
    const ConversationTable table = tableOf(capture.rows(capture.fileOrder()), true);
    ASSERT_EQ(table.conversations.size(), 3u);
    EXPECT_EQ(cell(table.conversations[0], ColumnApplication), "DNS (www.example.org)");
    EXPECT_EQ(cell(table.conversations[1], ColumnApplication), "HTTP (site.example.net)");
    EXPECT_EQ(cell(table.conversations[2], ColumnApplication), "TLS (www.example.com)");
}

// A connection's application comes from its first packets wherever the
// shares of the file the workers count end: a handshake that ends one share
// with its client hello in the next, or far past it, and a SYN sent again
// (which opens a part of its own), whatever order the list shows them in.
TEST(ConversationTable, ADetectionSpanningTheSharesOfTheFileDecidesAsOne)
{
    const std::vector<std::uint8_t> helloBytes = flowmix::tlsClientHello("www.example.com");
    const std::string hello(helloBytes.begin(), helloBytes.end());
    const Bytes filler = udpFrame("10.9.9.9", 7000, "10.9.9.8", 7001);
    struct Case
    {
        const char *name;
        std::size_t handshakeAt; // frames before the SYN
        std::size_t helloAfter; // frames between the handshake and the hello
        bool resentSyn;
    };
    const Case cases[] = {
        { "hello in the next share", kConversationRunPackets - 3, 0, false },
        { "hello past the next share's look-ahead", kConversationRunPackets - 3,
            kDetectionLookAhead + 10, false },
        { "a SYN sent again", 10, 0, true },
    };
    for (const Case &c : cases) {
        std::vector<Bytes> frames(c.handshakeAt, filler);
        frames.push_back(tcpFrame(kClient, 41001, kServer, 443, kSyn, {}, 100));
        if (c.resentSyn)
            frames.push_back(tcpFrame(kClient, 41001, kServer, 443, kSyn, {}, 100));
        frames.push_back(tcpFrame(kServer, 443, kClient, 41001, kSyn | kAck, {}, 900));
        frames.push_back(tcpFrame(kClient, 41001, kServer, 443, kAck, {}, 101));
        frames.insert(frames.end(), c.helloAfter, filler);
        frames.push_back(tcpFrame(kClient, 41001, kServer, 443, kAck | kPsh, hello, 101));
        const CaptureRows capture(spaced(frames));
        std::vector<std::uint32_t> reversed = capture.fileOrder();
        std::reverse(reversed.begin(), reversed.end());
        for (const auto &order : { capture.fileOrder(), reversed }) {
            const ConversationTable table = tableOf(capture.rows(order), true);
            ASSERT_EQ(table.conversations.size(), c.handshakeAt ? 2u : 1u) << c.name;
            const Conversation &tls = table.conversations[1];
            EXPECT_EQ(cell(tls, ColumnPackets), c.resentSyn ? "5" : "4") << c.name;
            EXPECT_EQ(cell(tls, ColumnApplication), "TLS (www.example.com)") << c.name;
        }
    }
}

} // namespace

// Tagged frames and those of other link types count as the list decodes
// them: the same TCP conversation inside VLAN tags, a cooked capture's ARP
// between its sender and no known target, raw IP with no link addresses.
TEST(ConversationTable, TaggedAndOtherLinkTypesCountAsTheListDecodesThem)
{
    const Bytes ip = FrameBuilder()
                         .ipv4(6, ip4(kClient), ip4(kServer), 40)
                         .tcp(40000, 80, 1000, 1, kSyn)
                         .take();
    const Bytes tagged = FrameBuilder()
                             .ethernet(mac("00:00:00:00:00:02"), mac("00:00:00:00:00:01"), 0x88A8)
                             .vlanTag(10, 0x8100)
                             .vlanTag(2423, 0x0800)
                             .raw(ip)
                             .take();
    const CaptureRows ethernet(spaced({ tagged, tcpFrame(kClient, 40000, kServer, 80, kAck) }));
    const ConversationTable viaTags = tableOf(ethernet.rows(ethernet.fileOrder()));
    ASSERT_EQ(viaTags.conversations.size(), 1u);
    EXPECT_EQ(cell(viaTags.conversations[0], ColumnProtocol), "TCP");
    EXPECT_EQ(cell(viaTags.conversations[0], ColumnPackets), "2");
    EXPECT_EQ(cell(viaTags.conversations[0], ColumnAddressA), kClient);

    const Bytes cookedArp = FrameBuilder()
                                .linuxSll(4, mac("00:11:22:33:44:55"), 0x0806)
                                .arp(1, mac("00:11:22:33:44:55"), ip4("10.0.0.1"),
                                    mac("00:00:00:00:00:00"), ip4("10.0.0.9"))
                                .take();
    const Bytes cookedIp
        = FrameBuilder().linuxSll(0, mac("00:11:22:33:44:55"), 0x0800).raw(ip).take();
    const CaptureRows cooked(spaced({ cookedArp, cookedIp }), 113);
    const ConversationTable viaCooked = tableOf(cooked.rows(cooked.fileOrder()));
    ASSERT_EQ(viaCooked.conversations.size(), 2u);
    EXPECT_EQ(cell(viaCooked.conversations[0], ColumnProtocol), "ARP");
    EXPECT_EQ(cell(viaCooked.conversations[0], ColumnAddressA), "00-11-22-33-44-55");
    EXPECT_EQ(cell(viaCooked.conversations[1], ColumnProtocol), "TCP");
    EXPECT_EQ(cell(viaCooked.conversations[1], ColumnPortB), "80");

    const CaptureRows raw(spaced({ ip }), 101);
    const ConversationTable viaRaw = tableOf(raw.rows(raw.fileOrder()));
    ASSERT_EQ(viaRaw.conversations.size(), 1u);
    EXPECT_EQ(cell(viaRaw.conversations[0], ColumnAddressB), kServer);
}
