#include "decode/parse_loopback.h"

#include "decode/text_append.h"

#include <optional>

namespace decode {

namespace {
std::optional<std::uint32_t> family(const ByteReader &frame, bool networkOrder)
{
    std::optional<std::uint32_t> value = frame.be32(0);
    // Families are small numbers: one read the other way round has its high half set.
    if (value && !networkOrder && (*value & 0xFFFF0000u) != 0)
        value = __builtin_bswap32(*value);
    return value;
}

FrameKind kindOfFamily(std::uint32_t family)
{
    switch (family) {
    case 2:
        return FrameKind::Ipv4;
    case 10:
    case 24:
    case 28:
    case 30:
        return FrameKind::Ipv6;
    default:
        return FrameKind::Unknown;
    }
}
} // namespace

FrameKind loopbackKind(const ByteReader &frame, bool networkOrder)
{
    const auto value = family(frame, networkOrder);
    return value ? kindOfFamily(*value) : FrameKind::Unknown;
}

bool appendLoopbackLine(std::string &out, const ByteReader &frame, bool networkOrder)
{
    const auto value = family(frame, networkOrder);
    if (!value)
        return false;
    out += "BSD loopback: family ";
    appendUnsigned(out, *value);
    switch (kindOfFamily(*value)) {
    case FrameKind::Ipv4:
        out += " (IPv4)";
        break;
    case FrameKind::Ipv6:
        out += " (IPv6)";
        break;
    default:
        break;
    }
    out += "\r\n";
    return true;
}

} // namespace decode
