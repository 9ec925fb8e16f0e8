#include "conversations/run_detection.h"

#include "capture/parallel_blocks.h"
#include "eventlist/event_rows.h"

namespace conversations {

bool feedDetection(ApplicationDetector &detector, ndpi_flow_struct *flow,
    const decode::PacketRecord &record, const FlowPacket &packet, std::string &name)
{
    if (packet.networkLength == 0)
        return false;
    const std::uint64_t millis = std::uint64_t(record.seconds) * 1000 + record.micros / 1000;
    return detector.feed(
        flow, record.bytes + packet.networkOffset, packet.networkLength, millis, name);
}

const std::string *NameList::intern(const std::string &name)
{
    const auto known = m_known.find(name);
    if (known != m_known.end())
        return known->second;
    const std::string *kept = &m_names.emplace_back(name);
    m_known.emplace(*kept, kept);
    return kept;
}

std::deque<std::string> NameList::take()
{
    m_known.clear();
    return std::move(m_names);
}

DetectionPass::DetectionPass(const EventRows &rows)
    : m_rows(rows)
    , m_lease(DetectorPool::lease(parallel::threadCount() + 1))
{
    // One detector for each worker and one for the merge.
    for (std::size_t i = 0; i < parallel::threadCount(); ++i) {
        if (!m_lease[i].valid())
            continue;
        m_slots.push_back(std::make_unique<Slot>());
        m_slots.back()->detector = &m_lease[i];
        m_free.push_back(m_slots.back().get());
    }
    if (m_lease[parallel::threadCount()].valid())
        m_merge.detector = &m_lease[parallel::threadCount()];
}

DetectionPass::Slot *DetectionPass::take()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_free.empty())
        return nullptr;
    Slot *slot = m_free.back();
    m_free.pop_back();
    return slot;
}

void DetectionPass::giveBack(Slot *slot)
{
    if (!slot)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(slot);
}

std::shared_ptr<const std::string> DetectionPass::application(const FlowTally &tally)
{
    if (!tally.application)
        return nullptr;
    if (!m_names) {
        m_names = std::make_shared<Names>();
        for (const auto &slot : m_slots)
            m_names->lists.push_back(slot->names.take());
        m_names->lists.push_back(m_merge.names.take());
    }
    // One owner for all the names: a control block for each would cost more than most names.
    return std::shared_ptr<const std::string>(m_names, tally.application);
}

void DetectionPass::redecide(FlowTally &tally)
{
    ApplicationDetector *detector = m_merge.detector;
    if (!detector)
        return;
    ndpi_flow_struct *flow = detector->startFlow();
    if (!flow)
        return;
    std::string name;
    bool found = false;
    decode::PacketRecord record;
    FlowPacket packet;
    for (std::uint8_t i = 0; i < tally.detectionCount && !found; ++i) {
        found = m_rows.packetRecord(tally.detection[i], record)
            && classifyFlowPacket(record, packet)
            && feedDetection(*detector, flow, record, packet, name);
    }
    if (!found)
        name = detector->giveUp(flow);
    detector->endFlow(flow);
    tally.application = m_merge.names.intern(name);
    tally.detectionPending = !found && tally.detectionCount < kDetectionPackets;
    tally.detectionSeen = tally.detectionCount;
}

RunDetection::RunDetection(DetectionPass &pass)
    : m_pass(pass)
    , m_slot(pass.take())
{ }

RunDetection::~RunDetection()
{
    // A run ended early (a cancel) leaves flows undecided: their state goes with the detector.
    for (ndpi_flow_struct *flow : m_deciding) {
        if (flow)
            m_slot->detector->endFlow(flow);
    }
    m_pass.giveBack(m_slot);
}

void RunDetection::feed(FlowTally &tally, std::uint32_t index, const decode::PacketRecord &record,
    const FlowPacket &packet)
{
    if (!m_slot || tally.application)
        return;
    if (index >= m_deciding.size())
        m_deciding.resize(index + 1, nullptr);
    ndpi_flow_struct *&flow = m_deciding[index];
    if (!flow) {
        flow = m_slot->detector->startFlow();
        if (!flow)
            return;
        ++m_decidingCount;
    }
    std::string name;
    if (feedDetection(*m_slot->detector, flow, record, packet, name))
        decided(tally, index, name, true);
    else if (tally.detectionCount == kDetectionPackets)
        giveUp(tally, index, true);
}

void RunDetection::feedJoined(FlowTally &tally, std::uint32_t index,
    const decode::PacketRecord &record, const FlowPacket &packet)
{
    if (!deciding(index))
        return;
    if (m_fedJoined.size() < m_deciding.size())
        m_fedJoined.resize(m_deciding.size(), 0);
    const std::size_t fed = tally.detectionCount + ++m_fedJoined[index];
    std::string name;
    if (feedDetection(*m_slot->detector, m_deciding[index], record, packet, name))
        decided(tally, index, name, true);
    else if (fed == kDetectionPackets)
        giveUp(tally, index, true);
}

void RunDetection::endJoined(FlowTally &tally, std::uint32_t index)
{
    if (deciding(index))
        giveUp(tally, index, true);
}

void RunDetection::giveUp(FlowTally &tally, std::uint32_t index, bool final)
{
    decided(tally, index, m_slot->detector->giveUp(m_deciding[index]), final);
}

void RunDetection::decided(
    FlowTally &tally, std::uint32_t index, const std::string &name, bool final)
{
    tally.application = m_slot->names.intern(name);
    tally.detectionPending = !final;
    tally.detectionSeen = std::uint8_t(
        tally.detectionCount + (index < m_fedJoined.size() ? m_fedJoined[index] : 0));
    m_slot->detector->endFlow(m_deciding[index]);
    m_deciding[index] = nullptr;
    --m_decidingCount;
}

} // namespace conversations
