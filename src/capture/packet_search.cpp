#include "capture/packet_search.h"

#include "capture/packet_position.h"
#include "decode/byte_search.h"

#include <algorithm>

namespace capture {

namespace {
// Searches forward from the record at offset, which is packet `position`.
std::optional<std::uint64_t> searchFrom(const CaptureFile &file, std::uint64_t offset,
    std::uint64_t position, std::uint64_t limit, const decode::PacketTextSearch &search)
{
    decode::PacketRecord packet;
    for (; position < limit && file.next(offset, packet); ++position) {
        if (search.foundIn(packet.reader()))
            return position;
    }
    return std::nullopt;
}
} // namespace

std::optional<std::uint64_t> FindPacketWithText(
    const CaptureFile &file, std::string_view text, std::uint64_t start, std::uint64_t limit)
{
    if (text.empty() || start >= limit)
        return std::nullopt;
    const auto offset = recordOffsetOfPacket(file, start);
    if (!offset)
        return std::nullopt;
    return searchFrom(file, *offset, start, limit, decode::PacketTextSearch(text));
}

std::optional<std::uint64_t> FindPacketWithText(const CaptureFile &file,
    const std::vector<std::uint64_t> &recordOffsets, std::string_view text, std::uint64_t start,
    std::uint64_t limit)
{
    limit = std::min<std::uint64_t>(limit, recordOffsets.size());
    if (text.empty() || start >= limit)
        return std::nullopt;
    return searchFrom(file, recordOffsets[start], start, limit, decode::PacketTextSearch(text));
}

} // namespace capture
