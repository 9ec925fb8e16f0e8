/*
 * Dispatches on the protocol number to one section writer and returns its result, so false means
 * the transport header was cut short.
 */
#include "decode/parse_transport.h"

#include "decode/network_fields.h"
#include "decode/parse_hopbyhop.h"
#include "decode/parse_icmp.h"
#include "decode/parse_icmpv6.h"
#include "decode/parse_igmp.h"
#include "decode/parse_tcp.h"
#include "decode/parse_udp.h"

namespace decode {

bool appendTransportSection(std::string &out, const ByteReader &frame, std::size_t offset,
    std::uint8_t protocol, NetworkLayer layer)
{
    switch (protocol) {
    case kProtocolIcmp:
        return appendIcmpSection(out, frame, offset);
    case kProtocolIgmp:
        return appendIgmpSection(out, frame, offset);
    case kProtocolTcp:
        return appendTcpSection(out, frame, offset);
    case kProtocolUdp:
        return appendUdpSection(out, frame, offset);
    case kHopByHop:
        // The layer matters for numbers 0 and 58 only: behind IPv4 they break out of the switch
        // and share the fallback line with unlisted protocols.
        if (layer == NetworkLayer::Ipv6)
            return appendHopByHopSection(out, frame, offset);
        break;
    case kProtocolIcmpv6:
        if (layer == NetworkLayer::Ipv6)
            return appendIcmpv6Section(out, frame, offset);
        break;
    default:
        break;
    }
    out.append("   No decoder installed for protocol\r\n");
    // An undecoded protocol counts as a complete section, not as missing bytes.
    return true;
}

} // namespace decode
