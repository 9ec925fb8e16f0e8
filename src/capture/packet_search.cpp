/*
 * Walks the packets in file order from a known record offset and returns the position of the first
 * one that contains the text. The two public overloads differ in how they get that offset: one
 * steps over the earlier records, the other looks it up in an index. Both then share one loop,
 * which also reports progress and polls for cancelling.
 */
#include "capture/packet_search.h"

#include "capture/job_progress.h"
#include "capture/packet_position.h"
#include "decode/byte_search.h"

#include <algorithm>

namespace capture {

namespace {
constexpr std::uint64_t kPacketsBetweenChecks = 4096;

// Searches forward from the record at offset, which is packet `position`.
std::optional<std::uint64_t> searchFrom(const CaptureFile &file, std::uint64_t offset,
    std::uint64_t position, std::uint64_t limit, const decode::PacketTextSearch &search,
    JobProgress *progress)
{
    const std::uint64_t start = position;
    // Without a limit the amount of work is not known, so the total is left alone.
    if (progress && limit != kNoPacketLimit)
        progress->setTotal(limit - start);
    decode::PacketRecord packet;
    // Front to back through the file: read in sequence, not through the mapping.
    SequentialReader reader(file);
    for (; position < limit && reader.next(offset, packet); ++position) {
        // Counting from start makes the first packet a check too, so a job cancelled beforehand
        // searches nothing; the next checks come 4096 packets apart.
        if ((position - start) % kPacketsBetweenChecks == 0) {
            if (cancelRequested(progress))
                return std::nullopt;
            if (progress)
                progress->setDone(position - start);
        }
        if (search.foundIn(packet.reader()))
            return position;
    }
    return std::nullopt;
}
} // namespace

std::optional<std::uint64_t> FindPacketWithText(const CaptureFile &file, std::string_view text,
    std::uint64_t start, std::uint64_t limit, JobProgress *progress)
{
    if (text.empty() || start >= limit)
        return std::nullopt;
    const auto offset = recordOffsetOfPacket(file, start);
    if (!offset)
        return std::nullopt;
    return searchFrom(file, *offset, start, limit, decode::PacketTextSearch(text), progress);
}

std::optional<std::uint64_t> FindPacketWithText(const CaptureFile &file,
    std::span<const std::uint64_t> recordOffsets, std::string_view text, std::uint64_t start,
    std::uint64_t limit, JobProgress *progress)
{
    // Cutting the limit to the index size makes recordOffsets[start] valid after the test below,
    // and gives the progress a real total even for kNoPacketLimit.
    limit = std::min<std::uint64_t>(limit, recordOffsets.size());
    if (text.empty() || start >= limit)
        return std::nullopt;
    return searchFrom(file, recordOffsets[start], start, limit, decode::PacketTextSearch(text), progress);
}

} // namespace capture
