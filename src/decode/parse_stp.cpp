#include "decode/parse_stp.h"

#include "decode/text_format.h"

namespace decode {

namespace {
bool appendDataLength(
    std::string &out, const ByteReader &frame, std::size_t lengthAt, const char *format)
{
    const auto length = frame.be16(lengthAt);
    if (!length)
        return false;
    appendFormat(out, format, int(std::int16_t(*length)));
    return true;
}
} // namespace

bool appendSpanningTreeLines(std::string &out, const ByteReader &frame, std::size_t lengthAt)
{
    return appendDataLength(
        out, frame, lengthAt, "Spanning Tree Protocol (for Bridges), data length = %d");
}

bool appendHpSwitchLines(std::string &out, const ByteReader &frame, std::size_t lengthAt)
{
    return appendDataLength(out, frame, lengthAt, "HP Switch Protocol, data length = %d");
}

} // namespace decode
