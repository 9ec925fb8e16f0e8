#include "decode/parse_raw_ip.h"

namespace decode {

FrameKind rawIpKind(const ByteReader &frame)
{
    switch (frame.u8(0).value_or(0) >> 4) {
    case 4:
        return FrameKind::Ipv4;
    case 6:
        return FrameKind::Ipv6;
    default:
        return FrameKind::Unknown;
    }
}

void appendRawIpLine(std::string &out, LinkType link)
{
    switch (link) {
    case LinkType::RawIpv4:
        out += "Raw IPv4: no link header\r\n";
        break;
    case LinkType::RawIpv6:
        out += "Raw IPv6: no link header\r\n";
        break;
    default:
        out += "Raw IP: no link header\r\n";
        break;
    }
}

} // namespace decode
