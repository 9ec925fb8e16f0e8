// Protocol words and one-line summaries for the event list.
#include "decode/row_summary.h"

#include "decode/address_text.h"
#include "decode/name_tables.h"
#include "decode/text_append.h"

#include <optional>

namespace decode {

namespace {

constexpr std::size_t kNetworkHeader = kEthernetHeaderLength; // ARP, IPv4 and IPv6 start here
constexpr std::size_t kIpv6HeaderLength = 40;

constexpr unsigned kProtocolIcmp = 1;
constexpr unsigned kProtocolIgmp = 2;
constexpr unsigned kProtocolTcp = 6;
constexpr unsigned kProtocolUdp = 17;
constexpr unsigned kProtocolIcmpv6 = 58;
constexpr unsigned kHopByHop = 0;

// The network-layer fields that the IPv4 and IPv6 summaries share.
struct NetworkFields
{
    bool ipv6 = false;
    std::optional<std::uint16_t> length; // IPv4 total length / IPv6 payload length
    std::optional<std::uint8_t> hops; // ttl / HopLimit
    std::optional<std::uint8_t> protocol;
    std::size_t transport = 0; // frame offset of the transport header
};

NetworkFields ipv4Fields(const ByteReader &frame)
{
    NetworkFields f;
    f.length = frame.be16(kNetworkHeader + 2);
    f.hops = frame.u8(kNetworkHeader + 8);
    f.protocol = frame.u8(kNetworkHeader + 9);
    if (auto versionAndLength = frame.u8(kNetworkHeader))
        f.transport = kNetworkHeader + (*versionAndLength & 0x0F) * 4u;
    else
        f.protocol.reset();
    return f;
}

NetworkFields ipv6Fields(const ByteReader &frame)
{
    NetworkFields f;
    f.ipv6 = true;
    f.length = frame.be16(kNetworkHeader + 4);
    f.protocol = frame.u8(kNetworkHeader + 6);
    f.hops = frame.u8(kNetworkHeader + 7);
    f.transport = kNetworkHeader + kIpv6HeaderLength;
    return f;
}

void appendLengthAndHops(std::string &out, const NetworkFields &f)
{
    out += "len: ";
    appendUnsigned(out, *f.length);
    out += f.ipv6 ? ", HopLimit: " : ", ttl: ";
    appendUnsigned(out, *f.hops);
}

void appendChecksum(std::string &out, std::uint16_t checksum)
{
    out += ", chksum: 0x";
    appendHexUpper(out, checksum, 4);
}

void appendNumber(std::string &out, const char *label, std::uint64_t value)
{
    out += label;
    appendUnsigned(out, value);
}

// "len: %d, ttl: %d, src: %d, dest: %d", shared by the TCP and UDP summaries.
void appendLengthHopsAndPorts(std::string &out, const NetworkFields &f, std::uint16_t src, std::uint16_t dst)
{
    appendLengthAndHops(out, f);
    appendNumber(out, ", src: ", src);
    appendNumber(out, ", dest: ", dst);
}

void appendTcpFlags(std::string &out, std::uint8_t bits)
{
    static const struct
    {
        std::uint8_t bit;
        const char *word;
    } kFlags[] = { { 0x20, "URG " }, { 0x10, "ACK " }, { 0x08, "PSH " },
                   { 0x04, "RST " }, { 0x02, "SYN " }, { 0x01, "FIN " } };
    for (const auto &flag : kFlags) {
        if (bits & flag.bit)
            out += flag.word;
    }
}

bool appendTcp(std::string &out, const NetworkFields &f, const ByteReader &frame)
{
    const ByteReader l4 = frame.from(f.transport);
    auto src = l4.be16(0), dst = l4.be16(2), window = l4.be16(14), checksum = l4.be16(16);
    auto seq = l4.be32(4), ack = l4.be32(8);
    auto flags = l4.u8(13);
    if (!src || !dst || !seq || !ack || !flags || !window || !checksum)
        return false;
    appendLengthHopsAndPorts(out, f, *src, *dst);
    appendNumber(out, ", seq: ", *seq);
    appendNumber(out, ", ack: ", *ack);
    out += ", flags: ";
    appendTcpFlags(out, *flags & 0x3F);
    appendNumber(out, " win: ", *window);
    appendChecksum(out, *checksum);
    return true;
}

bool appendUdp(std::string &out, const NetworkFields &f, const ByteReader &frame)
{
    const ByteReader l4 = frame.from(f.transport);
    auto src = l4.be16(0), dst = l4.be16(2), length = l4.be16(4), checksum = l4.be16(6);
    if (!src || !dst || !length || !checksum)
        return false;
    appendLengthHopsAndPorts(out, f, *src, *dst);
    appendNumber(out, ", udp len: ", *length);
    appendChecksum(out, *checksum);
    return true;
}

bool appendIcmp4(std::string &out, const NetworkFields &f, const ByteReader &frame)
{
    const ByteReader l4 = frame.from(f.transport);
    auto type = l4.u8(0), code = l4.u8(1);
    auto checksum = l4.be16(2), id = l4.be16(4), seq = l4.be16(6);
    if (!type || !code || !checksum || !id || !seq)
        return false;
    appendLengthAndHops(out, f);
    appendChecksum(out, *checksum);
    appendNumber(out, ", id: ", *id);
    appendNumber(out, ", seq: ", *seq);
    out += ", code/type/desc: ";
    out += Icmp4MessageText(*type, *code);
    return true;
}

bool appendIcmp6(std::string &out, const NetworkFields &f, const ByteReader &frame)
{
    const ByteReader l4 = frame.from(f.transport);
    auto type = l4.u8(0), code = l4.u8(1);
    auto checksum = l4.be16(2);
    if (!type || !code || !checksum)
        return false;
    appendLengthAndHops(out, f);
    appendChecksum(out, *checksum);
    out += ", code/type/desc: ";
    out += Icmp6MessageText(*type, *code);
    return true;
}

bool appendHopByHop(std::string &out, const NetworkFields &f, const ByteReader &frame)
{
    const ByteReader l4 = frame.from(f.transport);
    auto next = l4.u8(0), length = l4.u8(1);
    if (!next || !length || !f.hops)
        return false;
    const char *name = IpProtocolName(*next);
    out += "HopLimit: ";
    appendUnsigned(out, *f.hops);
    out += ", next option: ";
    out += name ? name : "(null)";
    out += ", header length: ";
    appendUnsigned(out, *length);
    return true;
}

// The IGMP message is read with the layout of an IGMPv3 membership report,
// whatever its type; only record counts 1 and 2 give a summary.
bool appendIgmp(std::string &out, const NetworkFields &f, const ByteReader &frame)
{
    const ByteReader l4 = frame.from(f.transport);
    auto type = l4.u8(0);
    auto records = l4.be16(6);
    auto firstType = l4.u8(8);
    if (!type || !records || !firstType)
        return false;
    if (*records != 1 && *records != 2)
        return false;
    std::string groups;
    groups += IgmpGroupRecordTypeWord(*firstType);
    groups += " group: ";
    if (!appendIpv4Text(groups, l4, 12))
        return false;
    if (*records == 2) {
        auto secondType = l4.u8(16);
        if (!secondType)
            return false;
        groups.push_back('/');
        groups += IgmpGroupRecordTypeWord(*secondType);
        groups += " group: ";
        if (!appendIpv4Text(groups, l4, 20))
            return false;
    }
    appendLengthAndHops(out, f);
    out += ", msg type: ";
    out += IgmpMessageName(*type);
    out += ", ";
    out += groups;
    return true;
}

bool appendIpComments(std::string &out, const NetworkFields &f, const ByteReader &frame)
{
    if (!f.protocol || !f.length || !f.hops)
        return false;
    switch (*f.protocol) {
    case kProtocolTcp:
        return appendTcp(out, f, frame);
    case kProtocolUdp:
        return appendUdp(out, f, frame);
    case kProtocolIcmp:
        return !f.ipv6 && appendIcmp4(out, f, frame);
    case kProtocolIgmp:
        return !f.ipv6 && appendIgmp(out, f, frame);
    case kProtocolIcmpv6:
        return f.ipv6 && appendIcmp6(out, f, frame);
    case kHopByHop:
        return f.ipv6 && appendHopByHop(out, f, frame);
    default:
        return false;
    }
}

bool appendArpComments(std::string &out, const ByteReader &frame)
{
    const ByteReader arp = frame.from(kNetworkHeader);
    auto operation = arp.be16(6);
    if (!operation || !arp.has(8, 6) || !arp.has(18, 6))
        return false;
    out += *operation == 1 ? "Request" : "Reply";
    out += ": src mac: ";
    appendMacDashText(out, arp, 8);
    out += ", dest mac: ";
    appendMacDashText(out, arp, 18);
    return true;
}

bool appendLengthField(std::string &out, const char *prefix, const ByteReader &frame)
{
    auto length = frame.be16(12);
    if (!length)
        return false;
    out += prefix;
    appendSigned(out, std::int16_t(*length));
    return true;
}

} // namespace

ProtocolKey protocolKeyOf(FrameKind kind, const ByteReader &frame)
{
    ProtocolKey key { kind, ProtocolKey::kNoNumber };
    if (kind == FrameKind::Ipv4 || kind == FrameKind::Ipv6) {
        const NetworkFields f = kind == FrameKind::Ipv4 ? ipv4Fields(frame) : ipv6Fields(frame);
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
        if (key.number == ProtocolKey::kNoNumber)
            break;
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

void appendProtocolCell(std::string &out, FrameKind kind, const ByteReader &frame)
{
    appendProtocolWord(out, protocolKeyOf(kind, frame));
}

void appendCommentsCell(std::string &out, FrameKind kind, const ByteReader &frame)
{
    const std::size_t start = out.size();
    bool complete = false;
    switch (kind) {
    case FrameKind::Arp:
        complete = appendArpComments(out, frame);
        break;
    case FrameKind::Ipv4:
        complete = appendIpComments(out, ipv4Fields(frame), frame);
        break;
    case FrameKind::Ipv6:
        complete = appendIpComments(out, ipv6Fields(frame), frame);
        break;
    case FrameKind::Stp:
        complete = appendLengthField(out, "Spanning Tree Protocol (Bridges), data length = ", frame);
        break;
    case FrameKind::HpSwitch:
        complete = appendLengthField(out, "HP Switch Protocol, data length = ", frame);
        break;
    case FrameKind::Unknown:
        out += "Unknown packet type, length = ";
        appendUnsigned(out, frame.size());
        complete = true;
        break;
    }
    if (!complete)
        out.resize(start);
}

} // namespace decode
