// Runs the viewer's texts on hand-built frames held in exactly-sized buffers,
// so that a read past the captured bytes is caught by the address sanitizer.
#pragma once

#include "decode/packet_parse.h"
#include "support/pcap_builder.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace packettext {

// 11/14/23 22:13:20 UTC
constexpr std::int64_t kSeconds = 1700000000;
constexpr std::uint32_t kMicros = 4512;

inline void useUtc()
{
    static const bool done = [] {
        setenv("TZ", "UTC", 1);
        tzset();
        return true;
    }();
    (void)done;
}

inline decode::PacketTexts textsOf(const testsupport::Bytes &frame, std::size_t capturedLength)
{
    useUtc();
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[capturedLength]);
    for (std::size_t i = 0; i < capturedLength; ++i)
        exact[i] = frame[i];
    decode::PacketRecord packet;
    packet.seconds = kSeconds;
    packet.micros = kMicros;
    packet.capturedLength = std::uint32_t(capturedLength);
    packet.wireLength = std::uint32_t(frame.size());
    packet.bytes = capturedLength ? exact.get() : nullptr;
    return decode::ParsePacketTexts(packet);
}

inline std::string parseOf(const testsupport::Bytes &frame)
{
    return textsOf(frame, frame.size()).parse;
}

// The parse of the first capturedLength bytes of frame, as a short snapshot gives it.
inline std::string parseOfFirst(const testsupport::Bytes &frame, std::size_t capturedLength)
{
    return textsOf(frame, capturedLength).parse;
}

inline const testsupport::Bytes kHostA = testsupport::mac("00:11:22:33:44:55");
inline const testsupport::Bytes kHostB = testsupport::mac("66:77:88:99:aa:bb");
inline const testsupport::Bytes kSpanningTree = testsupport::mac("01:80:c2:00:00:00");
inline const testsupport::Bytes kHpSwitch = testsupport::mac("09:00:09:00:00:67");

inline std::string ipHeading()
{
    return "Parse of IP Packet received: 11/14/23 22:13:20.004512\r\n\r\n";
}
inline std::string ipv6Heading()
{
    return "Parse of IPv6 Packet received: 11/14/23 22:13:20.004512\r\n\r\n";
}

// What follows the network header's last line (its "Dest Addr:" line).
inline std::string afterNetworkLines(const std::string &parse)
{
    const std::size_t line = parse.find("    Dest Addr: ");
    if (line == std::string::npos)
        return "(no Dest Addr line)";
    return parse.substr(parse.find("\r\n", line) + 2);
}

// Ethernet and a 20-byte IPv4 header from 10.0.0.1 to 192.168.100.200.
inline testsupport::FrameBuilder ipv4Frame(std::uint8_t protocol)
{
    testsupport::FrameBuilder frame;
    frame.ethernet(kHostB, kHostA, 0x0800)
        .ipv4(protocol, testsupport::ip4("10.0.0.1"), testsupport::ip4("192.168.100.200"));
    return frame;
}

// Ethernet and an IPv6 header from fe80::1 to 2001:db8::42.
inline testsupport::FrameBuilder ipv6Frame(std::uint8_t nextHeader)
{
    testsupport::FrameBuilder frame;
    frame.ethernet(kHostB, kHostA, 0x86DD)
        .ipv6(nextHeader, testsupport::ip6("fe80::1"), testsupport::ip6("2001:db8::42"));
    return frame;
}

} // namespace packettext
