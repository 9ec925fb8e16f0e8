#include "decode/parse_vlan.h"

#include "decode/text_append.h"

namespace decode {

namespace {
std::uint16_t controlOf(const FrameLayout &layout, const ByteReader &frame, std::size_t tag)
{
    return frame.be16(layout.linkLength + tag * kVlanTagLength).value_or(0);
}
} // namespace

void appendVlanLines(std::string &out, const FrameLayout &layout, const ByteReader &frame)
{
    for (std::size_t tag = 0; tag < layout.tags; ++tag) {
        const std::uint16_t control = controlOf(layout, frame, tag);
        out += "VLAN: ";
        appendUnsigned(out, control & 0x0FFF);
        out += ", priority: ";
        appendUnsigned(out, control >> 13);
        out += "\r\n";
    }
}

void appendVlanPrefix(std::string &out, const FrameLayout &layout, const ByteReader &frame)
{
    if (layout.tags == 0)
        return;
    out += "VLAN ";
    for (std::size_t tag = 0; tag < layout.tags; ++tag) {
        if (tag > 0)
            out.push_back('/');
        appendUnsigned(out, controlOf(layout, frame, tag) & 0x0FFF);
    }
    out += ": ";
}

} // namespace decode
