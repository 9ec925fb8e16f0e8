// The one way a job passes over many rows of the event list, whatever their
// order: the rows are put in the file order of their packets, the capture is
// read front to back (large sequential reads where the packets lie close,
// the mapping in ascending order where they are scattered), each packet's
// result is worked out on every core, and the caller keeps it by row, so it
// can hand the results on in row order. Rows in sorted order would otherwise
// touch the mapped file at random, a page fault a packet once the file is
// larger than the memory left for it.
//
// Searches that stop at a match go in blocks of rows in row order, small
// first and growing (SearchBlocks), each block read in file order; texts
// written in row order go in blocks of bounded size (files::kTextBlockRows).
#pragma once

#include "capture/capture_file.h"
#include "capture/job_progress.h"
#include "capture/parallel_blocks.h"
#include "decode/packet_record.h"
#include "eventlist/event_rows.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace fileorder {

// The sparsest packets read in sequence: one in this many.
inline constexpr std::uint64_t kSparsestRead = 64;

// Reads the records of ascending packets for one worker of a pass: through
// large sequential reads when they lie close together, else through the
// mapping, asking for records ahead of their use.
class PacketReader
{
public:
    // dense: the packets read are a good part of those between the first and the last.
    PacketReader(const EventRows &rows, bool dense);
    // The record of packet (out's bytes stay valid until the next call); false
    // when it cannot be read.
    bool record(std::uint32_t packet, decode::PacketRecord &out);
    // Asks for a packet's record ahead of its use (nothing when read in sequence).
    void prefetch(std::uint32_t packet) const;

private:
    const EventRows &m_rows;
    std::optional<capture::SequentialReader> m_reader;
};

// Whether packets, ascending, from first to last, are close enough together
// to be read in sequence rather than through the mapping. Reading the
// packets between costs less than a miss on the mapping for each packet
// wanted, down to about one packet in sixty-four, whether the file is cached
// or read from the disk.
inline bool denseEnough(std::size_t packets, std::uint32_t first, std::uint32_t last)
{
    return std::uint64_t(last - first) + 1 <= kSparsestRead * std::uint64_t(packets);
}

// The packets of some rows (row positions begin to end) as one bit per
// packet of the file: walking the bits visits them in file order, and a
// packet's rank (how many of the set lie before it) places its result, so
// each row finds its own again in row order. A packet shown in two rows has
// one result. Rows that show no packet of the file are not in the set.
class PacketSet
{
public:
    PacketSet() = default;
    // Empty when progress was cancelled meanwhile.
    PacketSet(const EventRows &rows, std::size_t begin, std::size_t end, capture::JobProgress *progress = nullptr);

    std::size_t size() const { return m_size; }
    std::size_t packetCount() const { return m_packets; }
    // How many of the rows show no packet of the file.
    std::size_t rowsOutside() const { return m_rowsOutside; }
    bool contains(std::uint32_t packet) const
    {
        return packet < m_packets && (m_bits[packet / 64] >> (packet % 64) & 1u) != 0;
    }
    // How many packets of the set lie before packet.
    std::size_t rank(std::uint32_t packet) const
    {
        const std::uint64_t below = m_bits[packet / 64] & ((std::uint64_t(1) << (packet % 64)) - 1);
        return m_ranks[packet / 64] + std::size_t(__builtin_popcountll(below));
    }
    // The packets, ascending.
    std::vector<std::uint32_t> packets() const;
    // Calls visit(packet, rank) for the packets from packet from to packet
    // to, ascending; rank counts from the first packet of the set.
    template <typename Visit>
    void forEach(std::size_t from, std::size_t to, Visit &&visit) const
    {
        std::size_t rank = from < to ? this->rank(std::uint32_t(from)) : 0;
        for (std::size_t word = from / 64; word * 64 < to; ++word) {
            std::uint64_t bits = m_bits[word];
            if (word == from / 64)
                bits &= ~std::uint64_t(0) << (from % 64);
            if ((word + 1) * 64 > to)
                bits &= (std::uint64_t(1) << (to % 64)) - 1;
            while (bits != 0) {
                visit(std::uint32_t(word * 64 + std::size_t(__builtin_ctzll(bits))), rank++);
                bits &= bits - 1;
            }
        }
    }

private:
    std::vector<std::uint64_t> m_bits;
    std::vector<std::uint32_t> m_ranks; // by word: packets of the set in the words before
    std::size_t m_packets = 0;
    std::size_t m_size = 0;
    std::size_t m_rowsOutside = 0;
};

// The packets of all rows, ascending (empty when cancelled).
std::vector<std::uint32_t> packetsInFileOrder(const EventRows &rows, capture::JobProgress *progress = nullptr);

// Packets of the file handed to one worker at a time; the workers take them front to back.
inline constexpr std::size_t kRunPackets = 16384;
// Packets visited between two looks at the cancel request: a few
// milliseconds even when each is a read from the disk.
inline constexpr std::size_t kPacketsBetweenChecks = 64;
// How many packets ahead of its use a record is asked for through the mapping.
inline constexpr std::size_t kPrefetchPackets = 16;

// Calls visit(worker, packet, rank, record) for every packet of set in file
// order, where record is null when the packet cannot be read, on every core,
// runs of packets front to back; makeWorker() makes the state of one run.
// progress counts the packets. A visit that returns a bool stops the pass
// with false. False when progress was cancelled or a visit stopped the pass
// (then some packets were not visited). A run is runPackets packets of the
// file (those of the set among them).
template <typename MakeWorker, typename Visit>
bool visitInFileOrder(const EventRows &rows, const PacketSet &set, capture::JobProgress *progress,
    MakeWorker makeWorker, Visit visit, std::size_t runPackets = kRunPackets)
{
    if (set.size() == 0)
        return !capture::cancelRequested(progress);
    std::atomic<bool> stopped { false };
    parallel::forEachBlock(set.packetCount(), runPackets, [&](std::size_t from, std::size_t to) {
        if (capture::cancelRequested(progress))
            return false;
        const std::size_t count = set.rank(std::uint32_t(to - 1)) + set.contains(std::uint32_t(to - 1))
            - set.rank(std::uint32_t(from));
        if (count == 0)
            return true;
        auto worker = makeWorker();
        PacketReader reader(rows, count * kSparsestRead >= to - from);
        // Packet and rank; kept for the thread's next run rather than allocated afresh.
        thread_local std::vector<std::pair<std::uint32_t, std::size_t>> run;
        run.clear();
        set.forEach(from, to, [](std::uint32_t packet, std::size_t rank) { run.emplace_back(packet, rank); });
        decode::PacketRecord record;
        bool cancelled = false;
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (i % kPacketsBetweenChecks == kPacketsBetweenChecks - 1 && capture::cancelRequested(progress)) {
                cancelled = true;
                break;
            }
            if (i + kPrefetchPackets < run.size())
                reader.prefetch(run[i + kPrefetchPackets].first);
            const bool read = reader.record(run[i].first, record);
            if constexpr (std::is_same_v<decltype(visit(worker, run[i].first, run[i].second, &record)), bool>) {
                if (!visit(worker, run[i].first, run[i].second, read ? &record : nullptr)) {
                    stopped.store(true, std::memory_order_relaxed);
                    cancelled = true;
                    break;
                }
            } else {
                visit(worker, run[i].first, run[i].second, read ? &record : nullptr);
            }
        }
        if (progress)
            progress->addDone(count);
        return !cancelled;
    });
    return !stopped.load(std::memory_order_relaxed) && !capture::cancelRequested(progress);
}

// The blocks of rows a search that stops at its first match goes through,
// in row order: a match near the start is found after reading a few
// packets (the first block); the blocks grow sixteen-fold, and once a block would be more
// than a small part of the rows, the rest is one block: a block of
// scattered packets that is not small costs a sweep over the file, as
// much as the rest, and a search to the end would pay twice.
class SearchBlocks
{
public:
    SearchBlocks(std::size_t from, std::size_t count) : m_begin(from), m_count(count) { }
    // The next block [begin, end); false when none is left.
    bool next(std::size_t &begin, std::size_t &end);

    static constexpr std::size_t kFirstRows = 1024;
    static constexpr std::size_t kGrowth = 16;
    static constexpr std::size_t kLastShare = 128; // a block above 1/128 of the rows takes the rest

private:
    std::size_t m_begin;
    std::size_t m_count;
    std::size_t m_size = kFirstRows;
};

} // namespace fileorder
