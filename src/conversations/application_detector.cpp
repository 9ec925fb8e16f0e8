#include "conversations/application_detector.h"

extern "C" {
#include <ndpi_api.h>
}

#include <cstring>

namespace conversations {

namespace {
constexpr char kUnknownApplication[] = "Unknown";
}

ApplicationDetector::ApplicationDetector()
{
    m_module = ndpi_init_detection_module(ndpi_no_prefs);
    if (!m_module)
        return;
    NDPI_PROTOCOL_BITMASK all;
    NDPI_BITMASK_SET_ALL(all);
    ndpi_set_protocol_detection_bitmask2(m_module, &all);
    ndpi_finalize_initialization(m_module);
}

ApplicationDetector::~ApplicationDetector()
{
    for (ndpi_flow_struct *flow : m_spare)
        ndpi_free_flow(flow);
    if (m_module)
        ndpi_exit_detection_module(m_module);
}

ndpi_flow_struct *ApplicationDetector::startFlow()
{
    ndpi_flow_struct *flow = nullptr;
    if (!m_spare.empty()) {
        flow = m_spare.back();
        m_spare.pop_back();
    } else {
        flow = static_cast<ndpi_flow_struct *>(ndpi_flow_malloc(SIZEOF_FLOW_STRUCT));
    }
    if (flow)
        std::memset(flow, 0, SIZEOF_FLOW_STRUCT);
    return flow;
}

bool ApplicationDetector::feed(ndpi_flow_struct *flow, const std::uint8_t *ip, std::size_t length,
    std::uint64_t millis, std::string &name)
{
    // nDPI takes an unsigned short length: an IP packet is never longer.
    const auto shortLength = static_cast<unsigned short>(std::min<std::size_t>(length, 65535));
    const ndpi_protocol found
        = ndpi_detection_process_packet(m_module, flow, ip, shortLength, millis);
    if (found.app_protocol == NDPI_PROTOCOL_UNKNOWN)
        return false;
    name = nameOf(flow, found.master_protocol, found.app_protocol);
    return true;
}

std::string ApplicationDetector::giveUp(ndpi_flow_struct *flow)
{
    std::uint8_t guessed = 0;
    // No guess from the ports: the column says what the traffic showed.
    const ndpi_protocol found = ndpi_detection_giveup(m_module, flow, 0, &guessed);
    return nameOf(flow, found.master_protocol, found.app_protocol);
}

void ApplicationDetector::endFlow(ndpi_flow_struct *flow)
{
    if (!flow)
        return;
    // What the flow allocated goes now; the structure itself serves the next flow.
    ndpi_free_flow_data(flow);
    std::memset(flow, 0, SIZEOF_FLOW_STRUCT); // nothing left to free twice
    m_spare.push_back(flow);
}

std::string ApplicationDetector::nameOf(
    ndpi_flow_struct *flow, std::uint16_t master, std::uint16_t app)
{
    if (master == NDPI_PROTOCOL_UNKNOWN && app == NDPI_PROTOCOL_UNKNOWN)
        return applicationText(kUnknownApplication, flow->host_server_name);
    ndpi_protocol protocol {};
    protocol.master_protocol = master;
    protocol.app_protocol = app;
    char words[64];
    ndpi_protocol2name(m_module, protocol, words, sizeof words);
    return applicationText(words, flow->host_server_name);
}

std::string ApplicationDetector::applicationText(
    const std::string &protocol, const char *serverName)
{
    std::string text = protocol;
    // The name is the traffic's own bytes: only its printable part is shown.
    std::string name;
    for (const char *c = serverName; c && *c; ++c) {
        if (*c > ' ' && *c < 0x7F)
            name.push_back(*c);
    }
    if (!name.empty())
        text += " (" + name + ")";
    return text;
}

DetectorPool::Lease DetectorPool::lease(std::size_t count)
{
    static DetectorPool pool;
    Lease held(pool);
    // Modules are made one after another: nDPI's set-up is not safe to run in parallel.
    while (pool.m_detectors.size() < count)
        pool.m_detectors.push_back(std::make_unique<ApplicationDetector>());
    return held;
}

} // namespace conversations
