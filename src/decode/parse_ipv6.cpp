/*
 * Prints the IPv6 fixed header, then passes the frame to the transport section with the next
 * header number and an offset 40 bytes further on. The payload length at bytes 4 and 5 is neither
 * shown nor used as a limit.
 */
#include "decode/parse_ipv6.h"

#include "decode/address_text.h"
#include "decode/network_fields.h"
#include "decode/parse_transport.h"
#include "decode/text_format.h"
#include "decode/viewer_protocol_name.h"

namespace decode {

namespace {

// The format must hold exactly one %s, which receives the finished address; nothing is written
// when the address is cut short.
bool appendAddressLine(
    std::string &out, const char *format, const ByteReader &ip6, std::size_t offset)
{
    std::string address;
    if (!appendIpv6Text(address, ip6, offset))
        return false;
    appendFormat(out, format, address.c_str());
    return true;
}
} // namespace

bool appendIpv6Lines(std::string &out, const ByteReader &frame, std::size_t offset)
{
    const ByteReader ip6 = frame.from(offset);
    out.append("IPv6 HEADER\r\n");

    const auto first = ip6.be32(0);
    if (!first)
        return false;
    appendFormat(out, "   IP Version: %-7d   |  IP Header Len: %2d bytes\r\n", int(*first >> 28),
        int(kIpv6HeaderLength));

    // A first word of 0x6B812345 splits into version 6, traffic class 0xB8 and flow label 0x12345;
    // the class then prints as 2E/0, from 0xB8 >> 2 and its low two bits.
    const unsigned trafficClass = (*first >> 20) & 0xFF;
    const unsigned flowLabel = *first & 0xFFFFF;
    appendFormat(out, "     DSCP/ECN: %X/%X (hex) |     Flow Label: %x (hex)\r\n",
        trafficClass >> 2, trafficClass & 0x03, flowLabel);

    const auto nextHeader = ip6.u8(6);
    const auto hopLimit = ip6.u8(7);
    if (!nextHeader || !hopLimit)
        return false;
    appendFormat(out, "    Hop Limit: %-8d  |       Protocol: %-10s \r\n", int(*hopLimit),
        ViewerProtocolName(*nextHeader).c_str());

    if (!appendAddressLine(out, "     Src Addr: %s\r\n", ip6, 8))
        return false;
    if (!appendAddressLine(out, "    Dest Addr: %s\r\n", ip6, 24))
        return false;

    return appendTransportSection(
        out, frame, offset + kIpv6HeaderLength, *nextHeader, NetworkLayer::Ipv6);
}

} // namespace decode
