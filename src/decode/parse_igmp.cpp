/*
 * Writes the four lines of the fixed IGMP header, then three lines for each group record when the
 * header counts one or two of them. Offsets are relative to the IGMP header, and a missing value
 * ends the section with false at that point.
 */
#include "decode/parse_igmp.h"

#include "decode/address_text.h"
#include "decode/name_tables.h"
#include "decode/text_format.h"

namespace decode {

namespace {
constexpr std::size_t kFirstRecordOffset = 8;
constexpr std::size_t kRecordSize = 8; // a record with no sources and no auxiliary data

// The three lines of group record `number` (1 or 2) at offset.
bool appendRecordLines(std::string &out, const ByteReader &igmp, int number, std::size_t offset)
{
    // The group address sits behind the length and source count but is shown in the first line, so
    // a record cut before its eighth byte prints nothing at all.
    const auto recordType = igmp.u8(offset);
    std::string group;
    if (!recordType || !appendIpv4Text(group, igmp, offset + 4))
        return false;
    appendFormat(out, "   Record %d: %s group: %s\r\n", number,
        IgmpGroupRecordTypeWord(*recordType), group.c_str());

    const auto auxDataLength = igmp.u8(offset + 1);
    if (!auxDataLength)
        return false;
    appendFormat(out, "   Record %d: Aux Data Length = %d\r\n", number, int(*auxDataLength));

    const auto sourceCount = igmp.be16(offset + 2);
    if (!sourceCount)
        return false;
    appendFormat(out, "   Record %d: Number of Sources = %d\r\n", number, int(*sourceCount));
    return true;
}
} // namespace

bool appendIgmpSection(std::string &out, const ByteReader &frame, std::size_t offset)
{
    const ByteReader igmp = frame.from(offset);

    const auto type = igmp.u8(0);
    if (!type)
        return false;
    appendFormat(out, "   IGMP Message = %s\r\n", IgmpMessageName(*type));
    const auto maxResponseTime = igmp.u8(1);
    if (!maxResponseTime)
        return false;
    appendFormat(out, "   Max response time = %d\r\n", int(*maxResponseTime));
    const auto checksum = igmp.be16(2);
    if (!checksum)
        return false;
    appendFormat(out, "   Checksum = 0x%04X\r\n", unsigned(*checksum));
    const auto recordCount = igmp.be16(6);
    if (!recordCount)
        return false;
    appendFormat(out, "   Number of records = %d\r\n", int(*recordCount));

    // Other counts, 0 as well as 3 and up, end the section normally after the header lines,
    // without showing a record.
    if (*recordCount != 1 && *recordCount != 2)
        return true;
    if (!appendRecordLines(out, igmp, 1, kFirstRecordOffset))
        return false;
    // The second record is read at 8 + 8 = 16 whatever source count the first one gave.
    if (*recordCount == 2)
        return appendRecordLines(out, igmp, 2, kFirstRecordOffset + kRecordSize);
    return true;
}

} // namespace decode
