#include "decode/parse_transport.h"

#include "decode/parse_hopbyhop.h"
#include "decode/parse_icmp.h"
#include "decode/parse_icmpv6.h"
#include "decode/parse_igmp.h"
#include "decode/parse_tcp.h"
#include "decode/parse_udp.h"

namespace decode {

namespace {
constexpr std::uint8_t kHopByHop = 0;
constexpr std::uint8_t kIcmp = 1;
constexpr std::uint8_t kIgmp = 2;
constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kUdp = 17;
constexpr std::uint8_t kIcmpv6 = 58;
} // namespace

bool appendTransportSection(std::string &out, const ByteReader &frame, std::size_t offset,
    std::uint8_t protocol, NetworkLayer layer)
{
    switch (protocol) {
    case kIcmp:
        return appendIcmpSection(out, frame, offset);
    case kIgmp:
        return appendIgmpSection(out, frame, offset);
    case kTcp:
        return appendTcpSection(out, frame, offset);
    case kUdp:
        return appendUdpSection(out, frame, offset);
    case kHopByHop:
        if (layer == NetworkLayer::Ipv6)
            return appendHopByHopSection(out, frame, offset);
        break;
    case kIcmpv6:
        if (layer == NetworkLayer::Ipv6)
            return appendIcmpv6Section(out, frame, offset);
        break;
    default:
        break;
    }
    out.append("   No decoder installed for protocol\r\n");
    return true;
}

} // namespace decode
