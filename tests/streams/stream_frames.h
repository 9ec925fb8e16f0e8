// Hand-built TCP and UDP frames between two ends, for the stream tests.
#pragma once

#include "support/pcap_builder.h"

#include <string>

namespace streamtest {

using testsupport::Bytes;
using testsupport::FrameBuilder;

struct Ends
{
    Bytes clientIp = testsupport::ip4("10.0.0.1");
    Bytes serverIp = testsupport::ip4("10.0.0.2");
    std::uint16_t clientPort = 40000;
    std::uint16_t serverPort = 80;
};

// A TCP frame; padTo pads the frame with zeros past the IP datagram, as
// Ethernet does with short frames.
inline Bytes tcpFrame(const Ends &ends, bool fromClient, std::uint32_t seq, std::uint32_t ack,
    std::uint8_t flags, const std::string &payload = {}, std::size_t padTo = 0)
{
    FrameBuilder frame;
    frame
        .ethernet(
            testsupport::mac("00:00:00:00:00:01"), testsupport::mac("00:00:00:00:00:02"), 0x0800)
        .ipv4(6, fromClient ? ends.clientIp : ends.serverIp,
            fromClient ? ends.serverIp : ends.clientIp, std::uint16_t(40 + payload.size()))
        .tcp(fromClient ? ends.clientPort : ends.serverPort,
            fromClient ? ends.serverPort : ends.clientPort, seq, ack, flags)
        .text(payload);
    if (frame.bytes.size() < padTo)
        frame.zeros(padTo - frame.bytes.size());
    return frame.take();
}

inline Bytes tcp6Frame(
    bool fromClient, std::uint32_t seq, std::uint8_t flags, const std::string &payload)
{
    const Bytes client = testsupport::ip6("2001:db8::1"), server = testsupport::ip6("2001:db8::2");
    FrameBuilder frame;
    frame
        .ethernet(
            testsupport::mac("00:00:00:00:00:01"), testsupport::mac("00:00:00:00:00:02"), 0x86DD)
        .ipv6(6, fromClient ? client : server, fromClient ? server : client,
            std::uint16_t(20 + payload.size()))
        .tcp(fromClient ? 5000 : 443, fromClient ? 443 : 5000, seq, 0, flags)
        .text(payload);
    return frame.take();
}

inline Bytes udpFrame(const Ends &ends, bool fromClient, const std::string &payload)
{
    FrameBuilder frame;
    frame
        .ethernet(
            testsupport::mac("00:00:00:00:00:01"), testsupport::mac("00:00:00:00:00:02"), 0x0800)
        .ipv4(17, fromClient ? ends.clientIp : ends.serverIp,
            fromClient ? ends.serverIp : ends.clientIp, std::uint16_t(28 + payload.size()))
        .udp(fromClient ? ends.clientPort : ends.serverPort,
            fromClient ? ends.serverPort : ends.clientPort, std::uint16_t(8 + payload.size()))
        .text(payload);
    return frame.take();
}

constexpr std::uint8_t kFin = 0x01, kSyn = 0x02, kRst = 0x04, kPsh = 0x08, kAck = 0x10;

} // namespace streamtest
