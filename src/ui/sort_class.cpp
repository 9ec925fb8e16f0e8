#include "ui/sort_class.h"

#include "ui/background_release.h"
#include "ui/bulk_allocator.h"
#include "ui/list_text_search.h"
#include "capture/parallel_blocks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kChunk = 16; // key bytes compared per round, as two integers
// Packets formatted between two looks at the cancel request.
constexpr std::size_t kBlockRows = 65536;

// A row with the next sixteen bytes of its key as two big-endian integers,
// and how many key bytes are left from there (capped at seventeen: "more
// than the chunk"). Rows are ordered by chunk, then by what is left, so a key
// that ends sorts before the longer keys it begins.
struct Entry
{
    std::uint64_t chunk; // the first eight bytes
    std::uint64_t chunkLow; // the next eight
    std::uint32_t row;
    std::uint32_t left;
};
using Entries = std::vector<Entry, BulkAllocator<Entry>>;

// Every row's folded cell text, in the blocks the cores formatted them in,
// and where each row's text is.
struct Keys
{
    struct Span
    {
        std::uintptr_t start; // the text's address; while formatting, its place in the block
        std::uint64_t length;
    };
    // Large blocks come straight from the kernel in huge pages: a gigabyte of
    // keys in small pages costs a quarter of a million page faults.
    using Block = std::vector<char, BulkAllocator<char>>;
    std::vector<Block> blocks;
    std::vector<Span, BulkAllocator<Span>> spans;
    std::string_view of(std::uint32_t row) const
    {
        return std::string_view(reinterpret_cast<const char *>(spans[row].start), spans[row].length);
    }
};

// Row order of two entries: by chunk, then by what is left (a key that ends
// sorts before the longer keys it begins), then, for keys still tied, by row,
// so rows with equal cells keep their present order in either direction.
// With the row in it no two entries compare equal, and any sort is stable.
struct EntryOrder
{
    bool ascending;
    bool operator()(const Entry &a, const Entry &b) const
    {
        if (a.chunk != b.chunk)
            return ascending ? a.chunk < b.chunk : a.chunk > b.chunk;
        if (a.chunkLow != b.chunkLow)
            return ascending ? a.chunkLow < b.chunkLow : a.chunkLow > b.chunkLow;
        if (a.left != b.left)
            return ascending ? a.left < b.left : a.left > b.left;
        return a.row < b.row;
    }
};

// Thrown out of a sort step when the job is cancelled: one step over a
// bucket of millions of rows has no place of its own to stop at.
struct SortCancelled
{ };

// Sorts entries by EntryOrder; false when the job was cancelled meanwhile.
bool sortEntries(Entry *entries, std::size_t count, bool ascending, capture::JobProgress *progress)
{
    std::uint32_t comparisons = 0; // shared by the sort's copies of the order
    const auto order = [ascending, progress, &comparisons](const Entry &a, const Entry &b) {
        if ((++comparisons & 0xFFFFu) == 0 && capture::cancelRequested(progress))
            throw SortCancelled {};
        return EntryOrder { ascending }(a, b);
    };
    try {
        std::sort(entries, entries + count, order);
    } catch (const SortCancelled &) {
        return false; // the entries are in some order: the caller drops them
    }
    return true;
}

bool tiedOnChunk(const Entry &a, const Entry &b)
{
    return a.chunk == b.chunk && a.chunkLow == b.chunkLow && a.left == b.left;
}

bool sortTiedRuns(const Keys &keys, Entry *entries, std::size_t count, std::size_t depth, bool ascending,
    capture::JobProgress *progress);

// Sets each entry's chunk to the sixteen key bytes from depth.
void loadChunks(const Keys &keys, Entry *entries, std::size_t count, std::size_t depth)
{
    constexpr std::size_t kPrefetchDistance = 16; // keys are scattered: ask for them early
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kPrefetchDistance < count)
            __builtin_prefetch(keys.of(entries[i + kPrefetchDistance].row).data() + depth);
        Entry &entry = entries[i];
        const std::string_view whole = keys.of(entry.row);
        const std::string_view rest = whole.substr(std::min(depth, whole.size()));
        std::uint64_t words[2] = { 0, 0 };
        if (rest.size() >= kChunk) {
            std::memcpy(words, rest.data(), kChunk);
            words[0] = __builtin_bswap64(words[0]); // big-endian: byte order is number order
            words[1] = __builtin_bswap64(words[1]);
        } else {
            for (std::size_t b = 0; b < kChunk; ++b)
                words[b / 8] = words[b / 8] << 8 | (b < rest.size() ? static_cast<unsigned char>(rest[b]) : 0u);
        }
        entry.chunk = words[0];
        entry.chunkLow = words[1];
        entry.left = std::uint32_t(std::min(rest.size(), kChunk + 1));
    }
}

// How many of the first limit bytes of a and b are the same, eight at a time.
std::size_t sameBytes(const char *a, const char *b, std::size_t limit)
{
    std::size_t same = 0;
    for (; same + 8 <= limit; same += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + same, 8);
        std::memcpy(&y, b + same, 8);
        if (x != y) // the lowest differing byte in memory order comes first
            return same + std::size_t(__builtin_ctzll(x ^ y) / 8);
    }
    while (same < limit && a[same] == b[same])
        ++same;
    return same;
}

// How many bytes from depth every key of the entries shares. Stops at the
// first key that shares none: then the look cost next to nothing.
std::size_t sharedBytes(const Keys &keys, const Entry *entries, std::size_t count, std::size_t depth)
{
    const std::string_view first = keys.of(entries[0].row);
    std::size_t shared = first.size() > depth ? first.size() - depth : 0;
    for (std::size_t i = 1; i < count && shared > 0; ++i) {
        const std::string_view other = keys.of(entries[i].row);
        const std::size_t limit = std::min(shared, other.size() > depth ? other.size() - depth : 0);
        shared = sameBytes(first.data() + depth, other.data() + depth, limit);
    }
    return shared;
}

// Sorts entries whose keys share their first depth bytes by the rest of
// their keys: sixteen bytes at a time, each round sorting only the runs the
// round before left tied, after skipping what all of a run share (a run of
// equal texts is then done in one round). False when cancelled.
bool sortRun(const Keys &keys, Entry *entries, std::size_t count, std::size_t depth, bool ascending,
    capture::JobProgress *progress)
{
    if (count < 2)
        return true;
    if (capture::cancelRequested(progress))
        return false;
    depth += sharedBytes(keys, entries, count, depth);
    loadChunks(keys, entries, count, depth);
    if (!sortEntries(entries, count, ascending, progress))
        return false;
    return sortTiedRuns(keys, entries, count, depth, ascending, progress);
}

// Orders each run of entries tied on their chunk, with more key to come, by
// the bytes after it.
bool sortTiedRuns(const Keys &keys, Entry *entries, std::size_t count, std::size_t depth, bool ascending,
    capture::JobProgress *progress)
{
    for (std::size_t from = 0; from < count;) {
        std::size_t to = from + 1;
        while (to < count && tiedOnChunk(entries[to], entries[from]))
            ++to;
        if (to - from > 1 && entries[from].left > kChunk
            && !sortRun(keys, entries + from, to - from, depth + kChunk, ascending, progress))
            return false;
        from = to;
    }
    return true;
}

// The whole sort, on every core: the entries' first chunks are loaded in
// parallel, spread into buckets by their first two bytes (in the order the
// sort wants), and the buckets are then sorted in parallel. False when
// cancelled.
bool sortAll(const Keys &keys, Entries &entries, std::size_t depth, bool ascending,
    capture::JobProgress *progress)
{
    const std::size_t count = entries.size();
    constexpr std::size_t kLoadBlock = 65536;
    parallel::forEachBlock(count, kLoadBlock, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        loadChunks(keys, entries.data() + begin, end - begin, depth);
        return true;
    });
    if (capture::cancelRequested(progress))
        return false;
    constexpr std::size_t kBuckets = 65536;
    const auto bucketOf = [ascending](const Entry &entry) {
        const std::size_t top = std::size_t(entry.chunk >> 48);
        return ascending ? top : kBuckets - 1 - top;
    };
    std::vector<std::size_t> starts(kBuckets + 1, 0);
    for (const Entry &entry : entries)
        ++starts[bucketOf(entry) + 1];
    for (std::size_t b = 0; b < kBuckets; ++b)
        starts[b + 1] += starts[b];
    {
        Entries spread(count);
        std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
        constexpr std::size_t kCancelLook = std::size_t(1) << 20;
        for (std::size_t i = 0; i < count; ++i) {
            if (i % kCancelLook == 0 && capture::cancelRequested(progress))
                return false;
            spread[next[bucketOf(entries[i])]++] = entries[i];
        }
        entries.swap(spread);
    }
    // Each bucket is sorted on its first chunk; the runs still tied are
    // noted and then ordered one by one, so a bucket holding most of the rows
    // (keys that begin alike) is spread over the cores too.
    struct Run
    {
        std::size_t begin;
        std::size_t size;
    };
    constexpr std::size_t kBucketBlock = 64;
    std::vector<std::vector<Run>> runsPerBlock((kBuckets + kBucketBlock - 1) / kBucketBlock);
    parallel::forEachBlock(kBuckets, kBucketBlock, [&](std::size_t begin, std::size_t end) {
        std::vector<Run> &runs = runsPerBlock[begin / kBucketBlock];
        for (std::size_t b = begin; b < end; ++b) {
            if (capture::cancelRequested(progress))
                return false;
            Entry *bucket = entries.data() + starts[b];
            const std::size_t size = starts[b + 1] - starts[b];
            if (!sortEntries(bucket, size, ascending, progress))
                return false;
            for (std::size_t from = 0; from < size;) {
                std::size_t to = from + 1;
                while (to < size && tiedOnChunk(bucket[to], bucket[from]))
                    ++to;
                if (to - from > 1 && bucket[from].left > kChunk)
                    runs.push_back(Run { starts[b] + from, to - from });
                from = to;
            }
        }
        return true;
    });
    if (capture::cancelRequested(progress))
        return false;
    std::vector<Run> runs;
    for (std::vector<Run> &block : runsPerBlock) {
        runs.insert(runs.end(), block.begin(), block.end());
        std::vector<Run>().swap(block);
    }
    if (progress)
        progress->addDone(count / 2);
    constexpr std::size_t kRunBlock = 16;
    parallel::forEachBlock(runs.size(), kRunBlock, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) {
            if (!sortRun(keys, entries.data() + runs[r].begin, runs[r].size, depth + kChunk, ascending, progress))
                return false;
        }
        return true;
    });
    if (progress)
        progress->addDone(count - count / 2);
    return !capture::cancelRequested(progress);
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
    Entries entries;
    // The buffers (a gigabyte and more for a long column of ten million rows)
    // are given back on a pool thread: that takes the kernel a while, and a
    // cancelled sort must end at once.
    struct ReleaseLater
    {
        Keys &keys;
        Entries &entries;
        ~ReleaseLater()
        {
            releaseInBackground(
                std::make_shared<Keys>(std::move(keys)), std::make_shared<Entries>(std::move(entries)));
        }
    } releaseLater { keys, entries };
    keys.spans.resize(count);
    keys.blocks.resize((packets + kBlockRows - 1) / kBlockRows);
    const bool inSequence = m_rows.worthReadingInSequence(count);
    parallel::forEachBlock(packets, kBlockRows, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        Keys::Block &text = keys.blocks[begin / kBlockRows];
        text.reserve((end - begin) * 128); // most cells are shorter; untouched room costs nothing
        std::string cell;
        std::optional<capture::SequentialReader> reader;
        if (inSequence)
            reader.emplace(*m_rows.file());
        for (std::size_t packet = begin; packet < end; ++packet) {
            const std::uint32_t row = rowOfPacket[packet];
            if (row == kNoRow)
                continue;
            m_rows.packetCellText(std::uint32_t(packet), m_column, cell, reader ? &*reader : nullptr);
            listsearch::foldCase(cell);
            // Where in the block for now: the block may still move as it grows.
            keys.spans[row] = Keys::Span { text.size(), cell.size() };
            text.insert(text.end(), cell.begin(), cell.end());
        }
        if (progress)
            progress->addDone(end - begin);
        return true;
    });
    if (capture::cancelRequested(progress))
        return {};
    // The blocks are complete: each row's place in its block becomes a pointer.
    parallel::forEachBlock(packets, kBlockRows, [&](std::size_t begin, std::size_t end) {
        const auto base = reinterpret_cast<std::uintptr_t>(keys.blocks[begin / kBlockRows].data());
        for (std::size_t packet = begin; packet < end; ++packet) {
            if (rowOfPacket[packet] != kNoRow) {
                Keys::Span &span = keys.spans[rowOfPacket[packet]];
                span.start += base;
            }
        }
        return true;
    });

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
    entries.resize(count);
    for (std::uint32_t row = 0; row < count; ++row)
        entries[row].row = row;
    if (!sortAll(keys, entries, commonPrefix, ascending, progress))
        return {};
    std::vector<std::uint32_t> sorted(count);
    constexpr std::size_t kCancelLook = std::size_t(1) << 20;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % kCancelLook == 0 && capture::cancelRequested(progress))
            return {};
        sorted[i] = order[entries[i].row];
    }
    return sorted;
}
