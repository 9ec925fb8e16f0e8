#include "eventlist/file_order_pass.h"

#include "eventlist/bulk_allocator.h"

#include <algorithm>
#include <numeric>

namespace fileorder {

namespace {
// Rows scattered or gathered between two looks at the cancel request.
constexpr std::size_t kOrderBlock = 65536;

bool byPacket(const PacketRow &a, const PacketRow &b)
{
    return a.packet < b.packet;
}

// Few rows against the file: their pairs are sorted.
std::vector<PacketRow> sortedPairs(const EventRows &rows, std::size_t begin, std::size_t end)
{
    const EventRows::Order &order = rows.order();
    const std::size_t packets = rows.offsets().size();
    std::vector<PacketRow> pairs;
    pairs.reserve(end - begin);
    for (std::size_t row = begin; row < end; ++row) {
        if (order[row] < packets)
            pairs.push_back({ order[row], std::uint32_t(row) });
    }
    if (!std::is_sorted(pairs.begin(), pairs.end(), byPacket))
        std::sort(pairs.begin(), pairs.end(), byPacket);
    return pairs;
}

// Many rows against the file: each row is written at its packet, and the
// packets then gathered front to back; a sort of millions of pairs would
// cost more than the pass it prepares.
std::vector<PacketRow> gatheredPairs(
    const EventRows &rows, std::size_t begin, std::size_t end, capture::JobProgress *progress)
{
    const EventRows::Order &order = rows.order();
    const std::size_t packets = rows.offsets().size();
    ZeroedArray<std::uint32_t> rowAfterPacket(packets); // the row plus one; 0: no row
    parallel::forEachBlock(end - begin, kOrderBlock, [&](std::size_t from, std::size_t to) {
        if (capture::cancelRequested(progress))
            return false;
        for (std::size_t row = begin + from; row < begin + to; ++row) {
            if (order[row] < packets)
                rowAfterPacket[order[row]] = std::uint32_t(row + 1);
        }
        return true;
    });
    const std::size_t blocks = (packets + kOrderBlock - 1) / kOrderBlock;
    std::vector<std::size_t> firstPairOfBlock(blocks + 1);
    parallel::forEachBlock(packets, kOrderBlock, [&](std::size_t from, std::size_t to) {
        firstPairOfBlock[from / kOrderBlock + 1] = std::size_t(std::count_if(rowAfterPacket.data() + from,
            rowAfterPacket.data() + to, [](std::uint32_t rowAfter) { return rowAfter != 0; }));
        return !capture::cancelRequested(progress);
    });
    if (capture::cancelRequested(progress))
        return {};
    std::partial_sum(firstPairOfBlock.begin(), firstPairOfBlock.end(), firstPairOfBlock.begin());
    std::vector<PacketRow> pairs(firstPairOfBlock.back());
    parallel::forEachBlock(packets, kOrderBlock, [&](std::size_t from, std::size_t to) {
        PacketRow *pair = pairs.data() + firstPairOfBlock[from / kOrderBlock];
        for (std::size_t packet = from; packet < to; ++packet) {
            if (rowAfterPacket[packet] != 0)
                *pair++ = { std::uint32_t(packet), rowAfterPacket[packet] - 1 };
        }
        return !capture::cancelRequested(progress);
    });
    if (capture::cancelRequested(progress))
        return {};
    return pairs;
}
} // namespace

PacketReader::PacketReader(const EventRows &rows, bool dense)
    : m_rows(rows)
{
    if (dense && rows.file())
        m_reader.emplace(*rows.file());
}

bool PacketReader::record(std::uint32_t packet, decode::PacketRecord &out)
{
    return m_rows.packetRecord(packet, out, m_reader ? &*m_reader : nullptr);
}

void PacketReader::prefetch(std::uint32_t packet) const
{
    if (!m_reader && m_rows.file() && packet < m_rows.offsets().size())
        m_rows.file()->prefetchRecord(m_rows.offsets()[packet]);
}

std::vector<PacketRow> inFileOrder(
    const EventRows &rows, std::size_t begin, std::size_t end, capture::JobProgress *progress)
{
    if (rows.isHintRow() || !rows.file())
        return {};
    end = std::min(end, rows.order().size());
    if (begin >= end)
        return {};
    // Sorting n pairs costs about n log n, and has no place to look at the
    // cancel request; gathering costs a look at every packet.
    if ((end - begin) * 64 < rows.offsets().size())
        return sortedPairs(rows, begin, end);
    return gatheredPairs(rows, begin, end, progress);
}

std::vector<std::uint32_t> packetsInFileOrder(const EventRows &rows, capture::JobProgress *progress)
{
    const std::vector<PacketRow> pairs = inFileOrder(rows, 0, rows.order().size(), progress);
    std::vector<std::uint32_t> packets(pairs.size());
    std::transform(pairs.begin(), pairs.end(), packets.begin(), [](const PacketRow &p) { return p.packet; });
    return packets;
}

bool SearchBlocks::next(std::size_t &begin, std::size_t &end)
{
    if (m_begin >= m_count)
        return false;
    const std::size_t rest = m_count - m_begin;
    std::size_t size = m_size;
    if (size >= rest || size * kLastShare > m_count)
        size = rest;
    begin = m_begin;
    end = m_begin + size;
    m_begin = end;
    m_size *= kGrowth;
    return true;
}

} // namespace fileorder
