/*
 * Prints a single line for either kind of frame, with the wording supplied as a format by the two
 * public functions and the length read in one shared helper.
 */
#include "decode/parse_stp.h"

#include "decode/text_format.h"

namespace decode {

namespace {
constexpr std::size_t kLengthFieldOffset = 12;

bool appendDataLength(std::string &out, const ByteReader &frame, const char *format)
{
    const auto length = frame.be16(kLengthFieldOffset);
    if (!length)
        return false;
    // The cast makes lengths above 0x7FFF negative: 0xFFFF prints as -1.
    appendFormat(out, format, int(std::int16_t(*length)));
    return true;
}
} // namespace

bool appendSpanningTreeLines(std::string &out, const ByteReader &frame)
{
    return appendDataLength(out, frame, "Spanning Tree Protocol (for Bridges), data length = %d");
}

bool appendHpSwitchLines(std::string &out, const ByteReader &frame)
{
    return appendDataLength(out, frame, "HP Switch Protocol, data length = %d");
}

} // namespace decode
