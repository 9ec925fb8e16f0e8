/*
 * Prints the fixed 20 bytes of the TCP header in the order they lie in the frame, one line per
 * field. Each value is checked before its line is written, so a segment cut at 10 bytes shows the
 * ports and sequence number and then returns false. Options are not shown, even when the header
 * length says there are some.
 */
#include "decode/parse_tcp.h"

#include "decode/text_format.h"

namespace decode {

namespace {
struct TcpFlag
{
    std::uint8_t bit;
    const char *word;
};

// Printed in this order, each followed by a blank.
constexpr TcpFlag kTcpFlags[] = {
    { 0x20, "URG " },
    { 0x10, "ACK " },
    { 0x08, "PSH " },
    { 0x04, "RST " },
    { 0x02, "SYN " },
    { 0x01, "FIN " },
};

// The format must take exactly one unsigned value.
bool appendHex16Line(
    std::string &out, const char *format, const ByteReader &tcp, std::size_t offset)
{
    const auto value = tcp.be16(offset);
    if (!value)
        return false;
    appendFormat(out, format, unsigned(*value));
    return true;
}
} // namespace

bool appendTcpSection(std::string &out, const ByteReader &frame, std::size_t offset)
{
    const ByteReader tcp = frame.from(offset);
    out.append("\r\n   TCP HEADER\r\n");

    const auto sourcePort = tcp.be16(0);
    if (!sourcePort)
        return false;
    appendFormat(out, "   Src Port   : %d\r\n", int(*sourcePort));
    const auto destinationPort = tcp.be16(2);
    if (!destinationPort)
        return false;
    appendFormat(out, "   Dest Port  : %d\r\n", int(*destinationPort));
    const auto sequence = tcp.be32(4);
    if (!sequence)
        return false;
    // Printed unsigned because sequence numbers use all 32 bits; with %d, those from 0x80000000 up
    // would appear negative.
    appendFormat(out, "   Seq Num    : %u\r\n", unsigned(*sequence));
    const auto acknowledgment = tcp.be32(8);
    if (!acknowledgment)
        return false;
    appendFormat(out, "   ACK Num    : %u\r\n", unsigned(*acknowledgment));

    const auto dataOffset = tcp.u8(12);
    if (!dataOffset)
        return false;
    // The high four bits count 4-byte words: 0x50 prints as 5 (20 bytes).
    const int words = *dataOffset >> 4;
    appendFormat(out, "   Header Len : %d (%d bytes)\r\n", words, words * 4);

    const auto flags = tcp.u8(13);
    if (!flags)
        return false;
    out.append("   Flags      : ");
    // A flags byte of 0x12 prints "ACK SYN ". The bits 0x80 and 0x40 have no entry and are passed
    // over, and with no listed bit set the line holds just its label.
    for (const TcpFlag &flag : kTcpFlags) {
        if (*flags & flag.bit)
            out.append(flag.word);
    }
    out.append("\r\n");

    // The && chain stops at the first missing field, so the lines behind it are not printed even
    // by accident of order.
    return appendHex16Line(out, "   Window size: 0x%04X\r\n", tcp, 14)
        && appendHex16Line(out, "   TCP Chksum : 0x%04X\r\n", tcp, 16)
        && appendHex16Line(out, "   Urgent ptr : 0x%04X\r\n", tcp, 18);
}

} // namespace decode
