// Protocol words for the event list.
#include "decode/row_summary.h"

#include "decode/name_tables.h"
#include "decode/network_fields.h"

namespace decode {

ProtocolKey protocolKeyOf(const FrameLayout &layout, const ByteReader &frame)
{
    const FrameKind kind = layout.kind;
    ProtocolKey key { kind, ProtocolKey::kNoNumber };
    if (kind == FrameKind::Ipv4 || kind == FrameKind::Ipv6) {
        const NetworkFields f = kind == FrameKind::Ipv4 ? ipv4Fields(frame, layout.network)
                                                        : ipv6Fields(frame, layout.network);
        if (f.protocol)
            key.number = *f.protocol;
    }
    return key;
}

void appendProtocolWord(std::string &out, ProtocolKey key)
{
    switch (key.kind) {
    case FrameKind::Arp:
        out += "ARP";
        break;
    case FrameKind::Ipv4:
    case FrameKind::Ipv6:
        // Without a protocol number nothing is appended, which leaves the word empty.
        if (key.number == ProtocolKey::kNoNumber)
            break;
        // Number 0 means hop-by-hop only behind IPv6; behind IPv4 it goes through the name table
        // like the rest, and a number without a name adds nothing.
        if (key.kind == FrameKind::Ipv6 && unsigned(key.number) == kHopByHop) {
            out += "HopByHop";
        } else if (const char *name = IpProtocolName(std::uint8_t(key.number))) {
            out += name;
        }
        break;
    case FrameKind::Stp:
        out += "STP";
        break;
    case FrameKind::HpSwitch:
        out += "HP LLC";
        break;
    case FrameKind::Unknown:
        out += "unknown";
        break;
    }
}

void appendProtocolCell(std::string &out, const FrameLayout &layout, const ByteReader &frame)
{
    appendProtocolWord(out, protocolKeyOf(layout, frame));
}

} // namespace decode
