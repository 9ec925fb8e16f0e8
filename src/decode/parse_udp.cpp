/*
 * Prints the eight-byte UDP header as two lines of two fields each, below a heading.
 */
#include "decode/parse_udp.h"

#include "decode/text_format.h"

namespace decode {

bool appendUdpSection(std::string &out, const ByteReader &frame, std::size_t offset)
{
    const ByteReader udp = frame.from(offset);
    out.append("\r\n   UDP HEADER\r\n");

    // Ports and length are "%-05d" in the line's design; '-' overrides '0'.
    const auto sourcePort = udp.be16(0);
    const auto destinationPort = udp.be16(2);
    // Both ports share a line, so a header cut after the source port shows neither.
    if (!sourcePort || !destinationPort)
        return false;
    appendFormat(out, "   Source Port: %-5d       | Dest Port: %-5d\r\n", int(*sourcePort),
        int(*destinationPort));

    // The length is printed as the header gives it and is not compared with the bytes captured.
    const auto length = udp.be16(4);
    const auto checksum = udp.be16(6);
    if (!length || !checksum)
        return false;
    appendFormat(out, "       UDP Len: %-5d bytes |    ChkSum: 0x%04X\r\n", int(*length),
        unsigned(*checksum));
    return true;
}

} // namespace decode
