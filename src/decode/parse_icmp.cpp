/*
 * Turns the first eight bytes of the ICMP header into a heading and four lines, reading each value
 * before its line is written.
 */
#include "decode/parse_icmp.h"

#include "decode/name_tables.h"
#include "decode/text_format.h"

namespace decode {

bool appendIcmpSection(std::string &out, const ByteReader &frame, std::size_t offset)
{
    const ByteReader icmp = frame.from(offset);
    out.append("\r\n   ICMP HEADER\r\n");

    const auto type = icmp.u8(0);
    const auto code = icmp.u8(1);
    if (!type || !code)
        return false;
    appendFormat(out, "   type:code:comment: %s\r\n", Icmp4MessageText(*type, *code).c_str());

    const auto checksum = icmp.be16(2);
    if (!checksum)
        return false;
    appendFormat(out, "   ICMP Chksum: 0x%04X\r\n", unsigned(*checksum));
    // For types other than echo these four bytes mean something else: a "fragmentation needed"
    // message with a next-hop MTU of 1500 shows ICMP Seq: 1500.
    const auto identifier = icmp.be16(4);
    if (!identifier)
        return false;
    appendFormat(out, "   ICMP ID: %d\r\n", int(*identifier));
    const auto sequence = icmp.be16(6);
    if (!sequence)
        return false;
    appendFormat(out, "   ICMP Seq: %d\r\n", int(*sequence));
    return true;
}

} // namespace decode
