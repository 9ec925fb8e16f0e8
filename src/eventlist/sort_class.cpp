#include "eventlist/sort_class.h"

#include "capture/parallel_blocks.h"
#include "eventlist/background_release.h"
#include "eventlist/bulk_allocator.h"
#include "eventlist/file_order_pass.h"
#include "eventlist/previous_row_times.h"
#include "eventlist/value_sort_key.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Packets formatted by one worker at a time.
constexpr std::size_t kBlockRows = 65536;
// Packets formatted between two looks at the cancel request.
constexpr std::size_t kPacketsBetweenChecks = 1024;

// A row's packet with the next bytes of its key as big-endian integers, and how many
// key bytes are left from there (capped at one more than the chunk: "more
// than the chunk"). Rows are ordered by chunk, then by what is left, so a key
// that ends sorts before the longer keys it begins. The first round over all
// rows takes twenty-four bytes, which tell most keys apart (a Comments key
// up to the TCP sequence number); the rounds over tied runs take thirty-two,
// so long cells that begin alike need fewer of them.
template <std::size_t Words>
struct KeyEntry
{
    static constexpr std::size_t kChunk = 8 * Words;
    std::uint64_t words[Words];
    std::uint32_t packet; // the row's place in the file: what decides a tie
    std::uint32_t left;
};
using Entry = KeyEntry<3>;
using WideEntry = KeyEntry<4>;
using Entries = ZeroedArray<Entry>;

// What each row's key holds past the first chunk, in the blocks the cores
// made the keys in, packet by packet; most keys hold nothing more.
struct Rests
{
    // Large blocks come straight from the kernel in huge pages: hundreds of
    // megabytes of keys in small pages cost a page fault each 4 KB.
    using Block = std::vector<char, BulkAllocator<char>>;
    std::vector<Block> blocks;
    ZeroedArray<std::uint32_t> startOfPacket; // in the packet's block
    std::string_view of(std::size_t packet) const
    {
        if (packet >= startOfPacket.size())
            return {};
        const Block &block = blocks[packet / kBlockRows];
        const std::size_t next = packet + 1;
        const std::size_t end
            = next % kBlockRows != 0 && next < startOfPacket.size() ? startOfPacket[next] : block.size();
        return std::string_view(block.data() + startOfPacket[packet], end - startOfPacket[packet]);
    }
};

// Row order of two entries: by chunk, then by what is left (a key that ends
// sorts before the longer keys it begins), then, for keys still tied, by
// packet, so rows with equal cells stand in file order in either direction,
// whatever order the list had before. With the packet in it no two entries
// compare equal, and any sort gives the one order.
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
        return a.packet < b.packet;
    }
};

// Thrown out of a sort step when the job is cancelled: one step over
// millions of rows has no place of its own to stop at.
struct SortCancelled
{ };

// Byte at of an entry's chunk (0 is the first, the most significant).
template <std::size_t Words>
std::uint8_t chunkByte(const KeyEntry<Words> &entry, std::size_t at)
{
    return std::uint8_t(entry.words[at / 8] >> (56 - 8 * (at % 8)));
}

// Entries few enough to be left to a comparison sort.
constexpr std::size_t kComparisonSortEntries = 256;

// Sorts entries that share their chunks' first depth bytes by EntryOrder:
// by the byte at depth into 256 buckets in place, each bucket then the same
// way from the next byte, until a bucket is small or its chunks are equal.
// A comparison sort guesses wrong at about every other comparison of
// scattered keys; a bucket pass does not guess, and two of them (count,
// then place) do the work of eight comparison rounds.
template <std::size_t Words, typename Order>
void bucketSort(KeyEntry<Words> *entries, std::size_t count, std::size_t depth, bool ascending, Order &order,
    capture::JobProgress *progress)
{
    std::size_t counts[256];
    for (;; ++depth) { // bytes every entry shares are passed over
        if (count <= kComparisonSortEntries || depth == KeyEntry<Words>::kChunk) {
            std::sort(entries, entries + count, order);
            return;
        }
        std::fill(std::begin(counts), std::end(counts), std::size_t(0));
        for (std::size_t i = 0; i < count; ++i)
            ++counts[chunkByte(entries[i], depth)];
        if (counts[chunkByte(entries[0], depth)] != count)
            break;
    }
    if (capture::cancelRequested(progress))
        throw SortCancelled {};
    std::size_t begins[256];
    std::size_t ends[256];
    std::size_t at = 0;
    for (std::size_t k = 0; k < 256; ++k) {
        const std::size_t byte = ascending ? k : 255 - k;
        begins[byte] = at;
        at += counts[byte];
        ends[byte] = at;
    }
    // Each entry is swapped straight into its bucket's next free place.
    std::size_t next[256];
    std::copy(std::begin(begins), std::end(begins), std::begin(next));
    for (std::size_t byte = 0; byte < 256; ++byte) {
        while (next[byte] < ends[byte]) {
            const std::uint8_t belongs = chunkByte(entries[next[byte]], depth);
            if (belongs == byte)
                ++next[byte];
            else
                std::swap(entries[next[byte]], entries[next[belongs]++]);
        }
    }
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if (counts[byte] > 1)
            bucketSort(entries + begins[byte], counts[byte], depth + 1, ascending, order, progress);
    }
}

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
        bucketSort(entries, count, 0, ascending, order, progress);
    } catch (const SortCancelled &) {
        return false; // the entries are in some order: the caller drops them
    }
    return true;
}

// Entries worth sorting on more than one core.
constexpr std::size_t kSplitSortEntries = 65536;

// Sorts entries as sortEntries does, on up to cores threads: the range is
// split at the median of a spread of samples and each part sorted on cores
// of its own. Entries are all distinct (the packet decides), so both parts shrink.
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

// Sets each entry's chunk to the key rest bytes from depth.
template <std::size_t Words>
void loadChunks(const Rests &rests, KeyEntry<Words> *entries, std::size_t count, std::size_t depth)
{
    constexpr std::size_t kPrefetchDistance = 16; // rests are scattered: ask for them early
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kPrefetchDistance < count)
            __builtin_prefetch(rests.of(entries[i + kPrefetchDistance].packet).data() + depth);
        const std::string_view whole = rests.of(entries[i].packet);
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

// How many bytes from depth every key rest of the entries shares. Stops at
// the first one that shares none: then the look cost next to nothing.
template <std::size_t Words>
std::size_t sharedBytes(const Rests &rests, const KeyEntry<Words> *entries, std::size_t count, std::size_t depth)
{
    const std::string_view first = rests.of(entries[0].packet);
    std::size_t shared = first.size() > depth ? first.size() - depth : 0;
    for (std::size_t i = 1; i < count && shared > 0; ++i) {
        const std::string_view other = rests.of(entries[i].packet);
        const std::size_t limit = std::min(shared, other.size() > depth ? other.size() - depth : 0);
        shared = sameBytes(first.data() + depth, other.data() + depth, limit);
    }
    return shared;
}

// Sorts entries whose key rests share their first depth bytes by what
// follows, a chunk at a time, each round sorting only the runs the round
// before left tied, after skipping what all of a run share (a run of equal
// keys is then done in one round). False when cancelled.
bool sortWideRun(const Rests &rests, WideEntry *entries, std::size_t count, std::size_t depth, bool ascending,
    capture::JobProgress *progress)
{
    if (count < 2)
        return true;
    if (capture::cancelRequested(progress))
        return false;
    depth += sharedBytes(rests, entries, count, depth);
    loadChunks(rests, entries, count, depth);
    if (!sortEntries(entries, count, ascending, progress))
        return false;
    for (std::size_t from = 0; from < count;) {
        std::size_t to = from + 1;
        while (to < count && tiedOnChunk(entries[to], entries[from]))
            ++to;
        if (to - from > 1 && entries[from].left > WideEntry::kChunk
            && !sortWideRun(rests, entries + from, to - from, depth + WideEntry::kChunk, ascending, progress))
            return false;
        from = to;
    }
    return true;
}

// Orders a run of entries the first round left tied by their key rests, in
// wider entries of the run's own (wide: room the caller reuses).
bool sortRun(const Rests &rests, Entry *entries, std::size_t count, bool ascending,
    capture::JobProgress *progress, std::vector<WideEntry> &wide)
{
    wide.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        wide[i].packet = entries[i].packet;
    if (!sortWideRun(rests, wide.data(), count, 0, ascending, progress))
        return false;
    for (std::size_t i = 0; i < count; ++i)
        entries[i].packet = wide[i].packet;
    return true;
}

// The sort of entries whose first chunks are set, on every core: the entries
// are sorted on them on all cores, and the runs still tied then ordered by
// their rests in parallel, one by one. False when cancelled.
bool sortAll(const Rests &rests, Entries &entries, bool ascending, capture::JobProgress *progress)
{
    const std::size_t count = entries.size();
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
            if (!sortRun(rests, entries.data() + runs[r].begin, runs[r].size, ascending, progress, wide))
                return false;
        }
        return true;
    });
    if (progress)
        progress->addDone(count - count / 2);
    return !capture::cancelRequested(progress);
}

} // namespace

CSortClass::CSortClass(EventRows rows, int column, Kind kind)
    : m_rows(std::move(rows))
    , m_column(column)
    , m_kind(kind)
{ }

std::vector<std::uint32_t> CSortClass::sort(bool ascending, capture::JobProgress *progress) const
{
    const std::vector<std::uint32_t> &order = m_rows.order();
    const std::size_t count = order.size();
    const std::size_t packets = m_rows.offsets().size();
    if (progress)
        progress->setTotal(2 * std::uint64_t(count));

    // Keys are made in file order, on every core: the packets are then read
    // from the capture front to back instead of jumping about in it.
    Rests rests;
    Entries entries(count);
    // The buffers (hundreds of megabytes for ten million rows) are given
    // back on a pool thread: that takes the kernel a while, and a cancelled
    // sort must end at once.
    struct ReleaseLater
    {
        Rests &rests;
        Entries &entries;
        ~ReleaseLater()
        {
            releaseInBackground(
                std::make_shared<Rests>(std::move(rests)), std::make_shared<Entries>(std::move(entries)));
        }
    } releaseLater { rests, entries };
    rests.startOfPacket = ZeroedArray<std::uint32_t>(packets);
    rests.blocks.resize((packets + kBlockRows - 1) / kBlockRows);
    // The packets shown, one bit each: the entries are filled in file order,
    // each packet's at its rank among them. The sort needs no row of theirs:
    // the order it makes is of packets, and so is the tie rule.
    const fileorder::PacketSet shown(m_rows, 0, count);
    std::size_t entryOfRowWithoutPacket = shown.size();
    for (std::size_t row = 0; entryOfRowWithoutPacket < count && row < count; ++row) {
        if (order[row] >= packets)
            entries[entryOfRowWithoutPacket++].packet = order[row]; // an empty key
    }
    // A time counted from the row above is one of the order the sort starts from.
    const decode::TimeBase sharedTime
        = m_column == decode::ColumnTimestamp ? m_rows.sharedTimeBase() : decode::TimeBase {};
    std::vector<std::int64_t> timeBases; // by rank
    if (m_column == decode::ColumnTimestamp && m_rows.timeFromRowAbove()
        && !rowtime::basesFromRowAbove(m_rows, shown, 0, count, timeBases, progress))
        return {};
    // Each entry gets its first chunk as its key is made; only what the
    // chunk cannot hold is kept, for the rows it leaves tied.
    const bool dense = count > 0 && fileorder::denseEnough(count, 0, std::uint32_t(packets - 1));
    parallel::forEachBlock(packets, kBlockRows, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        Rests::Block &block = rests.blocks[begin / kBlockRows];
        block.reserve((end - begin) * 64); // most keys need none; untouched room costs nothing
        Entry *entry = entries.data() + shown.rank(std::uint32_t(begin));
        std::string key;
        fileorder::PacketReader reader(m_rows, dense);
        decode::PacketRecord record;
        for (std::size_t packet = begin; packet < end; ++packet) {
            if ((packet - begin) % kPacketsBetweenChecks == kPacketsBetweenChecks - 1
                && capture::cancelRequested(progress))
                return false;
            rests.startOfPacket[packet] = std::uint32_t(block.size());
            if (!shown.contains(std::uint32_t(packet)))
                continue;
            entry->packet = std::uint32_t(packet);
            const bool read = reader.record(std::uint32_t(packet), record);
            const decode::TimeBase time = timeBases.empty()
                ? sharedTime
                : decode::TimeBase::since(timeBases[std::size_t(entry - entries.data())]);
            if (m_kind == Kind::Value && valuesort::hasValueKeys(m_column)) {
                key.clear();
                valuesort::appendValueKey(
                    key, m_column, std::uint32_t(packet), read ? &record : nullptr, time);
            } else {
                EventRows::recordSortKey(
                    read ? &record : nullptr, std::uint32_t(packet), m_column, key, time);
            }
            setChunk(*entry++, key);
            if (key.size() > Entry::kChunk) {
                const std::size_t at = block.size();
                const std::size_t more = key.size() - Entry::kChunk;
                block.resize(at + more); // then one copy: inserting the range copies byte by byte
                std::memcpy(block.data() + at, key.data() + Entry::kChunk, more);
            }
        }
        // Only what the keys took stays: the room reserved up front is in huge pages.
        releaseRoomPastSize(block);
        if (progress)
            progress->addDone(end - begin);
        return true;
    });
    if (capture::cancelRequested(progress) || !sortAll(rests, entries, ascending, progress))
        return {};
    releaseInBackground(std::make_shared<Rests>(std::move(rests)));
    std::vector<std::uint32_t> sorted = hugePagedVector<std::uint32_t>(count);
    parallel::forEachBlock(count, kBlockRows, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        for (std::size_t i = begin; i < end; ++i)
            sorted[i] = entries[i].packet;
        return true;
    });
    if (capture::cancelRequested(progress))
        return {};
    return sorted;
}
