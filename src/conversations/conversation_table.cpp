#include "conversations/conversation_table.h"

#include "capture/parallel_blocks.h"
#include "conversations/application_detector.h"
#include "conversations/flow_tally.h"
#include "eventlist/event_rows.h"
#include "eventlist/file_order_pass.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <numeric>
#include <unordered_map>

namespace conversations {

namespace {

struct FragmentHash
{
    std::size_t operator()(const FragmentKey &key) const { return std::size_t(hashOf(key)); }
};

std::int64_t microsOf(const decode::PacketRecord &record)
{
    return record.seconds * 1000000 + std::int64_t(record.micros);
}

// An open-addressed map from a key to the index of its latest tally; the
// keys live in the tallies themselves.
class TallyIndex
{
public:
    explicit TallyIndex(std::size_t capacity = 1024) { reset(capacity); }

    void reset(std::size_t capacity)
    {
        std::size_t size = 16;
        while (size < capacity * 2)
            size *= 2;
        m_slots.assign(size, Slot {});
        m_used = 0;
    }

    // The index for key; kNone when there is none.
    template <typename Tallies>
    std::uint32_t find(const FlowKey &key, std::uint64_t hash, const Tallies &tallies) const
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask) {
            const Slot &slot = m_slots[i];
            if (slot.index == kNone)
                return kNone;
            if (slot.hash == std::uint32_t(hash >> 32) && tallies[slot.index].key == key)
                return slot.index;
        }
    }

    // Points key (known to be absent, or present) at index.
    template <typename Tallies>
    void set(const FlowKey &key, std::uint64_t hash, std::uint32_t index, const Tallies &tallies)
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.index == kNone) {
                slot = { std::uint32_t(hash >> 32), index };
                if (++m_used * 2 > m_slots.size())
                    grow(tallies);
                return;
            }
            if (slot.hash == std::uint32_t(hash >> 32) && tallies[slot.index].key == key) {
                slot.index = index;
                return;
            }
        }
    }

    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

private:
    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t index = kNone;
    };

    template <typename Tallies>
    void grow(const Tallies &tallies)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, Slot {});
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.index == kNone)
                continue;
            std::size_t i = std::size_t(hashOf(tallies[slot.index].key)) & mask;
            while (m_slots[i].index != kNone)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

// What one run of packets (a share of the file one worker takes) found.
struct RunResult
{
    std::vector<FlowTally> tallies; // in the order their first packets came
    // The first fragments of datagrams, by the tally they counted in.
    std::vector<std::pair<FragmentKey, std::uint32_t>> firstFragments;
    // Later fragments whose first fragment was not in the run: each a
    // one-packet tally of its addresses' other-IP conversation.
    std::vector<std::pair<FragmentKey, FlowTally>> laterFragments;
};

// Takes the runs' results as they come and merges them in file order, so
// that a TCP connection's parts meet in the order they were sent, while
// at most a few runs' results wait in memory.
class RunMerger
{
public:
    RunMerger(const fileorder::PacketSet &set)
    {
        const std::size_t runs = (set.packetCount() + fileorder::kRunPackets - 1) / fileorder::kRunPackets;
        m_results.resize(runs);
        m_expected.resize(runs);
        for (std::size_t r = 0; r < runs; ++r) {
            const std::size_t from = r * fileorder::kRunPackets;
            const std::size_t to = std::min(set.packetCount(), from + fileorder::kRunPackets);
            m_expected[r] = set.rank(std::uint32_t(to - 1)) + set.contains(std::uint32_t(to - 1))
                > set.rank(std::uint32_t(from));
        }
    }

    void deliver(std::size_t run, std::unique_ptr<RunResult> result)
    {
        {
            std::lock_guard<std::mutex> lock(m_resultsMutex);
            m_results[run] = std::move(result);
        }
        if (m_mergeMutex.try_lock()) {
            advance();
            m_mergeMutex.unlock();
        }
    }

    // Merges what is left; false when a run's result is missing (the pass stopped).
    bool finish()
    {
        std::lock_guard<std::mutex> lock(m_mergeMutex);
        advance();
        return m_frontier == m_results.size();
    }

    std::vector<FlowTally> &tallies() { return m_tallies; }

private:
    void advance()
    {
        while (m_frontier < m_results.size()) {
            if (!m_expected[m_frontier]) {
                ++m_frontier;
                continue;
            }
            std::unique_ptr<RunResult> result;
            {
                std::lock_guard<std::mutex> lock(m_resultsMutex);
                result = std::move(m_results[m_frontier]);
            }
            if (!result)
                return;
            merge(*result);
            ++m_frontier;
        }
    }

    void merge(const RunResult &run)
    {
        std::vector<std::uint32_t> placed(run.tallies.size());
        for (std::size_t i = 0; i < run.tallies.size(); ++i)
            placed[i] = mergeTally(run.tallies[i]);
        // A later fragment finds its datagram's first fragment only in an
        // earlier run: one of this run would have been found in the run.
        for (const auto &[fragment, tally] : run.laterFragments) {
            const auto first = m_fragments.find(fragment);
            if (first != m_fragments.end())
                addFragment(m_tallies[first->second], tally);
            else
                mergeTally(tally);
        }
        for (const auto &[fragment, tally] : run.firstFragments)
            m_fragments[fragment] = placed[tally];
    }

    // The packet of a later fragment, counted in its datagram's conversation.
    static void addFragment(FlowTally &into, const FlowTally &fragment)
    {
        // The fragment's direction in its own key: the datagram's key
        // orders the same two addresses the same way.
        const int direction = fragment.packets[0] ? 0 : 1;
        ++into.packets[direction];
        into.bytes[direction] += fragment.bytes[0] + fragment.bytes[1];
        into.firstMicros = std::min(into.firstMicros, fragment.firstMicros);
        into.lastMicros = std::max(into.lastMicros, fragment.lastMicros);
    }

    std::uint32_t mergeTally(const FlowTally &part)
    {
        const std::uint64_t hash = hashOf(part.key);
        const std::uint32_t found = m_index.find(part.key, hash, m_tallies);
        // A SYN after the same ends' connection closed opens a new one.
        const bool newConnection = found != TallyIndex::kNone && part.key.flowClass == FlowClass::Tcp
            && (part.flags & kStartsWithSyn) != 0 && m_tallies[found].closed();
        if (found != TallyIndex::kNone && !newConnection) {
            m_tallies[found].merge(part);
            return found;
        }
        const auto index = std::uint32_t(m_tallies.size());
        m_tallies.push_back(part);
        m_index.set(part.key, hash, index, m_tallies);
        return index;
    }

    std::mutex m_resultsMutex;
    std::mutex m_mergeMutex;
    std::vector<std::unique_ptr<RunResult>> m_results;
    std::vector<char> m_expected;
    std::size_t m_frontier = 0;
    std::vector<FlowTally> m_tallies;
    TallyIndex m_index;
    std::unordered_map<FragmentKey, std::uint32_t, FragmentHash> m_fragments;
};

// The state of one run: its tallies, kept in a map that lives with the
// thread so that its memory is allocated once.
class RunWorker
{
public:
    RunWorker(RunMerger &merger, const PacketTestMaker &makeTest)
        : m_merger(merger), m_result(std::make_unique<RunResult>())
    {
        if (makeTest)
            m_test = makeTest();
        runIndex().reset(fileorder::kRunPackets);
        runFragments().clear();
    }
    ~RunWorker()
    {
        if (m_run != kNoRun)
            m_merger.deliver(m_run, std::move(m_result));
    }
    RunWorker(const RunWorker &) = delete;
    RunWorker &operator=(const RunWorker &) = delete;

    void visit(std::uint32_t packet, const decode::PacketRecord *record)
    {
        if (m_run == kNoRun)
            m_run = packet / fileorder::kRunPackets;
        if (!record || (m_test && !m_test(*record)) || !classifyFlowPacket(*record, m_packet))
            return;
        const std::int64_t micros = microsOf(*record);
        const std::uint32_t wire = wireBytesOf(*record);
        std::vector<FlowTally> &tallies = m_result->tallies;
        if (m_packet.fragment == Fragment::Later) {
            const auto first = runFragments().find(m_packet.fragmentKey);
            if (first != runFragments().end()) {
                FlowTally &into = tallies[first->second];
                // The datagram's key orders the same two addresses as this one's.
                into.add(withKeyOf(into), packet, micros, wire, false);
                return;
            }
            FlowTally alone;
            alone.start(m_packet, packet, micros);
            alone.add(m_packet, packet, micros, wire, false);
            m_result->laterFragments.emplace_back(m_packet.fragmentKey, alone);
            return;
        }
        const std::uint64_t hash = hashOf(m_packet.key);
        std::uint32_t index = runIndex().find(m_packet.key, hash, tallies);
        // Every SYN that opens a connection starts a part of its own: whether
        // it opens a new conversation depends on what came before, which the
        // merge knows.
        const bool opens = m_packet.key.flowClass == FlowClass::Tcp
            && (m_packet.tcpFlags & (kTcpSyn | kTcpAck)) == kTcpSyn;
        if (index == TallyIndex::kNone || opens) {
            index = std::uint32_t(tallies.size());
            tallies.emplace_back();
            tallies.back().start(m_packet, packet, micros);
            runIndex().set(m_packet.key, hash, index, tallies);
        }
        tallies[index].add(m_packet, packet, micros, wire);
        if (m_packet.fragment == Fragment::First) {
            runFragments()[m_packet.fragmentKey] = index;
            m_result->firstFragments.emplace_back(m_packet.fragmentKey, index);
        }
    }

private:
    // The packet as part of into's conversation: only its direction and flags count there.
    FlowPacket withKeyOf(const FlowTally &into) const
    {
        FlowPacket p = m_packet;
        p.key = into.key;
        p.tcpFlags = 0; // a later fragment holds no TCP header
        return p;
    }

    static TallyIndex &runIndex()
    {
        thread_local TallyIndex index(fileorder::kRunPackets);
        return index;
    }
    static std::unordered_map<FragmentKey, std::uint32_t, FragmentHash> &runFragments()
    {
        thread_local std::unordered_map<FragmentKey, std::uint32_t, FragmentHash> fragments;
        return fragments;
    }

    static constexpr std::size_t kNoRun = ~std::size_t(0);
    RunMerger &m_merger;
    std::unique_ptr<RunResult> m_result;
    PacketTest m_test;
    FlowPacket m_packet;
    std::size_t m_run = kNoRun;
};

// One packet a conversation's detection is given.
struct DetectionPacket
{
    std::uint32_t packet;
    std::uint32_t tally;
};

// The detection packets of all tallies in file order: bucketed by run, each bucket sorted.
std::vector<DetectionPacket> detectionPacketsInFileOrder(const std::vector<FlowTally> &tallies, std::size_t packets)
{
    const std::size_t buckets = packets / fileorder::kRunPackets + 1;
    std::vector<std::size_t> starts(buckets + 1, 0);
    for (const FlowTally &tally : tallies) {
        for (std::uint8_t i = 0; i < tally.detectionCount; ++i)
            ++starts[tally.detection[i] / fileorder::kRunPackets + 1];
    }
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    std::vector<DetectionPacket> all(starts.back());
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::uint32_t t = 0; t < tallies.size(); ++t) {
        for (std::uint8_t i = 0; i < tallies[t].detectionCount; ++i)
            all[next[tallies[t].detection[i] / fileorder::kRunPackets]++] = { tallies[t].detection[i], t };
    }
    parallel::forEachBlock(buckets, 64, [&](std::size_t from, std::size_t to) {
        for (std::size_t b = from; b < to; ++b)
            std::sort(all.begin() + std::ptrdiff_t(starts[b]), all.begin() + std::ptrdiff_t(starts[b + 1]),
                [](const DetectionPacket &x, const DetectionPacket &y) { return x.packet < y.packet; });
        return true;
    });
    return all;
}

constexpr std::size_t kDetectionsBetweenChecks = 4096;

// Names each TCP and UDP tally's application. The tallies are shared out by
// index, each worker with its own detector walking all detection packets in
// file order and feeding those of its own tallies, so that every flow sees
// its packets in order on one thread.
bool detectApplications(const EventRows &rows, const std::vector<FlowTally> &tallies,
    std::vector<std::string> &applications, capture::JobProgress *progress)
{
    const std::vector<DetectionPacket> packets = detectionPacketsInFileOrder(tallies, rows.offsets().size());
    if (progress)
        progress->setTotal(progress->total() + packets.size());
    const std::size_t workers = parallel::threadCount();
    DetectorPool::Lease detectors = DetectorPool::lease(workers);
    std::vector<std::uint8_t> left(tallies.size());
    for (std::size_t t = 0; t < tallies.size(); ++t)
        left[t] = tallies[t].detectionCount;
    std::atomic<bool> cancelled { false };
    parallel::forEachShare(workers, workers, [&](std::size_t, std::size_t, std::size_t worker) {
        ApplicationDetector &detector = detectors[worker];
        if (!detector.valid())
            return;
        std::unordered_map<std::uint32_t, ndpi_flow_struct *> flows;
        decode::PacketRecord record;
        FlowPacket flowPacket;
        std::size_t mine = 0;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            if (i % kDetectionsBetweenChecks == kDetectionsBetweenChecks - 1) {
                if (capture::cancelRequested(progress)) {
                    cancelled.store(true);
                    break;
                }
                if (progress && worker == 0)
                    progress->addDone(kDetectionsBetweenChecks);
            }
            const DetectionPacket &p = packets[i];
            if (p.tally % workers != worker || left[p.tally] == 0)
                continue;
            ++mine;
            const bool last = --left[p.tally] == 0;
            auto flow = flows.find(p.tally);
            if (flow == flows.end()) {
                ndpi_flow_struct *state = detector.startFlow();
                if (!state) {
                    left[p.tally] = 0;
                    continue;
                }
                flow = flows.emplace(p.tally, state).first;
            }
            std::string name;
            bool decided = false;
            if (rows.packetRecord(p.packet, record) && classifyFlowPacket(record, flowPacket)
                && flowPacket.networkLength > 0) {
                const std::uint64_t millis = std::uint64_t(record.seconds) * 1000 + record.micros / 1000;
                decided = detector.feed(flow->second, record.bytes + flowPacket.networkOffset,
                    flowPacket.networkLength, millis, name);
            }
            if (!decided && last)
                name = detector.giveUp(flow->second);
            if (decided || last) {
                applications[p.tally] = std::move(name);
                left[p.tally] = 0;
                ApplicationDetector::endFlow(flow->second);
                flows.erase(flow);
            }
        }
        for (auto &[tally, state] : flows)
            ApplicationDetector::endFlow(state);
        (void)mine;
    });
    return !cancelled.load() && !capture::cancelRequested(progress);
}

Conversation conversationOf(const FlowTally &tally)
{
    Conversation c;
    c.key = tally.key;
    c.aIsHigh = tally.firstDirection == 1;
    c.state = tally.tcpState();
    c.firstPacket = tally.firstPacket;
    c.firstMicros = tally.firstMicros;
    c.lastMicros = tally.lastMicros;
    const int a = tally.firstDirection;
    c.packets[0] = tally.packets[a];
    c.packets[1] = tally.packets[1 - a];
    c.bytes[0] = tally.bytes[a];
    c.bytes[1] = tally.bytes[1 - a];
    return c;
}

} // namespace

std::optional<ConversationTable> conversationsOfRows(
    const EventRows &rows, capture::JobProgress *progress, const ConversationOptions &options)
{
    ConversationTable table;
    if (!rows.file() || rows.isHintRow())
        return table;
    const fileorder::PacketSet set(rows, 0, rows.order().size(), progress);
    if (capture::cancelRequested(progress))
        return std::nullopt;
    if (progress)
        progress->setTotal(set.size());
    RunMerger merger(set);
    const bool passed = fileorder::visitInFileOrder(
        rows, set, progress, [&] { return RunWorker(merger, options.packetTest); },
        [](RunWorker &worker, std::uint32_t packet, std::size_t, const decode::PacketRecord *record) {
            worker.visit(packet, record);
        });
    if (!passed || !merger.finish())
        return std::nullopt;
    std::vector<FlowTally> &tallies = merger.tallies();
    std::vector<std::string> applications(tallies.size());
    if (options.detectApplications && !detectApplications(rows, tallies, applications, progress))
        return std::nullopt;
    std::vector<std::uint32_t> order(tallies.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
        [&](std::uint32_t x, std::uint32_t y) { return tallies[x].firstPacket < tallies[y].firstPacket; });
    table.conversations.reserve(tallies.size());
    for (const std::uint32_t t : order) {
        table.conversations.push_back(conversationOf(tallies[t]));
        table.conversations.back().application = std::move(applications[t]);
    }
    std::vector<FlowTally>().swap(tallies);
    table.endpoints = endpointsOf(table.conversations);
    return table;
}

std::vector<Endpoint> endpointsOf(const std::vector<Conversation> &conversations)
{
    struct AddressKey
    {
        std::uint8_t family;
        std::uint8_t address[16];
        bool operator==(const AddressKey &other) const
        {
            return family == other.family && std::memcmp(address, other.address, 16) == 0;
        }
    };
    struct AddressHash
    {
        std::size_t operator()(const AddressKey &key) const
        {
            FlowKey asKey;
            asKey.family = key.family;
            std::memcpy(asKey.low, key.address, 16);
            return std::size_t(hashOf(asKey));
        }
    };
    std::vector<Endpoint> endpoints;
    std::unordered_map<AddressKey, std::uint32_t, AddressHash> index;
    const auto endpointOf = [&](const Conversation &c, bool a) -> Endpoint & {
        AddressKey key { c.key.family, {} };
        std::memcpy(key.address, c.address(a), c.key.addressLength());
        const auto [place, added] = index.emplace(key, std::uint32_t(endpoints.size()));
        if (added) {
            Endpoint e;
            e.family = key.family;
            std::memcpy(e.address, key.address, 16);
            e.firstPacket = c.firstPacket;
            e.firstMicros = c.firstMicros;
            e.lastMicros = c.lastMicros;
            endpoints.push_back(e);
        }
        return endpoints[place->second];
    };
    for (const Conversation &c : conversations) {
        const bool selfTalk = std::memcmp(c.address(true), c.address(false), c.key.addressLength()) == 0;
        for (const bool a : { true, false }) {
            if (!a && selfTalk)
                break;
            Endpoint &e = endpointOf(c, a);
            const int sent = a ? 0 : 1;
            e.packetsSent += selfTalk ? c.totalPackets() : c.packets[sent];
            e.bytesSent += selfTalk ? c.totalBytes() : c.bytes[sent];
            e.packetsReceived += selfTalk ? c.totalPackets() : c.packets[1 - sent];
            e.bytesReceived += selfTalk ? c.totalBytes() : c.bytes[1 - sent];
            e.packets += c.totalPackets();
            e.bytes += c.totalBytes();
            ++e.conversations;
            e.firstPacket = std::min(e.firstPacket, c.firstPacket);
            e.firstMicros = std::min(e.firstMicros, c.firstMicros);
            e.lastMicros = std::max(e.lastMicros, c.lastMicros);
        }
    }
    return endpoints;
}

} // namespace conversations
