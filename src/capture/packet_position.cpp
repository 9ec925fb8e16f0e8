/*
 * Turns a packet's position into its file offset by walking the records from the first one, so the
 * cost grows with the position.
 */
#include "capture/packet_position.h"

namespace capture {

std::optional<std::uint64_t> recordOffsetOfPacket(const CaptureFile &file, std::uint64_t position)
{
    std::uint64_t offset = file.firstRecordOffset();
    decode::PacketRecord skipped;
    SequentialReader reader(file); // the records before it, front to back
    for (std::uint64_t i = 0; i < position; ++i) {
        if (!reader.next(offset, skipped))
            return std::nullopt;
    }
    // The loop checked only the packets before position; in a file of three, position 3 fails
    // here.
    if (!file.recordAt(offset, skipped))
        return std::nullopt;
    return offset;
}

bool readPacketAt(const CaptureFile &file, std::uint64_t position, decode::PacketRecord &out)
{
    const auto offset = recordOffsetOfPacket(file, position);
    return offset && file.recordAt(*offset, out);
}

} // namespace capture
