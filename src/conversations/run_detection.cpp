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

DetectionPass::DetectionPass(const EventRows &rows)
    : m_rows(rows)
    , m_lease(DetectorPool::lease(parallel::threadCount() + 1))
{
    // One detector for each worker and one for the merge.
    for (std::size_t i = 0; i < parallel::threadCount(); ++i) {
        if (m_lease[i].valid())
            m_free.push_back(&m_lease[i]);
    }
    if (m_lease[parallel::threadCount()].valid())
        m_mergeDetector = &m_lease[parallel::threadCount()];
    m_names.push_back(nullptr);
}

ApplicationDetector *DetectionPass::takeDetector()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_free.empty())
        return nullptr;
    ApplicationDetector *detector = m_free.back();
    m_free.pop_back();
    return detector;
}

void DetectionPass::giveBack(ApplicationDetector *detector)
{
    if (!detector)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(detector);
}

std::uint32_t DetectionPass::idOf(const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto [found, added] = m_ids.emplace(name, std::uint32_t(m_names.size()));
    if (added)
        m_names.push_back(std::make_shared<const std::string>(name));
    return found->second;
}

std::shared_ptr<const std::string> DetectionPass::name(std::uint32_t id) const
{
    return id < m_names.size() ? m_names[id] : nullptr;
}

void DetectionPass::redecide(FlowTally &tally)
{
    if (!m_mergeDetector)
        return;
    ndpi_flow_struct *flow = m_mergeDetector->startFlow();
    if (!flow)
        return;
    std::string name;
    bool found = false;
    decode::PacketRecord record;
    FlowPacket packet;
    for (std::uint8_t i = 0; i < tally.detectionCount && !found; ++i) {
        found = m_rows.packetRecord(tally.detection[i], record)
            && classifyFlowPacket(record, packet)
            && feedDetection(*m_mergeDetector, flow, record, packet, name);
    }
    if (!found)
        name = m_mergeDetector->giveUp(flow);
    m_mergeDetector->endFlow(flow);
    tally.application = idOf(name);
    tally.detectionPending = !found && tally.detectionCount < kDetectionPackets;
}

RunDetection::RunDetection(DetectionPass &pass)
    : m_pass(pass)
    , m_detector(pass.takeDetector())
{ }

RunDetection::~RunDetection()
{
    // A run ended early (a cancel) leaves flows undecided: their state goes with the detector.
    for (ndpi_flow_struct *flow : m_deciding) {
        if (flow)
            m_detector->endFlow(flow);
    }
    m_pass.giveBack(m_detector);
}

void RunDetection::feed(FlowTally &tally, std::uint32_t index, const decode::PacketRecord &record,
    const FlowPacket &packet)
{
    if (!m_detector || tally.application != 0)
        return;
    if (index >= m_deciding.size())
        m_deciding.resize(index + 1, nullptr);
    ndpi_flow_struct *&flow = m_deciding[index];
    if (!flow)
        flow = m_detector->startFlow();
    if (!flow)
        return;
    std::string name;
    if (feedDetection(*m_detector, flow, record, packet, name))
        decided(tally, flow, name, true);
    else if (tally.detectionCount == kDetectionPackets)
        giveUp(tally, flow);
}

void RunDetection::giveUp(FlowTally &tally, ndpi_flow_struct *&flow)
{
    decided(tally, flow, m_detector->giveUp(flow), tally.detectionCount == kDetectionPackets);
}

void RunDetection::decided(
    FlowTally &tally, ndpi_flow_struct *&flow, const std::string &name, bool final)
{
    auto known = m_ids.find(name);
    if (known == m_ids.end())
        known = m_ids.emplace(name, m_pass.idOf(name)).first;
    tally.application = known->second;
    tally.detectionPending = !final;
    m_detector->endFlow(flow);
    flow = nullptr;
}

} // namespace conversations
