#include "ui/sort_class.h"

#include "ui/background_release.h"
#include "ui/bulk_allocator.h"
#include "ui/list_text_search.h"
#include "capture/parallel_blocks.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Packets formatted between two looks at the cancel request.
constexpr std::size_t kBlockRows = 65536;

// A row with the next bytes of its key as big-endian integers, and how many
// key bytes are left from there (capped at one more than the chunk: "more
// than the chunk"). Rows are ordered by chunk, then by what is left, so a key
// that ends sorts before the longer keys it begins. The first round over all
// rows takes sixteen bytes, to keep the array small; the rounds over tied
// runs take thirty-two, so long cells that begin alike need fewer of them.
template <std::size_t Words>
struct KeyEntry
{
    static constexpr std::size_t kChunk = 8 * Words;
    std::uint64_t words[Words];
    std::uint32_t row;
    std::uint32_t left;
};
using Entry = KeyEntry<2>;
using WideEntry = KeyEntry<4>;
using Entries = ZeroedArray<Entry>;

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
    ZeroedArray<Span> spans;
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
    template <std::size_t Words>
    bool operator()(const KeyEntry<Words> &a, const KeyEntry<Words> &b) const
    {
        for (std::size_t w = 0; w < Words; ++w) {
            if (a.words[w] != b.words[w])
                return ascending ? a.words[w] < b.words[w] : a.words[w] > b.words[w];
        }
        if (a.left != b.left)
            return ascending ? a.left < b.left : a.left > b.left;
        return a.row < b.row;
    }
};

// Thrown out of a sort step when the job is cancelled: one step over
// millions of rows has no place of its own to stop at.
struct SortCancelled
{ };

// Sorts entries by EntryOrder; false when the job was cancelled meanwhile.
template <std::size_t Words>
bool sortEntries(KeyEntry<Words> *entries, std::size_t count, bool ascending, capture::JobProgress *progress)
{
    std::uint32_t comparisons = 0; // shared by the sort's copies of the order
    const auto order = [ascending, progress, &comparisons](const KeyEntry<Words> &a, const KeyEntry<Words> &b) {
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

// Entries worth sorting on more than one core.
constexpr std::size_t kSplitSortEntries = 65536;

// Sorts entries as sortEntries does, on up to cores threads: the range is
// split at the median of a spread of samples and each part sorted on cores
// of its own. Entries are all distinct (the row decides), so both parts shrink.
bool sortEntriesOnCores(Entry *entries, std::size_t count, bool ascending, capture::JobProgress *progress,
    unsigned cores)
{
    if (cores < 2 || count < kSplitSortEntries)
        return sortEntries(entries, count, ascending, progress);
    const EntryOrder order { ascending };
    constexpr std::size_t kSamples = 255;
    std::vector<Entry> samples(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i)
        samples[i] = entries[i * (count / kSamples)];
    std::nth_element(samples.begin(), samples.begin() + kSamples / 2, samples.end(), order);
    const Entry pivot = samples[kSamples / 2];
    Entry *middle = std::partition(entries, entries + count, [&](const Entry &e) { return order(e, pivot); });
    // A failure to start a thread on either side reaches the caller, after
    // the other side has ended.
    bool firstSorted = false;
    std::exception_ptr firstFailed;
    std::thread first([&] {
        try {
            firstSorted = sortEntriesOnCores(entries, std::size_t(middle - entries), ascending, progress, cores / 2);
        } catch (...) {
            firstFailed = std::current_exception();
        }
    });
    bool secondSorted = false;
    try {
        secondSorted = sortEntriesOnCores(
            middle, std::size_t(entries + count - middle), ascending, progress, cores - cores / 2);
    } catch (...) {
        first.join();
        throw;
    }
    first.join();
    if (firstFailed)
        std::rethrow_exception(firstFailed);
    return firstSorted && secondSorted;
}

template <std::size_t Words>
bool tiedOnChunk(const KeyEntry<Words> &a, const KeyEntry<Words> &b)
{
    return std::equal(a.words, a.words + Words, b.words) && a.left == b.left;
}

// Sets an entry's chunk to the first bytes of rest, the key from some depth on.
template <std::size_t Words>
void setChunk(KeyEntry<Words> &entry, std::string_view rest)
{
    constexpr std::size_t kChunk = KeyEntry<Words>::kChunk;
    if (rest.size() >= kChunk) {
        std::memcpy(entry.words, rest.data(), kChunk);
        for (std::uint64_t &word : entry.words)
            word = __builtin_bswap64(word); // big-endian: byte order is number order
    } else {
        std::fill(entry.words, entry.words + Words, 0);
        for (std::size_t b = 0; b < rest.size(); ++b)
            entry.words[b / 8] |= std::uint64_t(static_cast<unsigned char>(rest[b])) << (56 - 8 * (b % 8));
    }
    entry.left = std::uint32_t(std::min(rest.size(), kChunk + 1));
}

// Sets each entry's chunk to the key bytes from depth.
template <std::size_t Words>
void loadChunks(const Keys &keys, KeyEntry<Words> *entries, std::size_t count, std::size_t depth)
{
    constexpr std::size_t kPrefetchDistance = 16; // keys are scattered: ask for them early
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kPrefetchDistance < count)
            __builtin_prefetch(keys.of(entries[i + kPrefetchDistance].row).data() + depth);
        const std::string_view whole = keys.of(entries[i].row);
        setChunk(entries[i], whole.substr(std::min(depth, whole.size())));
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
template <std::size_t Words>
std::size_t sharedBytes(const Keys &keys, const KeyEntry<Words> *entries, std::size_t count, std::size_t depth)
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
// their keys, a chunk at a time, each round sorting only the runs the round
// before left tied, after skipping what all of a run share (a run of equal
// texts is then done in one round). False when cancelled.
bool sortWideRun(const Keys &keys, WideEntry *entries, std::size_t count, std::size_t depth, bool ascending,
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
    for (std::size_t from = 0; from < count;) {
        std::size_t to = from + 1;
        while (to < count && tiedOnChunk(entries[to], entries[from]))
            ++to;
        if (to - from > 1 && entries[from].left > WideEntry::kChunk
            && !sortWideRun(keys, entries + from, to - from, depth + WideEntry::kChunk, ascending, progress))
            return false;
        from = to;
    }
    return true;
}

// Orders a run of entries the first round left tied by the rest of their
// keys, in wider entries of the run's own (wide: room the caller reuses).
bool sortRun(const Keys &keys, Entry *entries, std::size_t count, std::size_t depth, bool ascending,
    capture::JobProgress *progress, std::vector<WideEntry> &wide)
{
    wide.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        wide[i].row = entries[i].row;
    if (!sortWideRun(keys, wide.data(), count, depth, ascending, progress))
        return false;
    for (std::size_t i = 0; i < count; ++i)
        entries[i].row = wide[i].row;
    return true;
}

// The whole sort, on every core: the entries' first chunks are loaded in
// parallel (unless the formatting set them already: chunksSet), the entries
// sorted on them on all cores, and the runs still tied then ordered in
// parallel, one by one. False when cancelled.
bool sortAll(const Keys &keys, Entries &entries, std::size_t depth, bool chunksSet, bool ascending,
    capture::JobProgress *progress)
{
    const std::size_t count = entries.size();
    constexpr std::size_t kLoadBlock = 65536;
    parallel::forEachBlock(chunksSet ? 0 : count, kLoadBlock, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        for (std::size_t i = begin; i < end; ++i)
            entries[i].row = std::uint32_t(i);
        loadChunks(keys, entries.data() + begin, end - begin, depth);
        return true;
    });
    if (capture::cancelRequested(progress)
        || !sortEntriesOnCores(entries.data(), count, ascending, progress, parallel::threadCount()))
        return false;
    struct Run
    {
        std::size_t begin;
        std::size_t size;
    };
    std::vector<Run> runs;
    for (std::size_t from = 0; from < count;) {
        std::size_t to = from + 1;
        while (to < count && tiedOnChunk(entries[to], entries[from]))
            ++to;
        if (to - from > 1 && entries[from].left > Entry::kChunk)
            runs.push_back(Run { from, to - from });
        from = to;
    }
    if (progress)
        progress->addDone(count / 2);
    constexpr std::size_t kRunBlock = 16;
    parallel::forEachBlock(runs.size(), kRunBlock, [&](std::size_t begin, std::size_t end) {
        std::vector<WideEntry> wide;
        for (std::size_t r = begin; r < end; ++r) {
            if (!sortRun(keys, entries.data() + runs[r].begin, runs[r].size, depth + Entry::kChunk, ascending,
                    progress, wide))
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
    // A packet's row is kept plus one, so that zero means "no row".
    ZeroedArray<std::uint32_t> rowAfterPacket(packets);
    parallel::forEachBlock(count, kBlockRows, [&](std::size_t begin, std::size_t end) {
        for (std::size_t row = begin; row < end; ++row) {
            if (order[row] < packets)
                rowAfterPacket[order[row]] = std::uint32_t(row + 1);
        }
        return true;
    });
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
    keys.spans = ZeroedArray<Keys::Span>(count);
    const std::size_t blockCount = (packets + kBlockRows - 1) / kBlockRows;
    keys.blocks.resize(blockCount);
    // What the keys of each block share: its first key, and how much of it;
    // and how many keys it holds.
    struct Shared
    {
        std::string first;
        std::size_t length = 0;
        bool any = false;
        std::size_t keys = 0;
    };
    // Each entry gets its row and first chunk as its key is made: the keys
    // mostly share nothing at their start, and then that chunk is the one
    // the sort begins with.
    entries = Entries(count);
    std::vector<Shared> sharedOfBlock(blockCount);
    const bool inSequence = m_rows.worthReadingInSequence(count);
    parallel::forEachBlock(packets, kBlockRows, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        Keys::Block &text = keys.blocks[begin / kBlockRows];
        Shared &shared = sharedOfBlock[begin / kBlockRows];
        text.reserve((end - begin) * 128); // most cells are shorter; untouched room costs nothing
        std::string cell;
        std::optional<capture::SequentialReader> reader;
        if (inSequence)
            reader.emplace(*m_rows.file());
        for (std::size_t packet = begin; packet < end; ++packet) {
            const std::uint32_t rowAfter = rowAfterPacket[packet];
            if (rowAfter == 0)
                continue;
            m_rows.packetCellText(std::uint32_t(packet), m_column, cell, reader ? &*reader : nullptr);
            listsearch::foldCase(cell);
            Entry &entry = entries[rowAfter - 1];
            entry.row = rowAfter - 1;
            setChunk(entry, cell);
            ++shared.keys;
            if (!shared.any) {
                shared.first = cell;
                shared.length = cell.size();
                shared.any = true;
            } else if (shared.length > 0) {
                shared.length
                    = sameBytes(shared.first.data(), cell.data(), std::min(shared.length, cell.size()));
            }
            // Where in the block for now: the block may still move as it grows.
            keys.spans[rowAfter - 1] = Keys::Span { text.size(), cell.size() };
            const std::size_t at = text.size();
            text.resize(at + cell.size()); // then one copy: inserting the range copies byte by byte
            std::memcpy(text.data() + at, cell.data(), cell.size());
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
            if (rowAfterPacket[packet] != 0)
                keys.spans[rowAfterPacket[packet] - 1].start += base;
        }
        return true;
    });

    // Bytes every key shares are skipped at once.
    std::size_t commonPrefix = std::numeric_limits<std::size_t>::max();
    std::size_t keysMade = 0;
    const Shared *firstShared = nullptr;
    for (const Shared &shared : sharedOfBlock) {
        keysMade += shared.keys;
        if (!shared.any)
            continue;
        if (!firstShared)
            firstShared = &shared;
        const std::size_t limit = std::min({ commonPrefix, shared.length, firstShared->first.size() });
        commonPrefix = sameBytes(firstShared->first.data(), shared.first.data(), limit);
    }
    if (!firstShared)
        commonPrefix = 0;
    if (!sortAll(keys, entries, commonPrefix, commonPrefix == 0 && keysMade == count, ascending, progress))
        return {};
    std::vector<std::uint32_t> sorted(count);
    parallel::forEachBlock(count, kBlockRows, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        for (std::size_t i = begin; i < end; ++i)
            sorted[i] = order[entries[i].row];
        return true;
    });
    if (capture::cancelRequested(progress))
        return {};
    return sorted;
}
