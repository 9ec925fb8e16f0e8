#include "decode/event_row.h"

#include "decode/address_text.h"
#include "decode/frame_kind.h"
#include "decode/comments_cell.h"
#include "decode/network_fields.h"
#include "decode/row_summary.h"
#include "decode/text_append.h"
#include "decode/time_text.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace decode {

// Indexed by EventColumn, so the order here must follow the enum. The header line walks this array
// from front to back and lines up with the row lines only while both keep that order.
const char *const kEventColumnHeaders[EventColumnCount] = {
    "No.",
    "Timestamp (bytes in packet)",
    "Source IPv4/IPv6 (or mac)",
    "Dest IPv4/IPv6 (or mac)",
    "Protocol",
    "Comments",
};

const char kHintRowText[] = "Right click here for more options";

namespace {

// Source and Dest texts are limited to 255 characters; every form here is shorter.
void appendAddressCell(
    std::string &out, bool source, const FrameLayout &layout, const ByteReader &frame)
{
    appendAddressText(out, addressPlaceOf(layout, source), frame);
}

// Kept in this file so that the row line, a million times a second, calls no further.
inline void appendTimeCell(std::string &out, std::int64_t seconds, std::uint32_t micros,
    std::uint32_t capturedLength, const TimeBase &time)
{
    if (time.relative)
        appendSecondsText(out, captureMicros(seconds, micros) - time.baseMicros);
    else
        appendPacketTimeWithMicros(out, seconds, micros);
    out += " (";
    appendUnsigned(out, capturedLength);
    out.push_back(')');
}

} // namespace

void appendTimestampCell(std::string &out, std::int64_t seconds, std::uint32_t micros,
    std::uint32_t capturedLength, const TimeBase &time)
{
    appendTimeCell(out, seconds, micros, capturedLength, time);
}

bool appendAddressText(std::string &out, AddressPlace place, const ByteReader &frame)
{
    const std::size_t start = out.size();
    bool complete = false;
    switch (place.form) {
    case AddressForm::Ipv4:
        complete = appendIpv4Text(out, frame, place.offset);
        break;
    case AddressForm::Ipv6:
        complete = appendIpv6Text(out, frame, place.offset);
        break;
    case AddressForm::Mac:
        complete = appendMacDashText(out, frame, place.offset);
        break;
    case AddressForm::None:
        break;
    }
    if (!complete)
        out.resize(start);
    return complete;
}

void appendEventCell(std::string &out, EventColumn column, const PacketRecord &packet,
    std::uint64_t position, const TimeBase &time)
{
    const ByteReader frame = packet.reader();
    switch (column) {
    case ColumnNo:
        appendUnsigned(out, position + 1);
        break;
    case ColumnTimestamp:
        appendTimeCell(out, packet.seconds, packet.micros, packet.capturedLength, time);
        break;
    case ColumnSource:
    case ColumnDest:
        appendAddressCell(out, column == ColumnSource, frameLayoutOf(packet.link, frame), frame);
        break;
    case ColumnProtocol:
        appendProtocolCell(out, frameLayoutOf(packet.link, frame), frame);
        break;
    case ColumnComments:
        appendCommentsCell(out, frameLayoutOf(packet.link, frame), frame);
        break;
    case EventColumnCount:
        break;
    }
}

std::size_t rowFrameBytes(LinkType link, const ByteReader &frame)
{
    // The link header, its tags and any link address end before the network
    // header; without an IP header every field read ends by ARP's target
    // address; the Comments cell reads at most this far into the transport
    // header (the second group address of an IGMP report).
    constexpr std::size_t kArpFieldsEnd = kArpTargetAddress + kAddressLength[int(AddressForm::Ipv4)];
    constexpr std::size_t kTransportBytesRead = 24;
    const FrameLayout layout = frameLayoutOf(link, frame);
    std::size_t bytes = layout.network + kArpFieldsEnd;
    switch (layout.kind) {
    case FrameKind::Ipv4:
        bytes = std::max(bytes, ipv4Fields(frame, layout.network).transport + kTransportBytesRead);
        break;
    case FrameKind::Ipv6:
        bytes = std::max(bytes, ipv6Fields(frame, layout.network).transport + kTransportBytesRead);
        break;
    default:
        break;
    }
    return std::min(bytes, frame.size());
}

namespace {

// Every text a Protocol cell can show, lower-cased: the cell spells one
// protocol key, and there are only a few hundred of them.
const std::vector<std::string> &protocolWords()
{
    // Built on the first call and kept for later ones. Initialisation of a local static is
    // thread-safe, and the list is not changed afterwards. It holds 4 + 2 * (1 + 256) = 518
    // entries; repeated words do no harm because the list is only searched for a match.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> all;
        const auto add = [&all](ProtocolKey key) {
            std::string word;
            appendProtocolWord(word, key);
            // The cast matters: passing a negative char to tolower is undefined behaviour.
            for (char &c : word)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            all.push_back(std::move(word));
        };
        for (FrameKind kind : { FrameKind::Arp, FrameKind::Stp, FrameKind::HpSwitch, FrameKind::Unknown })
            add(ProtocolKey { kind, ProtocolKey::kNoNumber });
        for (FrameKind kind : { FrameKind::Ipv4, FrameKind::Ipv6 }) {
            add(ProtocolKey { kind, ProtocolKey::kNoNumber });
            for (int number = 0; number < 256; ++number)
                add(ProtocolKey { kind, number });
        }
        return all;
    }();
    return words;
}

// The longest run of characters between two separators in text.
std::size_t longestRun(std::string_view text, std::string_view separators)
{
    // A separator sets the run back to 0, so "10.255.3" with "." gives 3, and empty text gives 0.
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char c : text) {
        run = separators.find(c) == std::string_view::npos ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

// False is a firm answer, while true only means that the cells must be looked at. The caller has
// to pass text that is already lower-cased, since capitals are in none of the spellings. Empty
// text gives true for every column.
bool cellCanHold(EventColumn column, std::string_view lowerCaseText)
{
    std::string_view spelling; // every character the cell may show, lower-cased
    switch (column) {
    case ColumnNo:
        spelling = "0123456789";
        break;
    case ColumnTimestamp: // also "--/--/-- --:--:--" for a time with no local form
        spelling = "0123456789/:. ()-";
        break;
    case ColumnSource:
    case ColumnDest: // IPv4, IPv6 (possibly ending in IPv4 form, or "?") and dashed MAC
        // No form has more than four characters between its separators.
        if (longestRun(lowerCaseText, ".:-?") > 4)
            return false;
        // The run test above catches what the character set alone would let through: "12345" uses
        // permitted digits, but no address form has five in a row.
        spelling = "0123456789abcdef.:-?";
        break;
    case ColumnProtocol:
        // A match anywhere inside a word counts, so part of a protocol name is enough. The answer
        // concerns the words a cell could show, not whether a captured packet shows one.
        for (const std::string &word : protocolWords()) {
            if (word.find(lowerCaseText) != std::string::npos)
                return true;
        }
        return false;
    case ColumnComments:
    case EventColumnCount:
        return true;
    }
    // Checks characters, not their arrangement: "12:3" is refused for the number column but
    // accepted for the time column, and so is "::".
    return lowerCaseText.find_first_not_of(spelling) == std::string_view::npos;
}

void appendDecodedCells(std::string &out, const PacketRecord &packet)
{
    const ByteReader frame = packet.reader();
    const FrameLayout layout = frameLayoutOf(packet.link, frame);
    appendAddressCell(out, true, layout, frame);
    out.push_back('\t');
    appendAddressCell(out, false, layout, frame);
    out.push_back('\t');
    appendProtocolCell(out, layout, frame);
    out.push_back('\t');
    appendCommentsCell(out, layout, frame);
    out.push_back('\t');
}

void appendEventRowLine(
    std::string &out, const PacketRecord &packet, std::uint64_t position, const TimeBase &time)
{
    appendUnsigned(out, position + 1);
    out.push_back('\t');
    appendTimeCell(out, packet.seconds, packet.micros, packet.capturedLength, time);
    out.push_back('\t');
    appendDecodedCells(out, packet);
    out += "\r\n";
}

void appendEventHeaderLine(std::string &out)
{
    // The tab after the last header matches the one after the last cell of a row, so both lines
    // have six tabs.
    for (const char *header : kEventColumnHeaders) {
        out += header;
        out.push_back('\t');
    }
    out += "\r\n";
}

} // namespace decode
