#include "decode/packet_parse.h"

#include "decode/hex_dump.h"
#include "decode/parse_arp.h"
#include "decode/parse_ipv4.h"
#include "decode/parse_ipv6.h"
#include "decode/parse_loopback.h"
#include "decode/parse_raw_ip.h"
#include "decode/parse_sll.h"
#include "decode/parse_stp.h"
#include "decode/parse_vlan.h"
#include "decode/time_text.h"
#include "decode/viewer_frame_kind.h"

namespace decode {

namespace {
// "Parse of <kind> Packet received: <time>.<micros>\r\n\r\n"
void appendHeading(std::string &out, const char *kindWord, const PacketRecord &packet)
{
    out.append("Parse of ").append(kindWord).append(" Packet received: ");
    appendPacketTimeWithMicros(out, packet.seconds, packet.micros);
    out.append("\r\n\r\n");
}

// The line of a link header other than Ethernet's (whose fields the hex dump
// already names), if it was captured whole; then a line per VLAN tag.
void appendLinkLines(std::string &out, const FrameLayout &layout, const ByteReader &frame)
{
    switch (layout.link) {
    case LinkType::LinuxSll:
        appendSllLine(out, frame);
        break;
    case LinkType::LinuxSll2:
        appendSll2Line(out, frame);
        break;
    case LinkType::BsdNull:
    case LinkType::BsdLoop:
        appendLoopbackLine(out, frame, layout.link == LinkType::BsdLoop);
        break;
    case LinkType::RawIp:
    case LinkType::RawIpv4:
    case LinkType::RawIpv6:
        appendRawIpLine(out, layout.link);
        break;
    case LinkType::Ethernet:
    case LinkType::Other:
        break;
    }
    appendVlanLines(out, layout, frame);
}
} // namespace

std::string PacketParseText(const PacketRecord &packet)
{
    const ByteReader frame = packet.reader();
    const FrameLayout layout = frameLayoutOf(packet.link, frame);
    std::string text;
    appendLinkLines(text, layout, frame);
    if (!text.empty())
        text += "\r\n";
    // Past a tag cut short the length field is missing: the heading stands alone.
    const std::size_t lengthAt = layout.network - 2u;
    switch (classifyForViewer(layout, frame)) {
    case FrameKind::Stp:
        appendHeading(text, "STP", packet);
        if (!layout.tagCut)
            appendSpanningTreeLines(text, frame, lengthAt);
        break;
    case FrameKind::HpSwitch:
        appendHeading(text, "HP Switch Protocol", packet);
        if (!layout.tagCut)
            appendHpSwitchLines(text, frame, lengthAt);
        break;
    case FrameKind::Arp:
        appendHeading(text, "ARP", packet);
        appendArpLines(text, frame, layout.network);
        break;
    case FrameKind::Ipv4:
        appendHeading(text, "IP", packet);
        appendIpv4Lines(text, frame, layout.network);
        break;
    case FrameKind::Ipv6:
        appendHeading(text, "IPv6", packet);
        appendIpv6Lines(text, frame, layout.network);
        break;
    case FrameKind::Unknown:
        text += "Unable to decode this packet type.";
        break;
    }
    return text;
}

PacketTexts ParsePacketTexts(const PacketRecord &packet)
{
    return { HexDumpText(packet.reader(), packet.link), PacketParseText(packet) };
}

} // namespace decode
