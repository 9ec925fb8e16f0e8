#include "streams/direction_writer.h"

namespace streams {

namespace {
constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
constexpr std::size_t kChunksBetweenChecks = 1024;
} // namespace

std::uint64_t directionLength(const std::vector<StreamChunk> &chunks, Direction direction)
{
    std::uint64_t length = 0;
    for (const StreamChunk &chunk : chunks) {
        if (chunk.direction == direction)
            length += chunk.length;
    }
    return length;
}

DirectionWriteResult writeDirectionBytes(const capture::CaptureFile &file, const std::vector<StreamChunk> &chunks,
    Direction direction, const ByteSink &sink, const HoleNotice &onHole, capture::JobProgress *progress)
{
    DirectionWriteResult result;
    if (progress)
        progress->setTotal(directionLength(chunks, direction));
    // Chunks lie in about file order: large sequential reads, not a fault a page.
    capture::SequentialReader reader(file, capture::SequentialReader::OnFailedRead::MissRecord);
    std::vector<std::uint8_t> block;
    block.reserve(kBlockBytes);
    std::uint64_t done = 0;
    const auto flush = [&] {
        if (!block.empty() && result.error == 0)
            result.error = sink(block.data(), block.size());
        block.clear();
        return result.error == 0;
    };
    decode::PacketRecord record;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const StreamChunk &chunk = chunks[i];
        if (i % kChunksBetweenChecks == 0) {
            if (capture::cancelRequested(progress)) {
                result.cancelled = true;
                return result;
            }
            if (progress)
                progress->setDone(done);
        }
        if (chunk.direction != direction)
            continue;
        done += chunk.length;
        if (chunk.hole) {
            // What came before the hole is out before it is named.
            if (!flush())
                return result;
            if (onHole)
                onHole(chunk.length, chunk.streamOffset);
            continue;
        }
        const auto bytes = reader.recordAt(chunk.recordOffset, record) ? record.reader() : decode::ByteReader();
        const std::size_t at = block.size();
        block.resize(at + chunk.length);
        if (!bytes.copy(chunk.frameOffset, std::size_t(chunk.length), block.data() + at)) {
            result.unreadable = true;
            return result;
        }
        if (block.size() >= kBlockBytes && !flush())
            return result;
    }
    flush();
    if (progress)
        progress->setDone(done);
    return result;
}

} // namespace streams
