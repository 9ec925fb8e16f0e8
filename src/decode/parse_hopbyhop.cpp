/*
 * Shows the name of the next header and the raw length byte, and does not go on to the header that
 * follows.
 */
#include "decode/parse_hopbyhop.h"

#include "decode/text_format.h"
#include "decode/viewer_protocol_name.h"

namespace decode {

bool appendHopByHopSection(std::string &out, const ByteReader &frame, std::size_t offset)
{
    const ByteReader options = frame.from(offset);
    out.append("\r\nHop By Hop Options\r\n");

    const auto nextHeader = options.u8(0);
    const auto extensionLength = options.u8(1);
    if (!nextHeader || !extensionLength)
        return false;
    // The length byte counts 8-byte units beyond the first eight bytes, so 0 here means an 8-byte
    // header.
    appendFormat(out, "next option: %s, header length: %d", ViewerProtocolName(*nextHeader).c_str(),
        int(*extensionLength));
    return true;
}

} // namespace decode
