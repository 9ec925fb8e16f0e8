/*
 * Classifies the frame once, starts the text with a heading holding the capture time, and passes
 * the same string on to the line writer for that kind, which appends to it. The IPv4 and IPv6
 * writers go on to the transport section themselves, so one call here yields the whole parse.
 * Their bool results are not used: when a header is cut short, the lines before the gap are
 * already in the string and nothing is added after it.
 */
#include "decode/packet_parse.h"

#include "decode/hex_dump.h"
#include "decode/parse_arp.h"
#include "decode/parse_ipv4.h"
#include "decode/parse_ipv6.h"
#include "decode/parse_stp.h"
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
} // namespace

std::string PacketParseText(const PacketRecord &packet)
{
    const ByteReader frame = packet.reader();
    std::string text;
    switch (classifyForViewer(frame)) {
    case FrameKind::Stp:
        appendHeading(text, "STP", packet);
        appendSpanningTreeLines(text, frame);
        break;
    case FrameKind::HpSwitch:
        appendHeading(text, "HP Switch Protocol", packet);
        appendHpSwitchLines(text, frame);
        break;
    case FrameKind::Arp:
        appendHeading(text, "ARP", packet);
        appendArpLines(text, frame, kEthernetHeaderLength);
        break;
    case FrameKind::Ipv4:
        appendHeading(text, "IP", packet);
        appendIpv4Lines(text, frame, kEthernetHeaderLength);
        break;
    case FrameKind::Ipv6:
        appendHeading(text, "IPv6", packet);
        appendIpv6Lines(text, frame, kEthernetHeaderLength);
        break;
    case FrameKind::Unknown:
        // This text stands alone, with no heading, capture time or line end, unlike the other
        // kinds.
        text = "Unable to decode this packet type.";
        break;
    }
    return text;
}

PacketTexts ParsePacketTexts(const PacketRecord &packet)
{
    return { HexDumpText(packet.reader()), PacketParseText(packet) };
}

} // namespace decode
