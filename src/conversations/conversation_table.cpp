#include "conversations/conversation_table.h"

#include "capture/parallel_blocks.h"
#include "conversations/chunked_vector.h"
#include "conversations/flow_index.h"
#include "conversations/flow_tally.h"
#include "conversations/run_detection.h"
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

constexpr std::size_t kConversationRun = kConversationRunPackets;
constexpr std::size_t kLookAhead = kDetectionLookAhead;

// What one run of packets (a share of the file one worker takes) found.
struct RunResult
{
    ChunkedVector<FlowTally, kConversationRun>
        tallies; // in the order their first packets came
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
    RunMerger(const fileorder::PacketSet &set, DetectionPass *detection)
        : m_detection(detection)
    {
        const std::size_t runs
            = (set.packetCount() + kConversationRun - 1) / kConversationRun;
        m_results.resize(runs);
        m_expected.resize(runs);
        for (std::size_t r = 0; r < runs; ++r) {
            const std::size_t from = r * kConversationRun;
            const std::size_t to = std::min(set.packetCount(), from + kConversationRun);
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

    // The application of a tally's id.
    std::shared_ptr<const std::string> application(const FlowTally &tally) const
    {
        return m_detection ? m_detection->application(tally) : nullptr;
    }

    // The conversations' tallies, once finished; the lookups go.
    ChunkedVector<FlowTally> takeTallies()
    {
        m_index = FlowIndex();
        m_fragments.clear();
        return std::move(m_tallies);
    }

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
        redecide();
    }

    // The tallies whose detection merged parts brought more first packets to
    // are decided again: those packets were read a moment ago.
    void redecide()
    {
        std::sort(m_redecide.begin(), m_redecide.end());
        m_redecide.erase(std::unique(m_redecide.begin(), m_redecide.end()), m_redecide.end());
        for (const std::uint32_t t : m_redecide)
            m_detection->redecide(m_tallies[t]);
        m_redecide.clear();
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
        // A SYN after the same ends' connection ended opens a new one.
        const bool newConnection = found != FlowIndex::kNone && part.key.flowClass == FlowClass::Tcp
            && (part.flags & kStartsWithSyn) != 0 && m_tallies[found].endsBefore(part);
        if (found != FlowIndex::kNone && !newConnection) {
            FlowTally &into = m_tallies[found];
            const std::uint8_t detectionBefore = into.detectionCount;
            into.merge(part);
            // Packets the parts' detection followed it into are not new to it.
            if (m_detection && into.detectionPending && into.detectionCount > detectionBefore
                && into.detectionCount > into.detectionSeen)
                m_redecide.push_back(found);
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
    ChunkedVector<FlowTally> m_tallies;
    FlowIndex m_index;
    std::unordered_map<FragmentKey, std::uint32_t, FragmentHash> m_fragments;
    DetectionPass *m_detection;
    std::vector<std::uint32_t> m_redecide;
};

// The state of one run: its tallies, kept in a map that lives with the
// thread so that its memory is allocated once.
class RunWorker
{
public:
    RunWorker(RunMerger &merger, const PacketTestMaker &makeTest, DetectionPass *detection,
        const EventRows &rows, const fileorder::PacketSet &set)
        : m_merger(merger)
        , m_rows(rows)
        , m_set(set)
        , m_result(std::make_unique<RunResult>())
    {
        if (makeTest)
            m_test = makeTest();
        if (detection)
            m_detection.emplace(*detection);
        runIndex().reset(kConversationRun);
        runFragments().clear();
    }
    ~RunWorker()
    {
        if (m_run == kNoRun)
            return;
        if (m_detection) {
            lookAhead();
            m_detection->finish(m_result->tallies);
        }
        m_merger.deliver(m_run, std::move(m_result));
    }
    RunWorker(const RunWorker &) = delete;
    RunWorker &operator=(const RunWorker &) = delete;

    void visit(std::uint32_t packet, const decode::PacketRecord *record)
    {
        if (m_run == kNoRun)
            m_run = packet / kConversationRun;
        if (!record || (m_test && !m_test(*record)) || !classifyFlowPacket(*record, m_packet))
            return;
        const std::int64_t micros = microsOf(*record);
        const std::uint32_t wire = wireBytesOf(*record);
        auto &tallies = m_result->tallies;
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
        if (index == FlowIndex::kNone || opens) {
            const std::uint32_t previous = index;
            index = std::uint32_t(tallies.size());
            tallies.emplace_back();
            tallies.back().start(m_packet, packet, micros);
            runIndex().set(m_packet.key, hash, index, tallies);
            if (m_detection && previous != FlowIndex::kNone)
                joinOnto(index, previous);
        }
        FlowTally &tally = tallies[index];
        const std::uint8_t detectionBefore = tally.detectionCount;
        tally.add(m_packet, packet, micros, wire);
        if (m_detection) {
            if (tally.detectionCount > detectionBefore)
                m_detection->feed(tally, index, *record, m_packet);
            if (index < m_joins.size() && !m_joins[index].empty())
                feedJoined(index, *record);
        }
        if (m_packet.fragment == Fragment::First) {
            runFragments()[m_packet.fragmentKey] = index;
            m_result->firstFragments.emplace_back(m_packet.fragmentKey, index);
        }
    }

private:
    // A SYN opened part index on the ends of part previous. Should previous
    // (or a part before it whose packets previous joins) begin a conversation,
    // the merge joins index to it unless that ended first: then the part's
    // detection takes index's packets too.
    void joinOnto(std::uint32_t index, std::uint32_t previous)
    {
        auto &tallies = m_result->tallies;
        std::vector<std::uint32_t> joins;
        const auto consider = [&](std::uint32_t part) {
            if (!m_detection->deciding(part))
                return;
            if (endsBefore(part, tallies[index]))
                m_detection->endJoined(tallies[part], part);
            else
                joins.push_back(part);
        };
        if (previous < m_joins.size()) {
            for (const std::uint32_t part : m_joins[previous])
                consider(part);
        }
        consider(previous);
        if (joins.empty())
            return;
        if (m_joins.size() <= index)
            m_joins.resize(index + 1);
        m_joins[index] = std::move(joins);
    }

    // Whether part's conversation, with what joined it, ended before next (a part opened by a SYN).
    bool endsBefore(std::uint32_t part, const FlowTally &next)
    {
        FlowTally owner = m_result->tallies[part];
        if (part < m_joinedClose.size())
            owner.flags |= m_joinedClose[part];
        return owner.endsBefore(next);
    }

    // The packet just read (m_packet) of part index also goes to the parts it joins.
    void feedJoined(std::uint32_t index, const decode::PacketRecord &record)
    {
        auto &tallies = m_result->tallies;
        FlowTally seen;
        seen.add(m_packet, 0, 0, 0, false);
        const std::uint8_t close = seen.flags & (kFinFromLow | kFinFromHigh | kRstSeen);
        for (const std::uint32_t part : m_joins[index]) {
            if (!m_detection->deciding(part))
                continue;
            if (close != 0) {
                if (m_joinedClose.size() <= part)
                    m_joinedClose.resize(part + 1, 0);
                m_joinedClose[part] |= close;
            }
            m_detection->feedJoined(tallies[part], part, record, m_packet);
        }
    }

    // Feeds the run's undecided conversations the packets of theirs that
    // follow the run, in file order, until each is decided, a new connection
    // opens on its ends, or kLookAhead packets have passed.
    void lookAhead()
    {
        const std::size_t from = (m_run + 1) * kConversationRun;
        const std::size_t to = std::min(m_set.packetCount(), from + kLookAhead);
        if (m_detection->decidingCount() == 0 || from >= to)
            return;
        std::vector<std::uint32_t> packets;
        m_set.forEach(from, to, [&](std::uint32_t packet, std::size_t) { packets.push_back(packet); });
        fileorder::PacketReader reader(
            m_rows, fileorder::denseEnough(packets.size(), std::uint32_t(from), std::uint32_t(to - 1)));
        auto &tallies = m_result->tallies;
        decode::PacketRecord record;
        for (std::size_t i = 0; i < packets.size() && m_detection->decidingCount() > 0; ++i) {
            if (i + fileorder::kPrefetchPackets < packets.size())
                reader.prefetch(packets[i + fileorder::kPrefetchPackets]);
            if (!reader.record(packets[i], record) || (m_test && !m_test(record))
                || !classifyFlowPacket(record, m_packet) || m_packet.fragment == Fragment::Later
                || !m_packet.key.ported())
                continue;
            const std::uint32_t latest
                = runIndex().find(m_packet.key, hashOf(m_packet.key), tallies);
            if (latest == FlowIndex::kNone)
                continue;
            // The run's latest part on these ends goes on here, with the parts it joins.
            if (m_joins.size() <= latest)
                m_joins.resize(latest + 1);
            std::vector<std::uint32_t> &joins = m_joins[latest];
            if (std::find(joins.begin(), joins.end(), latest) == joins.end())
                joins.push_back(latest);
            FlowTally opening;
            opening.start(m_packet, packets[i], 0);
            if ((opening.flags & kStartsWithSyn) != 0) {
                for (const std::uint32_t part : joins) {
                    if (m_detection->deciding(part) && endsBefore(part, opening))
                        m_detection->endJoined(tallies[part], part);
                }
            }
            feedJoined(latest, record);
        }
    }

    // The packet as part of into's conversation: only its direction and flags count there.
    FlowPacket withKeyOf(const FlowTally &into) const
    {
        FlowPacket p = m_packet;
        p.key = into.key;
        p.tcpFlags = 0; // a later fragment holds no TCP header
        return p;
    }

    static FlowIndex &runIndex()
    {
        thread_local FlowIndex index(kConversationRun);
        return index;
    }
    static std::unordered_map<FragmentKey, std::uint32_t, FragmentHash> &runFragments()
    {
        thread_local std::unordered_map<FragmentKey, std::uint32_t, FragmentHash> fragments;
        return fragments;
    }

    static constexpr std::size_t kNoRun = ~std::size_t(0);
    RunMerger &m_merger;
    const EventRows &m_rows;
    const fileorder::PacketSet &m_set;
    std::unique_ptr<RunResult> m_result;
    PacketTest m_test;
    std::optional<RunDetection> m_detection;
    // By part: the earlier parts of the run whose conversations it may join,
    // and the close that joined packets showed in each.
    std::vector<std::vector<std::uint32_t>> m_joins;
    std::vector<std::uint8_t> m_joinedClose;
    FlowPacket m_packet;
    std::size_t m_run = kNoRun;
};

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
    std::optional<DetectionPass> detection;
    if (options.detectApplications)
        detection.emplace(rows);
    RunMerger merger(set, detection ? &*detection : nullptr);
    const bool passed = fileorder::visitInFileOrder(
        rows, set, progress,
        [&] {
            return RunWorker(
                merger, options.packetTest, detection ? &*detection : nullptr, rows, set);
        },
        [](RunWorker &worker, std::uint32_t packet, std::size_t,
            const decode::PacketRecord *record) { worker.visit(packet, record); },
        kConversationRun);
    if (!passed || !merger.finish())
        return std::nullopt;
    ChunkedVector<FlowTally> tallies = merger.takeTallies();
    // Each tally's chunk goes once its rows are made, so the two tables are never held whole at
    // once.
    table.conversations.reserve(tallies.size());
    for (std::size_t t = 0; t < tallies.size(); ++t) {
        table.conversations.push_back(conversationOf(tallies[t]));
        table.conversations.back().application = merger.application(tallies[t]);
        tallies.releaseBefore(t);
    }
    tallies.clear();
    // Merged in file order, the rows are in first-seen order already but
    // for those of fragments that found no first fragment.
    const auto firstSeen = [](const Conversation &x, const Conversation &y) {
        return x.firstPacket < y.firstPacket;
    };
    if (!std::is_sorted(table.conversations.begin(), table.conversations.end(), firstSeen))
        std::sort(table.conversations.begin(), table.conversations.end(), firstSeen);
    table.endpoints = endpointsOf(table.conversations);
    return table;
}

std::vector<Endpoint> endpointsOf(const std::vector<Conversation> &conversations)
{
    // An address is a key of its family with the address as its low end.
    struct Address
    {
        FlowKey key;
    };
    // Each core takes the addresses of one share of the hashes; each share's
    // endpoints come in first-seen order, and are merged in that order.
    const std::size_t shares = parallel::shareCount(conversations.size(), 1 << 15);
    const auto addressOf = [](const Conversation &c, bool a) {
        Address address;
        address.key.family = c.key.family;
        std::memcpy(address.key.low, c.address(a), c.key.addressLength());
        return address;
    };
    const auto selfTalk = [](const Conversation &c) {
        return std::memcmp(c.address(true), c.address(false), c.key.addressLength()) == 0;
    };
    // The slot comes from a hash's low bits; the share from high ones.
    const auto shareOf = [shares](std::uint64_t hash) { return (hash >> 40) % shares; };
    // Each core sorts the ends of a range of conversations by the share their
    // address falls to (2 i for end A of conversation i, 2 i + 1 for end B),
    // so that a share reads only its own ends, in the conversations' order.
    std::vector<std::vector<std::vector<std::uint64_t>>> endsByShare(
        shares, std::vector<std::vector<std::uint64_t>>(shares));
    parallel::forEachShare(
        conversations.size(), shares, [&](std::size_t from, std::size_t to, std::size_t range) {
            for (std::size_t i = from; i < to; ++i) {
                const Conversation &c = conversations[i];
                endsByShare[range][shareOf(hashOf(addressOf(c, true).key))].push_back(2 * i);
                if (!selfTalk(c))
                    endsByShare[range][shareOf(hashOf(addressOf(c, false).key))].push_back(2 * i + 1);
            }
        });
    std::vector<ChunkedVector<Endpoint>> endpoints(shares);
    // By endpoint: its first packet, twice, plus 1 when first seen as end B: the order of first
    // sight.
    std::vector<ChunkedVector<std::uint64_t>> firstSeen(shares);
    parallel::forEachShare(shares, shares, [&](std::size_t, std::size_t, std::size_t share) {
        ChunkedVector<Endpoint> &mine = endpoints[share];
        ChunkedVector<Address> keys;
        FlowIndex index(conversations.size() / shares + 1);
        const auto endpointOf
            = [&](const Conversation &c, bool a, std::uint64_t hash) -> Endpoint * {
            const Address address = addressOf(c, a);
            std::uint32_t found = index.find(address.key, hash, keys);
            if (found == FlowIndex::kNone) {
                found = std::uint32_t(mine.size());
                Endpoint e;
                e.family = c.key.family;
                std::memcpy(e.address, address.key.low, 16);
                e.firstPacket = c.firstPacket;
                e.firstMicros = c.firstMicros;
                e.lastMicros = c.lastMicros;
                mine.push_back(e);
                firstSeen[share].push_back(std::uint64_t(c.firstPacket) * 2 + (a ? 0 : 1));
                keys.push_back(address);
                index.set(address.key, hash, found, keys);
            }
            return &mine[found];
        };
        for (std::size_t range = 0; range < shares; ++range) {
            std::vector<std::uint64_t> &ends = endsByShare[range][share];
            for (const std::uint64_t end : ends) {
                const Conversation &c = conversations[end / 2];
                const bool a = end % 2 == 0;
                const bool alone = selfTalk(c);
                Endpoint *e = endpointOf(c, a, hashOf(addressOf(c, a).key));
                const int sent = a ? 0 : 1;
                e->packetsSent += alone ? c.totalPackets() : c.packets[sent];
                e->bytesSent += alone ? c.totalBytes() : c.bytes[sent];
                e->packetsReceived += alone ? c.totalPackets() : c.packets[1 - sent];
                e->bytesReceived += alone ? c.totalBytes() : c.bytes[1 - sent];
                e->packets += c.totalPackets();
                e->bytes += c.totalBytes();
                ++e->conversations;
                e->firstMicros = std::min(e->firstMicros, c.firstMicros);
                e->lastMicros = std::max(e->lastMicros, c.lastMicros);
            }
            std::vector<std::uint64_t>().swap(ends);
        }
    });
    std::vector<Endpoint> all;
    std::size_t total = 0;
    for (const auto &part : endpoints)
        total += part.size();
    all.reserve(total);
    std::vector<std::size_t> next(shares, 0);
    while (all.size() < total) {
        std::size_t best = shares;
        for (std::size_t s = 0; s < shares; ++s) {
            if (next[s] < endpoints[s].size()
                && (best == shares || firstSeen[s][next[s]] < firstSeen[best][next[best]]))
                best = s;
        }
        all.push_back(endpoints[best][next[best]++]);
        endpoints[best].releaseBefore(next[best]);
        firstSeen[best].releaseBefore(next[best]);
    }
    return all;
}

} // namespace conversations
