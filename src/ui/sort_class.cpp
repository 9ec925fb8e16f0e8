#include "ui/sort_class.h"

#include "ui/event_list_model.h"
#include "ui/list_text_search.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {
constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kChunk = 8; // key bytes compared as one integer
} // namespace

// A row with the next eight bytes of its key as a big-endian integer, and how
// many key bytes are left from there (capped at nine: "more than the chunk").
// Rows are ordered by chunk, then by what is left, so a key that ends sorts
// before the longer keys it begins.
struct CSortClass::Entry
{
    std::uint64_t chunk;
    std::uint32_t row;
    std::uint32_t left;
};

CSortClass::CSortClass(const EventListModel &model, int column, [[maybe_unused]] Kind kind)
    : m_packets(model.rowOrder())
    , m_keys(m_packets.size())
{
    // Cells are formatted in file order: the packets are then read from the
    // capture front to back instead of jumping about in it.
    std::vector<std::uint32_t, BulkAllocator<std::uint32_t>> rowOfPacket(
        model.recordOffsets().size(), kNoRow);
    for (std::size_t row = 0; row < m_packets.size(); ++row) {
        if (m_packets[row] < rowOfPacket.size())
            rowOfPacket[m_packets[row]] = std::uint32_t(row);
    }
    // Untouched capacity costs nothing, so room for long cells is cheap.
    m_text.reserve(m_packets.size() * 128);
    std::string cell;
    for (std::uint32_t row : rowOfPacket) {
        if (row == kNoRow)
            continue;
        model.cellText(int(row), column, cell);
        listsearch::foldCase(cell);
        m_keys[row] = Key { m_text.size(), std::uint32_t(cell.size()) };
        m_text.insert(m_text.end(), cell.begin(), cell.end());
    }
    if (!m_keys.empty()) {
        const std::string_view first = key(0);
        m_commonPrefix = first.size();
        for (std::uint32_t row = 1; row < m_keys.size() && m_commonPrefix > 0; ++row) {
            const std::string_view other = key(row);
            const std::size_t limit = std::min(m_commonPrefix, other.size());
            std::size_t same = 0;
            while (same < limit && first[same] == other[same])
                ++same;
            m_commonPrefix = same;
        }
    }
}

std::vector<std::uint32_t> CSortClass::sort(bool ascending) const
{
    Entries entries(m_packets.size());
    for (std::uint32_t row = 0; row < entries.size(); ++row)
        entries[row].row = row;
    sortRange(entries, 0, entries.size(), m_commonPrefix, ascending);
    std::vector<std::uint32_t> packets(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        packets[i] = m_packets[entries[i].row];
    return packets;
}

// Sorts entries [begin, end), whose keys share their first depth bytes, by
// the rest of their keys: eight bytes at a time, each round sorting only the
// runs the round before left tied. Every round is a stable sort, so rows with
// equal keys keep their present order.
void CSortClass::sortRange(
    Entries &entries, std::size_t begin, std::size_t end, std::size_t depth, bool ascending) const
{
    constexpr std::size_t kPrefetchDistance = 16; // keys are scattered: ask for them early
    for (std::size_t i = begin; i < end; ++i) {
        if (i + kPrefetchDistance < end)
            __builtin_prefetch(
                m_text.data() + m_keys[entries[i + kPrefetchDistance].row].start + depth);
        Entry &entry = entries[i];
        const std::string_view rest
            = key(entry.row).substr(std::min(depth, std::size_t(m_keys[entry.row].length)));
        std::uint64_t chunk = 0;
        for (std::size_t b = 0; b < kChunk; ++b)
            chunk = chunk << 8 | (b < rest.size() ? static_cast<unsigned char>(rest[b]) : 0u);
        entry.chunk = chunk;
        entry.left = std::uint32_t(std::min(rest.size(), kChunk + 1));
    }
    const auto less = [](const Entry &a, const Entry &b) {
        return a.chunk != b.chunk ? a.chunk < b.chunk : a.left < b.left;
    };
    if (ascending)
        std::stable_sort(
            entries.begin() + std::ptrdiff_t(begin), entries.begin() + std::ptrdiff_t(end), less);
    else
        std::stable_sort(entries.begin() + std::ptrdiff_t(begin),
            entries.begin() + std::ptrdiff_t(end),
            [&less](const Entry &a, const Entry &b) { return less(b, a); });
    // Runs tied on a full chunk with more to come are ordered by the next bytes.
    for (std::size_t first = begin; first < end;) {
        std::size_t last = first + 1;
        while (last < end && entries[last].chunk == entries[first].chunk
            && entries[last].left == entries[first].left)
            ++last;
        if (last - first > 1 && entries[first].left > kChunk)
            sortRange(entries, first, last, depth + kChunk, ascending);
        first = last;
    }
}
