#include "decode/hex_dump.h"

#include "decode/frame_kind.h"
#include "decode/parse_loopback.h"
#include "decode/parse_sll.h"
#include "decode/text_append.h"

namespace decode {

namespace {
constexpr std::size_t kBytesPerLine = 16;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The heading lines: "Ethernet Header:" before the first bytes, then a blank
// line and "Packet:" before the rest.
constexpr std::size_t kLinesBeforeEthernet = 1;
constexpr std::size_t kLinesBetweenParts = 2;
constexpr std::size_t kMinimumOffsetDigits = 4;

std::size_t offsetDigits(std::size_t offset)
{
    std::size_t digits = 1;
    while (offset >>= 4)
        ++digits;
    return digits < kMinimumOffsetDigits ? kMinimumOffsetDigits : digits;
}

// isprint in the "C" locale.
bool isPrintable(std::uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

// The dump line of frame bytes [offset, offset + count), count <= 16, headed by label.
void appendDumpLine(std::string &out, const ByteReader &frame, std::size_t offset, std::size_t count,
    std::size_t label)
{
    // "%04X": offsets past FFFF take a fifth digit.
    appendHexUpper(out, label, kMinimumOffsetDigits);
    out.push_back(' ');
    for (std::size_t i = 0; i < kBytesPerLine; ++i) {
        if (i < count) {
            const std::uint8_t byte = frame.u8(offset + i).value_or(0);
            out.push_back(kHexDigits[byte >> 4]);
            out.push_back(kHexDigits[byte & 0xF]);
            out.push_back(' ');
        } else {
            out.append(3, ' ');
        }
    }
    for (std::size_t i = 0; i < kBytesPerLine; ++i) {
        if (i < count) {
            const std::uint8_t byte = frame.u8(offset + i).value_or(0);
            out.push_back(isPrintable(byte) ? char(byte) : '.');
        } else {
            out.push_back(' ');
        }
    }
    out.append("\r\n");
}

// Dump lines of frame bytes [begin, end), offsets labelled from begin.
void appendDumpLines(std::string &out, const ByteReader &frame, std::size_t begin, std::size_t end)
{
    for (std::size_t offset = begin; offset < end; offset += kBytesPerLine) {
        const std::size_t count = end - offset < kBytesPerLine ? end - offset : kBytesPerLine;
        appendDumpLine(out, frame, offset, count, offset);
    }
}
} // namespace

namespace {
struct LinkHeaderPart
{
    const char *title; // null: no link header part
    std::size_t length;
};

LinkHeaderPart linkHeaderPart(LinkType link)
{
    switch (link) {
    case LinkType::Ethernet:
        return { "Ethernet Header:", kEthernetHeaderLength };
    case LinkType::LinuxSll:
        return { "Linux Cooked Header:", kSllHeaderLength };
    case LinkType::LinuxSll2:
        return { "Linux Cooked Header v2:", kSll2HeaderLength };
    case LinkType::BsdNull:
    case LinkType::BsdLoop:
        return { "Loopback Header:", kLoopbackHeaderLength };
    case LinkType::RawIp:
    case LinkType::RawIpv4:
    case LinkType::RawIpv6:
    case LinkType::Other:
        break;
    }
    return { nullptr, 0 };
}
} // namespace

void appendHexDump(std::string &out, const ByteReader &frame, LinkType link)
{
    const LinkHeaderPart header = linkHeaderPart(link);
    const std::size_t size = frame.size();
    const std::size_t headerEnd = size < header.length ? size : header.length;
    out.reserve(out.size() + 32 + (size / kBytesPerLine + 2) * 71);
    if (header.title) {
        out.append(header.title).append("\r\n");
        appendDumpLines(out, frame, 0, headerEnd);
        out.append("\r\n");
    }
    out.append("Packet:\r\n");
    appendDumpLines(out, frame, headerEnd, size);
}

void appendHexDumpLine(std::string &out, const ByteReader &bytes, std::size_t label)
{
    appendDumpLine(out, bytes, 0, bytes.size() < kBytesPerLine ? bytes.size() : kBytesPerLine, label);
}

std::string HexDumpText(const ByteReader &frame, LinkType link)
{
    std::string text;
    appendHexDump(text, frame, link);
    return text;
}

HexDumpPlace hexDumpPlaceOf(std::size_t frameSize, std::size_t byte)
{
    const std::size_t ethernetEnd
        = frameSize < kEthernetHeaderLength ? frameSize : kEthernetHeaderLength;
    const std::size_t ethernetLines = (ethernetEnd + kBytesPerLine - 1) / kBytesPerLine;
    const bool inEthernet = byte < ethernetEnd;
    const std::size_t partBegin = inEthernet ? 0 : ethernetEnd;
    const std::size_t firstLine
        = kLinesBeforeEthernet + (inEthernet ? 0 : ethernetLines + kLinesBetweenParts);
    const std::size_t lineInPart = (byte - partBegin) / kBytesPerLine;
    const std::size_t column = (byte - partBegin) % kBytesPerLine;
    const std::size_t hexStart = offsetDigits(partBegin + lineInPart * kBytesPerLine) + 1;
    return { firstLine + lineInPart, hexStart + 3 * column, hexStart + 3 * kBytesPerLine + column };
}

} // namespace decode
