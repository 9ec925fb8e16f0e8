#include "eventlist/value_sort_key.h"

#include "decode/event_row.h"
#include "decode/frame_kind.h"
#include "eventlist/list_text_search.h"

namespace valuesort {

namespace {

// The first byte of a key: which kind of value follows. Values of one kind
// have keys of one width, so the bytes after it compare as the values do.
enum Tag : char {
    kTagIpv4 = 0, // also the numbers and times of their columns
    kTagIpv6 = 1,
    kTagMac = 2,
    kTagNoValue = 3, // then the cell's lower-cased text, as the text sort has it
};
static_assert(kTagIpv4 == char(decode::AddressForm::Ipv4)
    && kTagIpv6 == char(decode::AddressForm::Ipv6) && kTagMac == char(decode::AddressForm::Mac));

void appendBigEndian(std::string &out, std::uint64_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(char(value >> shift));
}

void appendNoValue(
    std::string &out, int column, std::uint32_t packet, const decode::PacketRecord *record)
{
    out.push_back(kTagNoValue);
    const std::size_t text = out.size();
    if (record)
        decode::appendEventCell(out, decode::EventColumn(column), *record, packet);
    listsearch::foldCase(out, text);
}

} // namespace

bool hasValueKeys(int column)
{
    return column == decode::ColumnNo || column == decode::ColumnTimestamp
        || column == decode::ColumnSource || column == decode::ColumnDest;
}

void appendValueKey(std::string &out, int column, std::uint32_t packet,
    const decode::PacketRecord *record, const decode::TimeBase &time)
{
    if (column == decode::ColumnNo) { // the number is the packet's place, read or not
        out.push_back(kTagIpv4);
        appendBigEndian(out, packet, 4);
        return;
    }
    if (!record || !hasValueKeys(column)) {
        appendNoValue(out, column, packet, record);
        return;
    }
    if (column == decode::ColumnTimestamp) {
        out.push_back(kTagIpv4);
        // Offset by half the range, so earlier seconds (negative ones too) give smaller bytes.
        constexpr std::uint64_t kHalfRange = std::uint64_t(1) << 63;
        if (time.relative) {
            const std::int64_t since
                = decode::captureMicros(record->seconds, record->micros) - time.baseMicros;
            appendBigEndian(out, std::uint64_t(since) ^ kHalfRange, 8);
            appendBigEndian(out, record->nanosAfterMicros, 2);
            appendBigEndian(out, record->capturedLength, 4);
            return;
        }
        appendBigEndian(out, std::uint64_t(record->seconds) ^ kHalfRange, 8);
        appendBigEndian(out, record->micros, 4);
        appendBigEndian(out, record->nanosAfterMicros, 2);
        appendBigEndian(out, record->capturedLength, 4);
        return;
    }
    const decode::ByteReader frame = record->reader();
    const decode::AddressPlace place = decode::addressPlaceOf(
        decode::frameLayoutOf(record->link, frame), column == decode::ColumnSource);
    std::uint8_t address[16];
    if (place.form == decode::AddressForm::None
        || !frame.copy(place.offset, decode::kAddressLength[int(place.form)], address)) {
        appendNoValue(out, column, packet, record);
        return;
    }
    out.push_back(char(place.form));
    out.append(reinterpret_cast<const char *>(address), decode::kAddressLength[int(place.form)]);
}

} // namespace valuesort
