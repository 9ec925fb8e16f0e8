#include "streams/direction_writer.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace streams {

namespace {
// Pieces handed over at once: the most one writev takes.
constexpr std::size_t kPiecesAtOnce = IOV_MAX < 1024 ? IOV_MAX : 1024;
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

GatherSink descriptorSink(int fd)
{
    return [fd](const iovec *given, int count) {
        std::vector<iovec> pieces(given, given + count);
        std::size_t first = 0;
        while (first < pieces.size()) {
            const ssize_t n = ::writev(fd, pieces.data() + first, int(pieces.size() - first));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : EIO;
            // A short write: skip what went, go on with the rest.
            std::size_t done = std::size_t(n);
            while (first < pieces.size() && done >= pieces[first].iov_len)
                done -= pieces[first++].iov_len;
            if (first < pieces.size()) {
                pieces[first].iov_base = static_cast<char *>(pieces[first].iov_base) + done;
                pieces[first].iov_len -= done;
            }
        }
        return 0;
    };
}

DirectionWriteResult writeDirectionBytes(const capture::CaptureFile &file,
    const std::vector<StreamChunk> &chunks, Direction direction, const GatherSink &sink,
    const HoleNotice &onHole, capture::JobProgress *progress)
{
    DirectionWriteResult result;
    if (progress)
        progress->setTotal(directionLength(chunks, direction));
    std::vector<iovec> pieces;
    pieces.reserve(kPiecesAtOnce);
    std::uint64_t done = 0;
    const auto flush = [&] {
        if (!pieces.empty() && result.error == 0)
            result.error = sink(pieces.data(), int(pieces.size()));
        pieces.clear();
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
        // The record's bytes stay where the file keeps them (its mapping or
        // its converted copy) while the capture is open.
        if (!file.recordAt(chunk.recordOffset, record)
            || !record.reader().has(chunk.frameOffset, chunk.length)) {
            result.unreadable = true;
            return result;
        }
        pieces.push_back(iovec { const_cast<std::uint8_t *>(record.bytes) + chunk.frameOffset,
            std::size_t(chunk.length) });
        if (pieces.size() == kPiecesAtOnce && !flush())
            return result;
    }
    flush();
    if (progress)
        progress->setDone(done);
    return result;
}

} // namespace streams
