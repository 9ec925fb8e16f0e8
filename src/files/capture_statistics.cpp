#include "files/capture_statistics.h"

#include "capture/parallel_blocks.h"
#include "decode/event_row.h"
#include "decode/frame_kind.h"
#include "decode/row_summary.h"
#include "decode/text_append.h"
#include "decode/time_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace files {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kBucketLadder[] = { 1, 10, 60, 600, 3600, kDay, 10 * kDay, 100 * kDay, 1000 * kDay };

// Enough packets per worker that starting a thread pays off; also the stride
// at which workers report progress and look for a cancel.
constexpr std::size_t kSlice = 1 << 16;

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t packetMicros(const decode::PacketRecord &packet)
{
    return packet.seconds * kMicrosPerSecond + packet.micros;
}

// The bytes that decide a Source or Dest cell. A cell whose bytes are
// missing is empty, whatever the form: all such frames share one key.
struct AddressKey
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::uint8_t form = kMissing;
    static constexpr std::uint8_t kMissing = 0xFF;

    bool operator==(const AddressKey &) const = default;
};

// Packets per address key: open addressing in one flat array, since a node
// per key makes every packet's two lookups chase pointers.
class AddressCounts
{
public:
    struct Slot
    {
        AddressKey key;
        std::uint64_t packets = 0; // 0: the slot is free
    };

    void add(const AddressKey &key, std::uint64_t packets)
    {
        if (2 * (m_used + 1) > m_slots.size())
            grow();
        Slot &slot = find(key);
        if (slot.packets == 0) {
            slot.key = key;
            ++m_used;
        }
        slot.packets += packets;
    }
    const std::vector<Slot> &slots() const { return m_slots; }
    std::size_t size() const { return m_used; }

private:
    static std::size_t hash(const AddressKey &k)
    {
        // Addresses differ in a few bytes only: mix every bit into the low ones.
        std::uint64_t h = k.high ^ (k.low * 0xC2B2AE3D27D4EB4FULL) ^ k.form;
        h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDULL;
        h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ULL;
        return std::size_t(h ^ (h >> 33));
    }
    Slot &find(const AddressKey &key)
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.packets == 0 || slot.key == key)
                return slot;
        }
    }
    void grow()
    {
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(std::max<std::size_t>(64, 2 * m_slots.size())));
        for (const Slot &slot : old) {
            if (slot.packets != 0)
                find(slot.key) = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

AddressKey addressKeyOf(
    const decode::FrameLayout &layout, bool source, const decode::ByteReader &frame)
{
    const decode::AddressPlace place = decode::addressPlaceOf(layout, source);
    AddressKey key;
    if (place.form == decode::AddressForm::None)
        return key;
    const std::size_t length = decode::kAddressLength[std::size_t(place.form)];
    std::uint8_t bytes[16] = {};
    if (!frame.copy(place.offset, length, bytes))
        return key;
    key.form = std::uint8_t(place.form);
    std::memcpy(&key.high, bytes, 8);
    std::memcpy(&key.low, bytes + 8, 8);
    return key;
}

std::string addressText(const AddressKey &key)
{
    std::string text;
    if (key.form == AddressKey::kMissing)
        return text;
    std::uint8_t bytes[16];
    std::memcpy(bytes, &key.high, 8);
    std::memcpy(bytes + 8, &key.low, 8);
    decode::appendAddressText(text, { decode::AddressForm(key.form), 0 }, decode::ByteReader(bytes, sizeof bytes));
    return text;
}

// Protocol keys as a dense index: kind, then the number (or none).
constexpr std::size_t kNumbersPerKind = 257;
constexpr std::size_t kKinds = 6;
std::size_t protocolIndex(decode::ProtocolKey key)
{
    return std::size_t(key.kind) * kNumbersPerKind + std::size_t(key.number + 1);
}
decode::ProtocolKey protocolKeyAt(std::size_t index)
{
    return { decode::FrameKind(index / kNumbersPerKind), int(index % kNumbersPerKind) - 1 };
}

// Packets of one capture second in a row of the walk. Captures are mostly in
// time order, so runs are few and the time buckets need no second walk.
struct SecondRun
{
    std::int64_t second;
    PacketsAndBytes total;
};
// Beyond this many runs per worker (timestamps badly out of order) the runs
// are dropped and the buckets are counted by a second walk instead.
constexpr std::size_t kMaxRuns = 1 << 16;

// The record offset of the i-th packet counted.
struct PacketOffsets
{
    std::span<const std::uint64_t> offsets;
    const std::vector<std::uint32_t> *packets;

    std::size_t size() const { return packets ? packets->size() : offsets.size(); }
    std::uint64_t operator[](std::size_t i) const { return packets ? offsets[(*packets)[i]] : offsets[i]; }
};

// One worker's share of the first pass.
struct Partial
{
    std::vector<SecondRun> runs;
    bool runsKept = true;
    std::vector<PacketsAndBytes> protocols = std::vector<PacketsAndBytes>(kKinds * kNumbersPerKind);
    AddressCounts sources;
    AddressCounts destinations;
    PacketsAndBytes total;
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
};

std::size_t workerCount(std::size_t packets)
{
    return parallel::shareCount(packets, kSlice);
}

void addToRuns(Partial &out, const decode::PacketRecord &packet)
{
    if (!out.runs.empty() && out.runs.back().second == packet.seconds) {
        out.runs.back().total.add(packet);
    } else if (out.runs.size() < kMaxRuns) {
        out.runs.push_back({ packet.seconds, {} });
        out.runs.back().total.add(packet);
    } else {
        out.runsKept = false;
        out.runs = {};
    }
}

void countPacket(Partial &out, const decode::PacketRecord &packet)
{
    const decode::ByteReader frame = packet.reader();
    const decode::FrameLayout layout = decode::frameLayoutOf(packet.link, frame);
    out.protocols[protocolIndex(decode::protocolKeyOf(layout, frame))].add(packet);
    out.total.add(packet);
    out.sources.add(addressKeyOf(layout, true, frame), 1);
    out.destinations.add(addressKeyOf(layout, false, frame), 1);
    const std::int64_t t = packetMicros(packet);
    out.first = std::min(out.first, t);
    out.last = std::max(out.last, t);
    if (out.runsKept)
        addToRuns(out, packet);
}

void mergeCounts(AddressCounts &into, const AddressCounts &from)
{
    for (const AddressCounts::Slot &slot : from.slots()) {
        if (slot.packets != 0)
            into.add(slot.key, slot.packets);
    }
}

// The busiest addresses; ties broken by text so the order is the same each time.
std::vector<AddressTotal> topAddresses(const AddressCounts &counts)
{
    std::vector<std::pair<std::uint64_t, AddressKey>> ranked;
    ranked.reserve(counts.size());
    for (const AddressCounts::Slot &slot : counts.slots()) {
        if (slot.packets != 0)
            ranked.emplace_back(slot.packets, slot.key);
    }
    const auto busier = [](const auto &a, const auto &b) { return a.first > b.first; };
    if (ranked.size() > kTopAddresses) {
        std::nth_element(ranked.begin(), ranked.begin() + (kTopAddresses - 1), ranked.end(), busier);
        // Keep every address that ties with the tenth, then let the texts decide.
        const std::uint64_t tenth = ranked[kTopAddresses - 1].first;
        ranked.erase(std::partition(ranked.begin(), ranked.end(), [tenth](const auto &r) { return r.first >= tenth; }),
                     ranked.end());
    }
    std::vector<AddressTotal> top;
    for (const auto &[packets, key] : ranked)
        top.push_back({ addressText(key), packets });
    std::sort(top.begin(), top.end(), [](const AddressTotal &a, const AddressTotal &b) {
        return a.packets != b.packets ? a.packets > b.packets : a.text < b.text;
    });
    if (top.size() > kTopAddresses)
        top.resize(kTopAddresses);
    return top;
}

std::vector<ProtocolTotal> protocolTotals(const std::vector<PacketsAndBytes> &counts)
{
    // Several keys may share a word (TCP over IPv4 and over IPv6): merge by word.
    std::vector<ProtocolTotal> totals;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i].packets == 0)
            continue;
        std::string word;
        decode::appendProtocolWord(word, protocolKeyAt(i));
        auto same = std::find_if(totals.begin(), totals.end(), [&](const ProtocolTotal &t) { return t.word == word; });
        if (same == totals.end())
            same = totals.insert(totals.end(), { std::move(word), {} });
        same->total.add(counts[i]);
    }
    std::sort(totals.begin(), totals.end(), [](const ProtocolTotal &a, const ProtocolTotal &b) {
        return a.total.packets != b.total.packets ? a.total.packets > b.total.packets : a.word < b.word;
    });
    return totals;
}

std::string timestampText(std::int64_t micros)
{
    std::string text;
    decode::appendPacketTimeWithMicros(text, floorDiv(micros, kMicrosPerSecond),
                                       std::uint32_t(micros - floorDiv(micros, kMicrosPerSecond) * kMicrosPerSecond));
    return text;
}

std::string formatted(const char *format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

void appendLine(std::string &out, std::initializer_list<std::string_view> cells)
{
    for (std::string_view cell : cells) {
        out += cell;
        out.push_back('\t');
    }
    out += "\r\n";
}

// Merges the workers' counts into the figures. walkShare(w, false, visit)
// visits the packets of worker w's share again, for the time buckets when
// the runs were dropped; it returns false when cancelled. Nothing when cancelled.
template <typename WalkShare>
std::optional<CaptureStatistics> summarise(std::vector<Partial> &partials, const WalkShare &walkShare,
                                           capture::JobProgress *progress)
{
    const std::size_t workers = partials.size();
    Partial &all = partials.front();
    for (std::size_t w = 1; w < workers; ++w) {
        const Partial &p = partials[w];
        for (std::size_t i = 0; i < all.protocols.size(); ++i)
            all.protocols[i].add(p.protocols[i]);
        mergeCounts(all.sources, p.sources);
        mergeCounts(all.destinations, p.destinations);
        all.total.add(p.total);
        all.first = std::min(all.first, p.first);
        all.last = std::max(all.last, p.last);
    }

    CaptureStatistics stats;
    stats.total = all.total;
    stats.protocols = protocolTotals(all.protocols);
    stats.topSources = topAddresses(all.sources);
    stats.topDestinations = topAddresses(all.destinations);
    if (stats.total.packets == 0) {
        if (progress)
            progress->setDone(progress->total());
        return stats;
    }
    stats.firstMicros = all.first;
    stats.lastMicros = all.last;
    const std::int64_t firstSecond = floorDiv(all.first, kMicrosPerSecond);
    const std::int64_t lastSecond = floorDiv(all.last, kMicrosPerSecond);
    stats.bucketSeconds = chooseBucketSeconds(firstSecond, lastSecond);
    const std::int64_t firstBucket = floorDiv(firstSecond, stats.bucketSeconds);
    stats.bucketOrigin = firstBucket * stats.bucketSeconds;
    const std::size_t bucketCount = std::size_t(floorDiv(lastSecond, stats.bucketSeconds) - firstBucket + 1);

    const auto bucketOf = [&](std::int64_t second) {
        return std::size_t(floorDiv(second, stats.bucketSeconds) - firstBucket);
    };
    stats.buckets.assign(bucketCount, {});
    const bool runsKept = std::all_of(partials.begin(), partials.end(), [](const Partial &p) { return p.runsKept; });
    if (runsKept) {
        for (const Partial &p : partials) {
            for (const SecondRun &run : p.runs)
                stats.buckets[bucketOf(run.second)].add(run.total);
        }
    } else {
        // Second walk: the packets per bucket, now that the extremes are known.
        std::vector<std::vector<PacketsAndBytes>> perWorker(workers, std::vector<PacketsAndBytes>(bucketCount));
        parallel::forEachShare(workers, workers, [&](std::size_t w, std::size_t, std::size_t) {
            walkShare(w, false, [&buckets = perWorker[w], &bucketOf](const decode::PacketRecord &packet) {
                buckets[bucketOf(packet.seconds)].add(packet);
            });
        });
        if (capture::cancelRequested(progress))
            return std::nullopt;
        for (const auto &buckets : perWorker) {
            for (std::size_t b = 0; b < bucketCount; ++b)
                stats.buckets[b].add(buckets[b]);
        }
    }
    if (progress)
        progress->setDone(progress->total());
    return stats;
}

// Where a walk of records from one offset to another stopped.
struct WalkEnd
{
    std::uint64_t offset = 0; // the first record not visited (at or past the stop)
    bool damaged = false; // a record that cannot be read ends the capture at offset
    bool cancelled = false;
};

// Visits the records from the one at `from` (a record's offset) on, in file
// order, until one starts at or past stop or cannot be read.
template <typename Visit>
WalkEnd walkRecords(const capture::CaptureFile &file, std::uint64_t from, std::uint64_t stop,
                    capture::JobProgress *progress, bool reportProgress, const Visit &visit)
{
    WalkEnd end { from };
    decode::PacketRecord packet;
    capture::SequentialReader reader(file);
    std::uint64_t reported = from;
    for (std::size_t visited = 1; end.offset < stop; ++visited) {
        if (visited % kSlice == 0) {
            if (progress && reportProgress)
                progress->addDone(end.offset - reported);
            reported = end.offset;
            if (capture::cancelRequested(progress)) {
                end.cancelled = true;
                return end;
            }
        }
        if (!reader.recordAt(end.offset, packet)) {
            end.damaged = true;
            break;
        }
        visit(packet);
        end.offset = reader.stepOver(end.offset);
    }
    if (progress && reportProgress)
        progress->addDone(std::min(end.offset, stop) - std::min(reported, stop));
    return end;
}

// Whether a record plausibly starts at offset: it and the records after it
// have sane lengths and stamps. Only a guess, checked by the walk later.
bool looksLikeRecordChain(const capture::CaptureFile &file, std::uint64_t offset)
{
    constexpr int kChain = 16;
    const std::uint32_t fractionLimit = file.nanosecondStamps() ? 1000000000u : 1000000u;
    const std::uint32_t snap = file.snapLength();
    for (int i = 0; i < kChain && offset < file.sizeInBytes(); ++i) {
        capture::RawRecordHeader header;
        if (!file.rawHeaderAt(offset, header) || header.fraction >= fractionLimit
            || header.capturedLength > header.wireLength || (snap != 0 && header.capturedLength > snap))
            return false;
        offset += sizeof(std::uint32_t) * 4 + header.capturedLength;
    }
    return true;
}

// A record start found at or shortly after offset; 0 when none is found.
std::uint64_t recordStartNear(const capture::CaptureFile &file, std::uint64_t offset)
{
    constexpr std::uint64_t kSearch = std::uint64_t(1) << 20;
    const std::uint64_t end = std::min(file.sizeInBytes(), offset + kSearch);
    for (std::uint64_t at = offset; at < end; ++at) {
        if (looksLikeRecordChain(file, at))
            return at;
    }
    return 0;
}

} // namespace

std::int64_t chooseBucketSeconds(std::int64_t firstSecond, std::int64_t lastSecond)
{
    for (std::int64_t width : kBucketLadder) {
        if (floorDiv(lastSecond, width) - floorDiv(firstSecond, width) + 1 <= kMaxBuckets)
            return width;
    }
    return std::end(kBucketLadder)[-1];
}

std::string bucketWidthText(std::int64_t seconds)
{
    std::string text;
    if (seconds % kDay == 0) {
        decode::appendUnsigned(text, std::uint64_t(seconds / kDay));
        text += seconds == kDay ? " day" : " days";
    } else if (seconds % 3600 == 0) {
        decode::appendUnsigned(text, std::uint64_t(seconds / 3600));
        text += " h";
    } else if (seconds % 60 == 0) {
        decode::appendUnsigned(text, std::uint64_t(seconds / 60));
        text += " min";
    } else {
        decode::appendUnsigned(text, std::uint64_t(seconds));
        text += " s";
    }
    return text;
}

double bucketCoveredSeconds(const CaptureStatistics &stats, std::size_t bucket)
{
    const std::int64_t width = stats.bucketSeconds * kMicrosPerSecond;
    const std::int64_t start = (stats.bucketOrigin + std::int64_t(bucket) * stats.bucketSeconds) * kMicrosPerSecond;
    const std::int64_t covered = std::min(start + width, stats.lastMicros) - std::max(start, stats.firstMicros);
    return double(covered > 0 && covered < width ? covered : width) / double(kMicrosPerSecond);
}

std::optional<CaptureStatistics> computeCaptureStatistics(const capture::CaptureFile &file,
                                                          std::span<const std::uint64_t> recordOffsets,
                                                          const std::vector<std::uint32_t> *packets,
                                                          capture::JobProgress *progress)
{
    const PacketOffsets offsets { recordOffsets, packets };
    if (progress)
        progress->setTotal(offsets.size());
    const std::size_t workers = workerCount(offsets.size());
    // The packets of share w, visited in the order given; false when cancelled.
    const auto walkShare = [&](std::size_t w, bool reportProgress, const auto &visit) {
        const std::size_t share = (offsets.size() + workers - 1) / workers;
        const std::size_t begin = std::min(offsets.size(), w * share);
        const std::size_t end = std::min(offsets.size(), begin + share);
        decode::PacketRecord packet;
        capture::SequentialReader reader(file); // a share of the file, front to back
        for (std::size_t i = begin; i < end; ++i) {
            if ((i - begin) % kSlice == kSlice - 1) {
                if (progress && reportProgress)
                    progress->addDone(kSlice);
                if (capture::cancelRequested(progress))
                    return false;
            }
            if (reader.recordAt(offsets[i], packet))
                visit(packet);
        }
        return true;
    };
    std::vector<Partial> partials(workers);
    parallel::forEachShare(workers, workers, [&](std::size_t w, std::size_t, std::size_t) {
        walkShare(w, true, [&out = partials[w]](const decode::PacketRecord &packet) { countPacket(out, packet); });
    });
    if (capture::cancelRequested(progress))
        return std::nullopt;
    return summarise(partials, walkShare, progress);
}

std::optional<CaptureStatistics> computeFileStatistics(const capture::CaptureFile &file,
                                                       capture::JobProgress *progress, std::uint64_t shareBytes)
{
    const std::uint64_t size = file.sizeInBytes();
    const std::uint64_t first = std::min(file.firstRecordOffset(), size);
    if (progress)
        progress->setTotal(size - first);
    // One share of the file per core, each starting at a record found near
    // its first byte; the guesses are checked below against the walk from
    // the first record.
    const std::size_t workers = parallel::shareCount(std::size_t(size - first), std::size_t(shareBytes));
    std::vector<std::uint64_t> starts { first };
    for (std::size_t w = 1; w < workers; ++w) {
        const std::uint64_t guess = recordStartNear(file, first + (size - first) / workers * w);
        if (guess > starts.back())
            starts.push_back(guess);
    }
    starts.push_back(size);
    std::vector<Partial> partials(starts.size() - 1);
    std::vector<WalkEnd> ends(partials.size());
    std::atomic<bool> cancelled { false };
    parallel::forEachShare(partials.size(), partials.size(), [&](std::size_t w, std::size_t, std::size_t) {
        ends[w] = walkRecords(file, starts[w], starts[w + 1], progress, true,
                              [&out = partials[w]](const decode::PacketRecord &packet) { countPacket(out, packet); });
        if (ends[w].cancelled)
            cancelled = true;
    });
    if (cancelled || capture::cancelRequested(progress))
        return std::nullopt;
    // A share that did not end where the next one began shows where the
    // capture really goes on (a guess that was not a record) or ends (a
    // damaged record): the later shares' counts are dropped and that share
    // is walked on to the end of the file.
    for (std::size_t w = 0; w + 1 < partials.size(); ++w) {
        if (!ends[w].damaged && ends[w].offset == starts[w + 1])
            continue;
        partials.resize(w + 1);
        starts.resize(w + 2);
        starts[w + 1] = size;
        if (!ends[w].damaged) {
            const WalkEnd end = walkRecords(file, ends[w].offset, size, progress, true,
                                            [&out = partials[w]](const decode::PacketRecord &packet) {
                                                countPacket(out, packet);
                                            });
            if (end.cancelled)
                return std::nullopt;
        }
        break;
    }
    const auto walkShare = [&](std::size_t w, bool, const auto &visit) {
        return !walkRecords(file, starts[w], starts[w + 1], progress, false, visit).cancelled;
    };
    return summarise(partials, walkShare, progress);
}

std::string percentText(std::uint64_t part, std::uint64_t whole)
{
    return formatted("%.1f%%", whole ? 100.0 * double(part) / double(whole) : 0.0);
}

std::vector<std::pair<std::string, std::string>> statisticsSummaryRows(const CaptureStatistics &stats)
{
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back(statisticswords::kPackets, std::to_string(stats.total.packets));
    rows.emplace_back(statisticswords::kBytes, std::to_string(stats.total.bytes));
    const bool any = stats.total.packets > 0;
    rows.emplace_back("First packet", any ? timestampText(stats.firstMicros) : std::string());
    rows.emplace_back("Last packet", any ? timestampText(stats.lastMicros) : std::string());
    const std::int64_t duration = stats.lastMicros - stats.firstMicros;
    rows.emplace_back("Duration (s)", formatted("%.6f", double(duration) / double(kMicrosPerSecond)));
    // A rate over no time at all means nothing.
    const double seconds = double(duration) / double(kMicrosPerSecond);
    rows.emplace_back(statisticswords::kPacketRate, duration > 0 ? formatted("%.1f", double(stats.total.packets) / seconds) : "n/a");
    rows.emplace_back(statisticswords::kByteRate, duration > 0 ? formatted("%.1f", double(stats.total.bytes) / seconds) : "n/a");
    rows.emplace_back(statisticswords::kWireBytes, std::to_string(stats.total.wireBytes));
    rows.emplace_back(statisticswords::kWireByteRate,
                      duration > 0 ? formatted("%.1f", double(stats.total.wireBytes) / seconds) : "n/a");
    return rows;
}

std::string statisticsText(const CaptureStatistics &stats)
{
    using namespace statisticswords;
    std::string out;
    for (const auto &[label, value] : statisticsSummaryRows(stats))
        appendLine(out, { label, value });
    appendLine(out, { kProtocolOnTheWire, kBytes, kBytesShare });
    for (const ProtocolTotal &p : stats.protocols)
        appendLine(out, { p.word, std::to_string(p.total.wireBytes), percentText(p.total.wireBytes, stats.total.wireBytes) });
    appendLine(out, { kTopSources, kPackets });
    for (const AddressTotal &a : stats.topSources)
        appendLine(out, { a.text, std::to_string(a.packets) });
    appendLine(out, { kTopDestinations, kPackets });
    for (const AddressTotal &a : stats.topDestinations)
        appendLine(out, { a.text, std::to_string(a.packets) });
    appendLine(out, { kProtocol, kPackets, kPacketsShare, kBytes, kBytesShare });
    for (const ProtocolTotal &p : stats.protocols) {
        appendLine(out, { p.word, std::to_string(p.total.packets), percentText(p.total.packets, stats.total.packets),
                          std::to_string(p.total.bytes), percentText(p.total.bytes, stats.total.bytes) });
    }
    return out;
}

} // namespace files
