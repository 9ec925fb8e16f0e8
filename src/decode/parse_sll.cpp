#include "decode/parse_sll.h"

#include "decode/text_append.h"

namespace decode {

namespace {
constexpr std::size_t kAddressRoom = 8;
constexpr std::size_t kMacLength = 6;

const char *packetTypeWord(unsigned type)
{
    switch (type) {
    case 0:
        return "to us";
    case 1:
        return "broadcast";
    case 2:
        return "multicast";
    case 3:
        return "to another host";
    case 4:
        return "sent by us";
    default:
        return "other";
    }
}

// "packet type 0 (to us)"
void appendPacketType(std::string &out, unsigned type)
{
    out += "packet type ";
    appendUnsigned(out, type);
    out.append(" (").append(packetTypeWord(type)).append(")");
}

// "address 00:11:22:33:44:55", as many bytes as the length says (8 at most).
void appendLinkAddress(std::string &out, const ByteReader &frame, std::size_t at, unsigned length)
{
    out += "address ";
    if (length == 0) {
        out += "(none)";
        return;
    }
    for (std::size_t i = 0; i < length && i < kAddressRoom; ++i) {
        if (i > 0)
            out.push_back(':');
        appendHexUpper(out, frame.u8(at + i).value_or(0), 2);
    }
}

void appendProtocol(std::string &out, std::uint16_t protocol)
{
    out += "protocol 0x";
    appendHexUpper(out, protocol, 4);
}
} // namespace

CookedHeader sllHeader(const ByteReader &frame)
{
    CookedHeader header;
    if (!frame.has(0, kSllHeaderLength))
        return header;
    header.protocol = frame.be16(14);
    if (frame.be16(4) == kMacLength)
        header.macAt = 6;
    return header;
}

CookedHeader sll2Header(const ByteReader &frame)
{
    CookedHeader header;
    if (!frame.has(0, kSll2HeaderLength))
        return header;
    header.protocol = frame.be16(0);
    if (frame.u8(11) == kMacLength)
        header.macAt = 12;
    return header;
}

bool appendSllLine(std::string &out, const ByteReader &frame)
{
    if (!frame.has(0, kSllHeaderLength))
        return false;
    out += "Linux cooked capture: ";
    appendPacketType(out, *frame.be16(0));
    out += ", ARPHRD ";
    appendUnsigned(out, *frame.be16(2));
    out += ", ";
    appendLinkAddress(out, frame, 6, *frame.be16(4));
    out += ", ";
    appendProtocol(out, *frame.be16(14));
    out += "\r\n";
    return true;
}

bool appendSll2Line(std::string &out, const ByteReader &frame)
{
    if (!frame.has(0, kSll2HeaderLength))
        return false;
    out += "Linux cooked capture v2: ";
    appendPacketType(out, *frame.u8(10));
    out += ", ARPHRD ";
    appendUnsigned(out, *frame.be16(8));
    out += ", interface ";
    appendUnsigned(out, *frame.be32(4));
    out += ", ";
    appendLinkAddress(out, frame, 12, *frame.u8(11));
    out += ", ";
    appendProtocol(out, *frame.be16(0));
    out += "\r\n";
    return true;
}

} // namespace decode
