// Hand-built conversations: TCP and UDP packets between two ends, and the
// table of a capture of them.
#pragma once

#include "eventlist/eventlist_test_support.h"

#include "conversations/conversation_table.h"
#include "conversations/conversation_text.h"

#include <string>
#include <vector>

namespace testsupport {

constexpr std::uint8_t kFin = 0x01, kSyn = 0x02, kRst = 0x04, kPsh = 0x08, kAck = 0x10;

inline Bytes tcpFrame(const std::string &from, std::uint16_t fromPort, const std::string &to,
    std::uint16_t toPort, std::uint8_t flags, const std::string &payload = {},
    std::uint32_t seq = 1000)
{
    return FrameBuilder()
        .ethernet(mac("00:00:00:00:00:02"), mac("00:00:00:00:00:01"), 0x0800)
        .ipv4(6, ip4(from), ip4(to), std::uint16_t(40 + payload.size()))
        .tcp(fromPort, toPort, seq, 1, flags)
        .text(payload)
        .take();
}

inline Bytes udpFrame(const std::string &from, std::uint16_t fromPort, const std::string &to,
    std::uint16_t toPort, const Bytes &payload = Bytes(8, 0x41))
{
    return FrameBuilder()
        .ethernet(mac("00:00:00:00:00:02"), mac("00:00:00:00:00:01"), 0x0800)
        .ipv4(17, ip4(from), ip4(to), std::uint16_t(28 + payload.size()))
        .udp(fromPort, toPort, std::uint16_t(8 + payload.size()))
        .raw(payload)
        .take();
}

// Packets a millisecond apart, from a fixed second.
inline std::vector<TestPacket> spaced(const std::vector<Bytes> &frames)
{
    std::vector<TestPacket> packets;
    for (std::size_t i = 0; i < frames.size(); ++i)
        packets.push_back({ frames[i], 1700000000u, std::uint32_t(i * 1000) });
    return packets;
}

inline conversations::ConversationTable tableOf(const EventRows &rows, bool detect = false)
{
    conversations::ConversationOptions options;
    options.detectApplications = detect;
    auto table = conversations::conversationsOfRows(rows, nullptr, options);
    EXPECT_TRUE(table.has_value());
    return table ? *table : conversations::ConversationTable {};
}

inline std::string cell(const conversations::Conversation &c, int column)
{
    std::string out;
    conversations::appendConversationCell(out, c, column);
    return out;
}

inline std::string cell(const conversations::Endpoint &e, int column)
{
    std::string out;
    conversations::appendEndpointCell(out, e, column);
    return out;
}

} // namespace testsupport
