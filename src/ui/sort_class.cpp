#include "ui/sort_class.h"

#include "ui/bulk_allocator.h"
#include "ui/list_text_search.h"
#include "capture/parallel_blocks.h"
#include "decode/event_row.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kChunk = 8; // key bytes compared as one integer
// Packets formatted between two looks at the cancel request.
constexpr std::size_t kBlockRows = 65536;

// A row with the next eight bytes of its key as a big-endian integer, and how
// many key bytes are left from there (capped at nine: "more than the chunk").
// Rows are ordered by chunk, then by what is left, so a key that ends sorts
// before the longer keys it begins.
struct Entry
{
    std::uint64_t chunk;
    std::uint32_t row;
    std::uint32_t left;
};
using Entries = std::vector<Entry, BulkAllocator<Entry>>;

// Every row's folded cell text, back to back, and where each row's text is.
struct Keys
{
    struct Span
    {
        std::uint64_t start;
        std::uint32_t length;
    };
    std::vector<char, BulkAllocator<char>> text;
    std::vector<Span, BulkAllocator<Span>> spans;
    std::string_view of(std::uint32_t row) const
    {
        return std::string_view(text.data() + spans[row].start, spans[row].length);
    }
};

// Sorts entries [begin, end), whose keys share their first depth bytes, by
// the rest of their keys: eight bytes at a time, each round sorting only the
// runs the round before left tied. Every round is a stable sort, so rows with
// equal keys keep their present order. False when cancelled.
bool sortRange(const Keys &keys, Entries &entries, std::size_t begin, std::size_t end,
    std::size_t depth, bool ascending, capture::JobProgress *progress)
{
    if (capture::cancelRequested(progress))
        return false;
    constexpr std::size_t kPrefetchDistance = 16; // keys are scattered: ask for them early
    for (std::size_t i = begin; i < end; ++i) {
        if (i + kPrefetchDistance < end)
            __builtin_prefetch(keys.text.data() + keys.spans[entries[i + kPrefetchDistance].row].start + depth);
        Entry &entry = entries[i];
        const std::string_view whole = keys.of(entry.row);
        const std::string_view rest = whole.substr(std::min(depth, whole.size()));
        std::uint64_t chunk = 0;
        for (std::size_t b = 0; b < kChunk; ++b)
            chunk = chunk << 8 | (b < rest.size() ? static_cast<unsigned char>(rest[b]) : 0u);
        entry.chunk = chunk;
        entry.left = std::uint32_t(std::min(rest.size(), kChunk + 1));
    }
    const auto less = [](const Entry &a, const Entry &b) {
        return a.chunk != b.chunk ? a.chunk < b.chunk : a.left < b.left;
    };
    const auto first = entries.begin() + std::ptrdiff_t(begin);
    const auto last = entries.begin() + std::ptrdiff_t(end);
    if (ascending)
        std::stable_sort(first, last, less);
    else
        std::stable_sort(first, last, [&less](const Entry &a, const Entry &b) { return less(b, a); });
    // Runs tied on a full chunk with more to come are ordered by the next bytes.
    for (std::size_t from = begin; from < end;) {
        std::size_t to = from + 1;
        while (to < end && entries[to].chunk == entries[from].chunk && entries[to].left == entries[from].left)
            ++to;
        if (to - from > 1 && entries[from].left > kChunk
            && !sortRange(keys, entries, from, to, depth + kChunk, ascending, progress))
            return false;
        from = to;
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
    const std::size_t packets = m_rows.offsets().size();
    if (progress)
        progress->setTotal(2 * std::uint64_t(count));

    // Cells are formatted in file order, on every core: the packets are then
    // read from the capture front to back instead of jumping about in it.
    std::vector<std::uint32_t, BulkAllocator<std::uint32_t>> rowOfPacket(packets, kNoRow);
    for (std::size_t row = 0; row < count; ++row) {
        if (order[row] < packets)
            rowOfPacket[order[row]] = std::uint32_t(row);
    }
    Keys keys;
    keys.spans.resize(count);
    std::vector<std::string> blockText((packets + kBlockRows - 1) / kBlockRows);
    const bool inSequence = m_rows.worthReadingInSequence(count);
    parallel::forEachBlock(packets, kBlockRows, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        std::string &text = blockText[begin / kBlockRows];
        std::string cell;
        std::optional<capture::SequentialReader> reader;
        if (inSequence)
            reader.emplace(*m_rows.file());
        for (std::size_t packet = begin; packet < end; ++packet) {
            const std::uint32_t row = rowOfPacket[packet];
            if (row == kNoRow)
                continue;
            if (reader) {
                cell.clear();
                decode::PacketRecord record;
                if (m_column >= 0 && m_column < decode::EventColumnCount
                    && reader->recordAt(m_rows.offsets()[packet], record))
                    decode::appendEventCell(cell, decode::EventColumn(m_column), record, packet);
            } else {
                m_rows.packetCellText(std::uint32_t(packet), m_column, cell);
            }
            listsearch::foldCase(cell);
            keys.spans[row] = Keys::Span { text.size(), std::uint32_t(cell.size()) };
            text += cell;
        }
        if (progress)
            progress->addDone(end - begin);
        return true;
    });
    if (capture::cancelRequested(progress))
        return {};
    // The blocks' texts back to back; each row's place moves by its block's start.
    std::size_t total = 0;
    for (const std::string &text : blockText)
        total += text.size();
    keys.text.resize(total);
    std::uint64_t base = 0;
    for (std::size_t block = 0; block < blockText.size(); ++block) {
        std::memcpy(keys.text.data() + base, blockText[block].data(), blockText[block].size());
        const std::size_t end = std::min(packets, (block + 1) * kBlockRows);
        for (std::size_t packet = block * kBlockRows; packet < end; ++packet) {
            if (rowOfPacket[packet] != kNoRow)
                keys.spans[rowOfPacket[packet]].start += base;
        }
        base += blockText[block].size();
        std::string().swap(blockText[block]);
    }

    // Bytes every key shares are skipped at once.
    std::size_t commonPrefix = 0;
    if (count > 0) {
        const std::string_view first = keys.of(0);
        commonPrefix = first.size();
        for (std::uint32_t row = 1; row < count && commonPrefix > 0; ++row) {
            const std::string_view other = keys.of(row);
            const std::size_t limit = std::min(commonPrefix, other.size());
            std::size_t same = 0;
            while (same < limit && first[same] == other[same])
                ++same;
            commonPrefix = same;
        }
    }
    Entries entries(count);
    for (std::uint32_t row = 0; row < count; ++row)
        entries[row].row = row;
    if (!sortRange(keys, entries, 0, count, commonPrefix, ascending, progress))
        return {};
    std::vector<std::uint32_t> sorted(count);
    for (std::size_t i = 0; i < count; ++i)
        sorted[i] = order[entries[i].row];
    if (progress)
        progress->addDone(count);
    return sorted;
}
