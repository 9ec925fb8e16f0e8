#include "ui/sort_class.h"

#include "ui/bulk_allocator.h"
#include "ui/list_text_search.h"
#include "ui/parallel_blocks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kPrefixBytes = 16;
// Rows between two looks at the cancel request.
constexpr std::size_t kBlockRows = 65536;

// A row, the first 16 bytes of its folded cell as two big-endian integers,
// and its cell's length capped at 17 ("longer than the prefix"). Ordered by
// prefix, then by length, so a cell sorts before the longer cells it begins;
// ties are broken by the present row, so equal cells keep their order.
struct Entry
{
    std::uint64_t high;
    std::uint64_t low;
    std::uint32_t row;
    std::uint32_t length;
};
using Entries = std::vector<Entry, BulkAllocator<Entry>>;

std::uint64_t bigEndian(const char *bytes)
{
    std::uint64_t value;
    std::memcpy(&value, bytes, 8);
    return __builtin_bswap64(value);
}

bool prefixLess(const Entry &a, const Entry &b)
{
    if (a.high != b.high)
        return a.high < b.high;
    if (a.low != b.low)
        return a.low < b.low;
    return a.length < b.length;
}

bool samePrefix(const Entry &a, const Entry &b)
{
    return a.high == b.high && a.low == b.low && a.length == b.length;
}

struct EntryOrder
{
    bool ascending;
    bool operator()(const Entry &a, const Entry &b) const
    {
        if (!samePrefix(a, b))
            return ascending ? prefixLess(a, b) : prefixLess(b, a);
        return a.row < b.row;
    }
};

// Sorts blocks on every core, then merges them pairwise, looking at the
// cancel request between steps. False when cancelled.
bool parallelSort(Entries &entries, EntryOrder order, capture::JobProgress *progress)
{
    const std::size_t count = entries.size();
    constexpr std::size_t kSortBlock = 1 << 19;
    parallel::forEachBlock(count, kSortBlock, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        std::sort(entries.begin() + std::ptrdiff_t(begin), entries.begin() + std::ptrdiff_t(end), order);
        if (progress)
            progress->addDone(end - begin);
        return true;
    });
    if (capture::cancelRequested(progress))
        return false;
    if (count <= kSortBlock)
        return true;
    Entries merged(count);
    for (std::size_t width = kSortBlock; width < count; width *= 2) {
        const std::size_t pair = 2 * width;
        parallel::forEachBlock(count, pair, [&](std::size_t begin, std::size_t end) {
            if (capture::cancelRequested(progress))
                return false;
            const auto first = entries.begin() + std::ptrdiff_t(begin);
            const auto middle = entries.begin() + std::ptrdiff_t(std::min(end, begin + width));
            const auto last = entries.begin() + std::ptrdiff_t(end);
            std::merge(first, middle, middle, last, merged.begin() + std::ptrdiff_t(begin), order);
            return true;
        });
        if (capture::cancelRequested(progress))
            return false;
        entries.swap(merged);
    }
    return true;
}

} // namespace

CSortClass::CSortClass(EventRows rows, int column, [[maybe_unused]] Kind kind)
    : m_rows(std::move(rows))
    , m_column(column)
{ }

std::vector<std::uint32_t> CSortClass::sort(bool ascending, capture::JobProgress *progress) const
{
    const std::vector<std::uint32_t> &order = m_rows.order();
    const std::size_t count = order.size();
    if (progress)
        progress->setTotal(3 * std::uint64_t(count));

    // Cells are formatted in file order: the packets are then read from the
    // capture front to back instead of jumping about in it.
    std::vector<std::uint32_t, BulkAllocator<std::uint32_t>> rowOfPacket(m_rows.offsets().size(), kNoRow);
    for (std::size_t row = 0; row < count; ++row) {
        if (order[row] < rowOfPacket.size())
            rowOfPacket[order[row]] = std::uint32_t(row);
    }
    Entries entries(count);
    for (std::size_t row = 0; row < count; ++row)
        entries[row] = Entry { 0, 0, std::uint32_t(row), 0 };
    parallel::forEachBlock(rowOfPacket.size(), kBlockRows, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        std::string cell;
        char prefix[kPrefixBytes];
        for (std::size_t packet = begin; packet < end; ++packet) {
            const std::uint32_t row = rowOfPacket[packet];
            if (row == kNoRow)
                continue;
            m_rows.packetCellText(std::uint32_t(packet), m_column, cell);
            listsearch::foldCase(cell);
            std::memset(prefix, 0, sizeof prefix);
            std::memcpy(prefix, cell.data(), std::min(cell.size(), kPrefixBytes));
            entries[row] = Entry { bigEndian(prefix), bigEndian(prefix + 8), row,
                std::uint32_t(std::min(cell.size(), kPrefixBytes + 1)) };
        }
        if (progress)
            progress->addDone(end - begin);
        return true;
    });
    const EntryOrder entryOrder { ascending };
    if (capture::cancelRequested(progress) || !parallelSort(entries, entryOrder, progress))
        return {};

    // Runs of rows whose prefixes tie with more text to come: order them by their whole cells.
    std::vector<std::pair<std::size_t, std::size_t>> ties;
    for (std::size_t first = 0; first < count;) {
        std::size_t last = first + 1;
        while (last < count && samePrefix(entries[last], entries[first]))
            ++last;
        if (last - first > 1 && entries[first].length > kPrefixBytes)
            ties.emplace_back(first, last);
        first = last;
    }
    parallel::forEachBlock(ties.size(), 16, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        std::vector<std::string> cells;
        std::vector<std::uint32_t> index;
        for (std::size_t t = begin; t < end; ++t) {
            const auto [first, last] = ties[t];
            cells.resize(last - first);
            index.resize(last - first);
            for (std::size_t i = first; i < last; ++i) {
                m_rows.cellText(int(entries[i].row), m_column, cells[i - first]);
                listsearch::foldCase(cells[i - first]);
                index[i - first] = std::uint32_t(i - first);
            }
            std::sort(index.begin(), index.end(), [&](std::uint32_t a, std::uint32_t b) {
                const int compared = std::string_view(cells[a]).substr(kPrefixBytes).compare(
                    std::string_view(cells[b]).substr(kPrefixBytes));
                if (compared != 0)
                    return ascending ? compared < 0 : compared > 0;
                return entries[first + a].row < entries[first + b].row;
            });
            std::vector<Entry> run(entries.begin() + std::ptrdiff_t(first), entries.begin() + std::ptrdiff_t(last));
            for (std::size_t i = 0; i < run.size(); ++i)
                entries[first + i] = run[index[i]];
        }
        return true;
    });
    if (capture::cancelRequested(progress))
        return {};

    std::vector<std::uint32_t> packets(count);
    for (std::size_t i = 0; i < count; ++i)
        packets[i] = order[entries[i].row];
    return packets;
}
