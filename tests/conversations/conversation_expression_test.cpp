// The expression "Show Only This Conversation" enters keeps exactly the
// packets its conversation counts, as libpcap runs it on the file.
#include "conversations_test_support.h"

#include "capture/filter_program.h"
#include "conversations/conversation_expression.h"
#include "decode/frame_kind.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace conversations;

namespace {

Bytes udp6Frame(
    const std::string &from, std::uint16_t fromPort, const std::string &to, std::uint16_t toPort)
{
    return FrameBuilder()
        .ethernet(mac("00:00:00:00:00:02"), mac("00:00:00:00:00:01"), 0x86DD)
        .ipv6(17, ip6(from), ip6(to), 16)
        .udp(fromPort, toPort, 16)
        .zeros(8)
        .take();
}

Bytes taggedTcp(std::uint16_t fromPort)
{
    return FrameBuilder()
        .ethernet(mac("00:00:00:00:00:02"), mac("00:00:00:00:00:01"), 0x8100)
        .vlanTag(2423, 0x0800)
        .ipv4(6, ip4("10.7.0.1"), ip4("10.7.0.2"), 40)
        .tcp(fromPort, 443, 1, 1, kSyn)
        .take();
}

Bytes greFrame(const std::string &from, const std::string &to)
{
    return FrameBuilder()
        .ethernet(mac("00:00:00:00:00:02"), mac("00:00:00:00:00:01"), 0x0800)
        .ipv4(47, ip4(from), ip4(to), 28)
        .zeros(8)
        .take();
}

Bytes arpFrame(const std::string &sender)
{
    return FrameBuilder()
        .ethernet(mac("ff:ff:ff:ff:ff:ff"), mac("00:00:00:00:00:0" + sender), 0x0806)
        .arp(1, mac("00:00:00:00:00:0" + sender), ip4("10.0.0." + sender), mac("00:00:00:00:00:00"),
            ip4("10.0.0.9"))
        .take();
}

} // namespace

TEST(ConversationExpression, KeepsExactlyTheConversationsPackets)
{
    const CaptureRows capture(spaced({ tcpFrame("10.0.0.1", 40000, "10.0.0.2", 80, kSyn),
        tcpFrame("10.0.0.2", 80, "10.0.0.1", 40000, kSyn | kAck),
        tcpFrame("10.0.0.1", 40001, "10.0.0.2", 80, kSyn),
        udp6Frame("fd00::1", 5353, "fd00::2", 53), udp6Frame("fd00::2", 53, "fd00::1", 5353),
        greFrame("10.0.0.5", "10.0.0.6"), greFrame("10.0.0.6", "10.0.0.5"), arpFrame("3"),
        arpFrame("4"), taggedTcp(50000), taggedTcp(50000),
        udpFrame("10.0.0.1", 7, "10.0.0.2", 7) }));
    const ConversationTable table = tableOf(capture.rows(capture.fileOrder()));
    ASSERT_EQ(table.conversations.size(), 8u);
    std::vector<std::string> expressions;
    for (const Conversation &c : table.conversations) {
        decode::PacketRecord first;
        ASSERT_TRUE(capture.rows(capture.fileOrder()).packetRecord(c.firstPacket, first));
        const decode::FrameLayout layout = decode::frameLayoutOf(first);
        const std::string expression
            = conversationExpression(c, { layout.ethernet(), layout.tags > 0 });
        expressions.push_back(expression);
        SCOPED_TRACE(expression);
        std::string error;
        const auto program = capture::FilterProgram::compileFor(expression, *capture.file, &error);
        ASSERT_TRUE(program) << error;
        const capture::FilterProgram::Matcher matcher(*program);
        std::uint64_t kept = 0;
        for (std::uint32_t packet = 0; packet < capture.packetCount(); ++packet) {
            decode::PacketRecord record;
            ASSERT_TRUE(capture.rows(capture.fileOrder()).packetRecord(packet, record));
            kept += matcher.matches(record) ? 1 : 0;
        }
        EXPECT_EQ(kept, c.totalPackets());
    }
    EXPECT_EQ(expressions[0], "tcp and host 10.0.0.1 and port 40000 and host 10.0.0.2 and port 80");
    EXPECT_EQ(expressions[2], "udp and host fd00::1 and port 5353 and host fd00::2 and port 53");
    EXPECT_EQ(expressions[3], "ip proto 47 and host 10.0.0.5 and host 10.0.0.6");
    EXPECT_EQ(
        expressions[4], "arp and ether host 00:00:00:00:00:03 and ether host ff:ff:ff:ff:ff:ff");
    EXPECT_EQ(expressions[6],
        "vlan and tcp and host 10.7.0.1 and port 50000 and host 10.7.0.2 and port 443");
}
