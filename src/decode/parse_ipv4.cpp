/*
 * Prints the IPv4 header line by line, then passes the whole frame on to the transport section
 * with the offset where the header says it ends. A line that shows several fields first checks
 * that all of them were captured. When a value is missing, the function returns false before the
 * transport section is reached.
 */
#include "decode/parse_ipv4.h"

#include "decode/address_text.h"
#include "decode/parse_transport.h"
#include "decode/text_format.h"
#include "decode/viewer_protocol_name.h"

namespace decode {

bool appendIpv4Lines(std::string &out, const ByteReader &frame, std::size_t offset)
{
    const ByteReader ip = frame.from(offset);
    out.append("IP HEADER\r\n");

    const auto versionAndLength = ip.u8(0);
    const auto typeOfService = ip.u8(1);
    if (!versionAndLength || !typeOfService)
        return false;
    // The low four bits count 4-byte words: a first byte of 0x45 gives version 4 and 5 x 4 = 20
    // bytes.
    const unsigned headerLength = (*versionAndLength & 0x0F) * 4u;
    appendFormat(out, "   IP Version: %-10d  |  IP Header Len: %2d bytes   |   TOS: %X%X (hex)\r\n",
        *versionAndLength >> 4, int(headerLength), unsigned(*typeOfService >> 4),
        unsigned(*typeOfService & 0x0F));

    const auto totalLength = ip.be16(2);
    const auto identification = ip.be16(4);
    // One 16-bit value feeds two lines: 0x2005 gives flags 1 here and fragment offset 0x0005 in
    // the next line. The offset is shown as stored, in units of 8 bytes.
    const auto flagsAndFragment = ip.be16(6);
    if (!totalLength || !identification || !flagsAndFragment)
        return false;
    // The total length is "%-05d" in the line's design; '-' overrides '0'.
    appendFormat(out,
        " IP Total Len: %-5d bytes | Identification: 0x%04X     | Flags: %X  (hex)\r\n",
        int(*totalLength), unsigned(*identification), unsigned(*flagsAndFragment >> 13));

    const auto ttl = ip.u8(8);
    const auto protocol = ip.u8(9);
    if (!ttl || !protocol)
        return false;
    appendFormat(out, "  Frag Offset: 0x%04X      |            TTL: %-10d | Protocol: %-10s \r\n",
        unsigned(*flagsAndFragment & 0x1FFF), int(*ttl), ViewerProtocolName(*protocol).c_str());

    const auto checksum = ip.be16(10);
    if (!checksum)
        return false;
    appendFormat(out, " Hdr Checksum: 0x%04X\r\n", unsigned(*checksum));

    std::string address;
    if (!appendIpv4Text(address, ip, 12))
        return false;
    appendFormat(out, "     Src Addr: %-15s\r\n", address.c_str());
    // The string is reused, so it must be emptied or the destination would follow the source
    // address.
    address.clear();
    if (!appendIpv4Text(address, ip, 16))
        return false;
    appendFormat(out, "    Dest Addr: %-15s\r\n", address.c_str());

    // The offset counts from the start of the frame, not of the IP header, since the callee makes
    // its own reader from frame.
    return appendTransportSection(out, frame, offset + headerLength, *protocol, NetworkLayer::Ipv4);
}

} // namespace decode
