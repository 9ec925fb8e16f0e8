#include "streams/stream_index.h"

#include "capture/packet_position.h"
#include "streams/stream_assembler.h"

#include <optional>

namespace streams {

void StreamIndex::restart(const StreamEnds &ends)
{
    std::lock_guard lock(m_mutex);
    m_chunks.clear();
    m_progress.ends = ends;
    ++m_progress.generation;
}

void StreamIndex::append(const std::vector<StreamChunk> &chunks)
{
    std::lock_guard lock(m_mutex);
    m_chunks.insert(m_chunks.end(), chunks.begin(), chunks.end());
}

void StreamIndex::markComplete()
{
    std::lock_guard lock(m_mutex);
    m_progress.complete = true;
}

StreamIndex::Progress StreamIndex::takeNew(
    std::uint32_t generation, std::vector<StreamChunk> &out) const
{
    std::lock_guard lock(m_mutex);
    if (generation != m_progress.generation)
        out.clear();
    if (out.size() < m_chunks.size())
        out.insert(out.end(), m_chunks.begin() + std::ptrdiff_t(out.size()), m_chunks.end());
    return m_progress;
}

namespace {
// Chunks handed over at a time: often enough for a first screen at once,
// seldom enough that the lock costs nothing.
constexpr std::size_t kHandOverChunks = 256;
constexpr std::size_t kRecordsBetweenChecks = 4096;
} // namespace

FollowResult buildStreamIndex(const capture::CaptureFile &file, std::uint64_t position,
    StreamIndex &index, capture::JobProgress *progress)
{
    decode::PacketRecord record;
    if (!capture::readPacketAt(file, position, record))
        return FollowResult::NoSuchPacket;
    const auto followed = transportPacketOf(record);
    if (!followed)
        return FollowResult::NotTcpOrUdp;
    const ConversationKey key = conversationKeyOf(*followed);
    if (progress)
        progress->setTotal(file.sizeInBytes());

    capture::SequentialReader reader(file);
    ConnectionSplitter splitter;
    std::optional<StreamAssembler> assembler;
    std::optional<std::uint32_t> current; // the connection being assembled
    bool passedFollowed = false;
    std::vector<StreamChunk> chunks;
    std::uint64_t packet = 0;
    for (std::uint64_t offset = file.firstRecordOffset(); offset != 0; ++packet) {
        if (packet % kRecordsBetweenChecks == 0) {
            if (capture::cancelRequested(progress))
                return FollowResult::Cancelled;
            if (progress)
                progress->setDone(offset);
        }
        const std::uint64_t recordOffset = offset;
        if (!reader.recordAt(offset, record))
            break;
        // The record's bytes last only until the reader's next call.
        const auto transport = transportPacketOf(record);
        offset = reader.stepOver(offset);
        if (!transport || !(conversationKeyOf(*transport) == key))
            continue;
        const std::uint32_t connection = splitter.connectionOf(*transport);
        if (connection != current) {
            if (passedFollowed)
                break; // the followed connection has closed and the ends began another
            current = connection;
            assembler.emplace();
            chunks.clear();
            index.restart(StreamEnds {
                transport->transport, transport->ipv6, transport->source, transport->destination });
        }
        passedFollowed = passedFollowed || packet == position;
        assembler->add(*transport, SegmentPlace { recordOffset, std::uint32_t(packet) }, chunks);
        if (chunks.size() >= kHandOverChunks) {
            index.append(chunks);
            chunks.clear();
        }
    }
    if (assembler)
        assembler->finish(chunks);
    index.append(chunks);
    index.markComplete();
    if (progress)
        progress->setDone(file.sizeInBytes());
    return FollowResult::Built;
}

bool readChunkBytes(const capture::CaptureFile &file, const StreamChunk &chunk,
    std::uint64_t offset, std::size_t count, std::uint8_t *out)
{
    decode::PacketRecord record;
    if (chunk.hole || offset > chunk.length || count > chunk.length - offset
        || !file.recordAt(chunk.recordOffset, record))
        return false;
    return record.reader().copy(std::size_t(chunk.frameOffset + offset), count, out);
}

} // namespace streams
