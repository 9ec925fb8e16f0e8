// The six cells of an event list row, formatted from one packet.
//
// Cells whose bytes are missing (a frame cut short by the snapshot length)
// are left empty as a whole: a cell never shows half its fields.
#pragma once

#include "decode/frame_kind.h"
#include "decode/packet_record.h"
#include "decode/time_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace decode {

enum EventColumn {
    ColumnNo,
    ColumnTimestamp,
    ColumnSource,
    ColumnDest,
    ColumnProtocol,
    ColumnComments,
    EventColumnCount
};

extern const char *const kEventColumnHeaders[EventColumnCount];

// The Timestamp cell of the row shown in an empty list.
extern const char kHintRowText[];

// Where the Source or Dest cell of a frame of kind takes its address, and in
// which form it spells it.
// None: the frame's link header has no such address (a cooked frame's
// destination, a raw or loopback frame that is not IP); its cell is empty.
enum class AddressForm { Ipv4, Ipv6, Mac, None };
struct AddressPlace
{
    AddressForm form;
    std::size_t offset; // from the start of the frame
};
inline constexpr std::size_t kAddressLength[] = { 4, 16, 6, 0 }; // by AddressForm
// Offsets of the Source and Dest addresses from the network header, by kind.
inline constexpr std::size_t kArpSenderAddress = 14;
inline constexpr std::size_t kArpTargetAddress = 24;
inline constexpr std::size_t kIpv4Source = 12;
inline constexpr std::size_t kIpv4Destination = 16;
inline constexpr std::size_t kIpv6Source = 8;
inline constexpr std::size_t kIpv6Destination = 24;
// Inline: asked twice for every row.
inline AddressPlace addressPlaceOf(const FrameLayout &layout, bool source)
{
    const auto at = [&layout](std::size_t offset) { return layout.network + offset; };
    switch (layout.kind) {
    case FrameKind::Arp:
        return AddressPlace { AddressForm::Ipv4,
            at(source ? kArpSenderAddress : kArpTargetAddress) };
    case FrameKind::Ipv4:
        return AddressPlace { AddressForm::Ipv4, at(source ? kIpv4Source : kIpv4Destination) };
    case FrameKind::Ipv6:
        return AddressPlace { AddressForm::Ipv6, at(source ? kIpv6Source : kIpv6Destination) };
    case FrameKind::Stp:
    case FrameKind::HpSwitch:
    case FrameKind::Unknown:
        break;
    }
    const std::int8_t mac = source ? layout.sourceMac : layout.destinationMac;
    if (mac == FrameLayout::kNoAddress)
        return AddressPlace { AddressForm::None, 0 };
    return AddressPlace { AddressForm::Mac, std::size_t(mac) };
}
// The cell text of the address at place; nothing (and false) when bytes are
// missing or there is no address.
bool appendAddressText(std::string &out, AddressPlace place, const ByteReader &frame);

// What a Timestamp cell shows: the date and time of day, or the seconds
// from base (a capture time in microseconds) to the packet's time.
struct TimeBase
{
    bool relative = false;
    std::int64_t baseMicros = 0;
    static TimeBase since(std::int64_t micros) { return TimeBase { true, micros }; }
};

// The Timestamp cell of a packet's capture time and captured length:
// "12/13/26 04:38:53.004512 (60)", or in seconds from the base "-0.000123 (60)".
void appendTimestampCell(std::string &out, std::int64_t seconds, std::uint32_t micros,
    std::uint32_t capturedLength, const TimeBase &time);

// Appends one cell of the row of the packet at position (counted from 0).
void appendEventCell(std::string &out, EventColumn column, const PacketRecord &packet,
    std::uint64_t position, const TimeBase &time = {});

// Whether a cell of column can hold text, compared lower-cased: the number,
// time and address cells are spelt with a few characters only, so a text with
// any other character is in none of them, and they need not be formatted to
// tell.
bool cellCanHold(EventColumn column, std::string_view lowerCaseText);

// Appends the cells the packet's bytes decide (Source, Dest, Protocol and
// Comments), each followed by a tab.
void appendDecodedCells(std::string &out, const PacketRecord &packet);

// How many of a frame's first bytes its row's cells read, at most its
// captured length: the link header and any VLAN tags, the network header's
// fields and addresses, and the first bytes of the transport header. A copy
// of just these bytes, read as a frame of the captured length (the rest
// zeros) and of the same link type, gives the same cells.
std::size_t rowFrameBytes(LinkType link, const ByteReader &frame);
inline std::size_t rowFrameBytes(const PacketRecord &packet)
{
    return rowFrameBytes(packet.link, packet.reader());
}
// The most rowFrameBytes ever counts.
inline constexpr std::size_t kMostRowFrameBytes = 20 + 4 * kMaxVlanTags + 60 + 24;

// Appends all six cells, each followed by a tab, then "\r\n".
void appendEventRowLine(std::string &out, const PacketRecord &packet, std::uint64_t position,
    const TimeBase &time = {});

// The header line in the same form.
void appendEventHeaderLine(std::string &out);

} // namespace decode
