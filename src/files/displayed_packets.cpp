#include "files/displayed_packets.h"

#include "capture/capture_file.h"
#include "capture/job_progress.h"
#include "files/checked_file.h"

#include <cerrno>
#include <cstring>

namespace files {

namespace {
constexpr std::size_t kClassicHeaderSize = 24;
// Records gather in a buffer and go to the disk in large writes.
constexpr std::size_t kWriteBlock = std::size_t(1) << 20;
constexpr std::uint32_t kProgressEveryPackets = 1 << 14;

// Which packets to write, as one bit per file position: marking them and
// walking the bits costs a fraction of sorting millions of row positions.
std::vector<std::uint64_t> packetBits(std::span<const std::uint32_t> packets, std::size_t packetCount)
{
    std::vector<std::uint64_t> bits((packetCount + 63) / 64);
    for (const std::uint32_t packet : packets) {
        if (packet < packetCount)
            bits[packet / 64] |= std::uint64_t(1) << (packet % 64);
    }
    return bits;
}

class BlockWriter
{
public:
    explicit BlockWriter(CheckedFile &out) : m_out(out) { m_block.reserve(kWriteBlock); }
    int add(const std::uint8_t *data, std::size_t size)
    {
        if (m_block.size() + size > kWriteBlock) {
            if (const int error = flush())
                return error;
            if (size >= kWriteBlock)
                return m_out.write(data, size);
        }
        m_block.insert(m_block.end(), data, data + size);
        return 0;
    }
    int flush()
    {
        const int error = m_block.empty() ? 0 : m_out.write(m_block.data(), m_block.size());
        m_block.clear();
        return error;
    }

private:
    CheckedFile &m_out;
    std::vector<std::uint8_t> m_block;
};
} // namespace

int writeDisplayedPackets(const capture::CaptureFile &file, std::span<const std::uint64_t> offsets,
                          std::span<const std::uint32_t> packets, CheckedFile &out,
                          capture::JobProgress *progress)
{
    const std::uint64_t fileSize = file.sizeInBytes();
    if (progress)
        progress->setTotal(progress->total() + fileSize);
    if (fileSize < kClassicHeaderSize)
        return EINVAL;
    if (capture::cancelRequested(progress))
        return ECANCELED;
    BlockWriter writer(out);
    // The capture's own header: its byte order, time resolution, snapshot
    // length and link type hold for the records copied below.
    if (const int error = writer.add(file.fileHeader(), kClassicHeaderSize))
        return error;

    const std::vector<std::uint64_t> bits = packetBits(packets, offsets.size());
    capture::SequentialReader reader(file);
    std::uint64_t reported = 0;
    std::uint32_t sinceCheck = 0;
    for (std::size_t word = 0; word < bits.size(); ++word) {
        for (std::uint64_t rest = bits[word]; rest != 0; rest &= rest - 1) {
            const std::uint64_t offset = offsets[word * 64 + std::size_t(__builtin_ctzll(rest))];
            const std::span<const std::uint8_t> record = reader.storedRecordAt(offset);
            // The list shows only records that could be read; the file
            // cannot have changed under it while no capture runs.
            if (record.empty())
                return EIO;
            if (const int error = writer.add(record.data(), record.size()))
                return error;
            if (++sinceCheck == kProgressEveryPackets) {
                sinceCheck = 0;
                if (capture::cancelRequested(progress))
                    return ECANCELED;
                if (progress)
                    progress->addDone(offset - reported);
                reported = offset;
            }
        }
    }
    if (const int error = writer.flush())
        return error;
    if (progress)
        progress->addDone(fileSize - reported);
    return 0;
}

} // namespace files
