#include "eventlist/file_order_pass.h"

#include <algorithm>
#include <atomic>

namespace fileorder {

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

PacketSet::PacketSet(const EventRows &rows, std::size_t begin, std::size_t end, capture::JobProgress *progress)
{
    const EventRows::Order &order = rows.order();
    m_packets = rows.offsets().size();
    m_bits.assign((m_packets + 63) / 64, 0);
    end = rows.isHintRow() ? begin : std::min(end, order.size()); // the hint row shows no packet
    // The bits are a small fraction of the rows' size, so setting them in
    // row order stays in the processors' caches; each core takes a share of
    // the rows, and two rarely set bits of one word at once.
    constexpr std::size_t kRowsBetweenChecks = 1 << 20;
    const std::size_t rowCount = end > begin ? end - begin : 0;
    const std::size_t shares = parallel::shareCount(rowCount, kRowsBetweenChecks);
    std::atomic<std::size_t> outside { 0 };
    std::atomic<bool> cancelled { false };
    parallel::forEachShare(rowCount, shares, [&](std::size_t from, std::size_t to, std::size_t) {
        std::size_t mine = 0;
        for (std::size_t row = begin + from; row < begin + to; ++row) {
            if ((row - begin - from) % kRowsBetweenChecks == kRowsBetweenChecks - 1
                && capture::cancelRequested(progress)) {
                cancelled.store(true, std::memory_order_relaxed);
                return;
            }
            const std::uint32_t packet = order[row];
            if (packet < m_packets)
                std::atomic_ref(m_bits[packet / 64]).fetch_or(std::uint64_t(1) << (packet % 64), std::memory_order_relaxed);
            else
                ++mine;
        }
        outside.fetch_add(mine, std::memory_order_relaxed);
    });
    if (cancelled.load()) {
        *this = PacketSet();
        return;
    }
    m_rowsOutside = outside.load();
    m_ranks.resize(m_bits.size());
    std::size_t before = 0;
    for (std::size_t word = 0; word < m_bits.size(); ++word) {
        m_ranks[word] = std::uint32_t(before);
        before += std::size_t(__builtin_popcountll(m_bits[word]));
    }
    m_size = before;
}

std::vector<std::uint32_t> PacketSet::packets() const
{
    std::vector<std::uint32_t> all;
    all.reserve(m_size);
    forEach(0, m_packets, [&all](std::uint32_t packet, std::size_t) { all.push_back(packet); });
    return all;
}

std::vector<std::uint32_t> packetsInFileOrder(const EventRows &rows, capture::JobProgress *progress)
{
    const PacketSet set(rows, 0, rows.order().size(), progress);
    if (capture::cancelRequested(progress))
        return {};
    return set.packets();
}

bool SearchBlocks::next(std::size_t &begin, std::size_t &end)
{
    if (m_begin >= m_count)
        return false;
    const std::size_t rest = m_count - m_begin;
    std::size_t size = m_size;
    // The first block stays small whatever the list's length.
    if (size >= rest || (size > kFirstRows && size * kLastShare > m_count))
        size = rest;
    begin = m_begin;
    end = m_begin + size;
    m_begin = end;
    m_size *= kGrowth;
    return true;
}

} // namespace fileorder
