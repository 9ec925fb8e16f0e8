// Application detection inside the one pass that counts conversations.
// Each worker decides the conversations' parts its run of packets holds,
// from the packets in hand, in parallel. A conversation whose first part ran
// out of packets before nDPI decided takes the name nDPI gives up with; if
// later parts bring more of its first packets, the merge decides it again
// from all of them: those packets were read moments before, so they are
// still in memory, and no pass reads the file a second time.
#pragma once

#include "conversations/application_detector.h"
#include "conversations/flow_packet.h"
#include "conversations/flow_tally.h"
#include "decode/packet_record.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class EventRows;

namespace conversations {

// The names one worker found, each kept once; their places never move, so
// tallies point at them.
class NameList
{
public:
    const std::string *intern(const std::string &name);
    bool empty() const { return m_names.empty(); }
    std::deque<std::string> take();

private:
    std::deque<std::string> m_names;
    std::unordered_map<std::string_view, const std::string *> m_known;
};

// What the workers of one pass share: the detectors, each with the names
// found through it (a few thousand names serve a million conversations).
class DetectionPass
{
public:
    struct Slot
    {
        ApplicationDetector *detector = nullptr;
        NameList names;
    };

    explicit DetectionPass(const EventRows &rows);

    // A detector and its names for one run, given back when the run ends
    // (null: none valid).
    Slot *take();
    void giveBack(Slot *slot);

    // Decides tally again from all its first packets, read by number. Only
    // one thread at a time (the merge).
    void redecide(FlowTally &tally);

    // A tally's application, sharing the pass's names (null: none). Only
    // once the pass has ended.
    std::shared_ptr<const std::string> application(const FlowTally &tally);

private:
    struct Names
    {
        std::vector<std::deque<std::string>> lists;
    };
    const EventRows &m_rows;
    DetectorPool::Lease m_lease;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<Slot *> m_free;
    Slot m_merge;
    std::shared_ptr<Names> m_names; // made at the first application asked for
};

// The detection of one run's parts, from its packets as they come.
class RunDetection
{
public:
    explicit RunDetection(DetectionPass &pass);
    ~RunDetection();
    RunDetection(const RunDetection &) = delete;
    RunDetection &operator=(const RunDetection &) = delete;

    // Packet, just added to the detection packets of tally (the run's
    // tally number index), goes to its detection while it is undecided.
    void feed(FlowTally &tally, std::uint32_t index, const decode::PacketRecord &record,
        const FlowPacket &packet);

    // A part still undecided is also fed the packets of its conversation
    // that other parts hold (a SYN sent again opens a part of its own within
    // the run; past the run's end the next run holds them), as the merge
    // would join them, so that few are left for the merge to decide again.
    bool deciding(std::uint32_t index) const
    {
        return index < m_deciding.size() && m_deciding[index] != nullptr;
    }
    std::size_t decidingCount() const { return m_decidingCount; }
    void feedJoined(FlowTally &tally, std::uint32_t index, const decode::PacketRecord &record,
        const FlowPacket &packet);
    // The part's conversation ended (a new connection opened on its ends).
    void endJoined(FlowTally &tally, std::uint32_t index);

    // At the run's end: the parts still undecided take what nDPI gives up
    // with, to be decided again if the merge finds more of their packets.
    template<typename Tallies> void finish(Tallies &tallies)
    {
        for (std::size_t i = 0; i < m_deciding.size(); ++i) {
            if (m_deciding[i])
                giveUp(tallies[i], std::uint32_t(i), false);
        }
        m_deciding.clear();
    }

private:
    void giveUp(FlowTally &tally, std::uint32_t index, bool final);
    void decided(FlowTally &tally, std::uint32_t index, const std::string &name, bool final);

    DetectionPass &m_pass;
    DetectionPass::Slot *m_slot;
    std::vector<ndpi_flow_struct *> m_deciding; // by tally number: null when not deciding
    std::size_t m_decidingCount = 0;
    // By tally number: the detection packets of other parts fed to it.
    std::vector<std::uint8_t> m_fedJoined;
};

// Feeds one packet; true once nDPI has decided (name then holds it).
bool feedDetection(ApplicationDetector &detector, ndpi_flow_struct *flow,
    const decode::PacketRecord &record, const FlowPacket &packet, std::string &name);

} // namespace conversations
