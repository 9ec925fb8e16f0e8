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

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fileorder {

// A row and the packet it shows.
struct PacketRow
{
    std::uint32_t packet;
    std::uint32_t row;
};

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
// to be read in sequence rather than through the mapping.
inline bool denseEnough(std::size_t packets, std::uint32_t first, std::uint32_t last)
{
    return std::uint64_t(last - first) + 1 <= 4 * std::uint64_t(packets);
}

// The rows from begin to end (row positions) with their packets, in the file
// order of the packets; rows that show no packet of the file are left out.
// A packet shows in one row at most. Empty when progress was cancelled.
std::vector<PacketRow> inFileOrder(
    const EventRows &rows, std::size_t begin, std::size_t end, capture::JobProgress *progress = nullptr);
// The packets of all rows, ascending (empty when cancelled).
std::vector<std::uint32_t> packetsInFileOrder(const EventRows &rows, capture::JobProgress *progress = nullptr);

// Pairs handed to one worker at a time; the workers take them front to back.
inline constexpr std::size_t kRunPairs = 16384;
// Packets visited between two looks at the cancel request: a few
// milliseconds even when each is a read from the disk.
inline constexpr std::size_t kPacketsBetweenChecks = 64;
// How many packets ahead of its use a record is asked for through the mapping.
inline constexpr std::size_t kPrefetchPackets = 16;

// Calls visit(worker, pair, record) for every pair (in file order), where
// record is null when the packet cannot be read, on every core, runs of
// pairs front to back; makeWorker() makes the state of one run. progress
// counts the pairs. False when progress was cancelled (then some pairs were
// not visited).
template <typename MakeWorker, typename Visit>
bool visitInFileOrder(const EventRows &rows, std::span<const PacketRow> pairs, capture::JobProgress *progress,
    MakeWorker makeWorker, Visit visit)
{
    parallel::forEachBlock(pairs.size(), kRunPairs, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        auto worker = makeWorker();
        PacketReader reader(rows, denseEnough(end - begin, pairs[begin].packet, pairs[end - 1].packet));
        decode::PacketRecord record;
        for (std::size_t i = begin; i < end; ++i) {
            if ((i - begin) % kPacketsBetweenChecks == kPacketsBetweenChecks - 1
                && capture::cancelRequested(progress))
                return false;
            if (i + kPrefetchPackets < end)
                reader.prefetch(pairs[i + kPrefetchPackets].packet);
            const bool read = reader.record(pairs[i].packet, record);
            visit(worker, pairs[i], read ? &record : nullptr);
        }
        if (progress)
            progress->addDone(end - begin);
        return true;
    });
    return !capture::cancelRequested(progress);
}

// The blocks of rows a search that stops at its first match goes through,
// in row order: a match near the start is found after reading a few
// packets; the blocks grow sixteen-fold, and once a block would be a good
// part of the rows, the rest is one block (each block of scattered packets
// costs a sweep over the file).
class SearchBlocks
{
public:
    SearchBlocks(std::size_t from, std::size_t count) : m_begin(from), m_count(count) { }
    // The next block [begin, end); false when none is left.
    bool next(std::size_t &begin, std::size_t &end);

    static constexpr std::size_t kFirstRows = 1024;
    static constexpr std::size_t kGrowth = 16;
    static constexpr std::size_t kLastShare = 32; // a block above 1/32 of the rows takes the rest

private:
    std::size_t m_begin;
    std::size_t m_count;
    std::size_t m_size = kFirstRows;
};

} // namespace fileorder
