/*
 * Shows the message text and checksum from the first four bytes of an ICMPv6 header and leaves the
 * body unread.
 */
#include "decode/parse_icmpv6.h"

#include "decode/name_tables.h"
#include "decode/text_format.h"

namespace decode {

bool appendIcmpv6Section(std::string &out, const ByteReader &frame, std::size_t offset)
{
    const ByteReader icmp6 = frame.from(offset);
    out.append("\r\nICMPv6 HEADER\r\n");

    const auto type = icmp6.u8(0);
    const auto code = icmp6.u8(1);
    // The text is looked up by type and code together, so a lone type byte leaves just the
    // heading.
    if (!type || !code)
        return false;
    appendFormat(out, "   type:code:comment: %s\r\n", Icmp6MessageText(*type, *code).c_str());

    const auto checksum = icmp6.be16(2);
    if (!checksum)
        return false;
    appendFormat(out, "   ICMP Checksum: 0x%04X\r\n", unsigned(*checksum));
    return true;
}

} // namespace decode
