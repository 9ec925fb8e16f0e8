// The application of a flow, as nDPI names it, from its first packets. One
// detector per thread: nDPI's module keeps the packet it is dissecting in
// itself. A flow's state lives from its first packet until nDPI has decided
// or been told to give up, so memory grows with the flows being decided,
// never with the packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ndpi_detection_module_struct;
struct ndpi_flow_struct;

namespace conversations {

class ApplicationDetector
{
public:
    ApplicationDetector();
    ~ApplicationDetector();
    ApplicationDetector(const ApplicationDetector &) = delete;
    ApplicationDetector &operator=(const ApplicationDetector &) = delete;

    bool valid() const { return m_module != nullptr; }

    // A new flow's state; null when memory runs out.
    ndpi_flow_struct *startFlow();
    // Feeds one packet of flow, its IP header on (length bytes); true once
    // nDPI has decided, and then name holds the application.
    bool feed(ndpi_flow_struct *flow, const std::uint8_t *ip, std::size_t length,
        std::uint64_t millis, std::string &name);
    // What nDPI makes of a flow whose packets ran out before it decided.
    std::string giveUp(ndpi_flow_struct *flow);
    // Ends a flow: its state is kept for the next flow started (null: nothing).
    void endFlow(ndpi_flow_struct *flow);

    // The protocol words and, where the traffic names a server, the name in
    // parentheses: "TLS.YouTube (www.youtube.com)".
    static std::string applicationText(const std::string &protocol, const char *serverName);

private:
    std::string nameOf(ndpi_flow_struct *flow, std::uint16_t master, std::uint16_t app);

    ndpi_detection_module_struct *m_module = nullptr;
    std::vector<ndpi_flow_struct *> m_spare; // ended flows' structures, emptied
};

// Detectors made once and kept: a module's set-up (its host and pattern
// tables) takes longer than deciding thousands of flows.
class DetectorPool
{
public:
    // At least count detectors; the pool is held until the lease ends.
    class Lease
    {
    public:
        ApplicationDetector &operator[](std::size_t i) { return *m_pool.m_detectors[i]; }

    private:
        friend class DetectorPool;
        explicit Lease(DetectorPool &pool)
            : m_pool(pool)
            , m_lock(pool.m_mutex)
        { }
        DetectorPool &m_pool;
        std::unique_lock<std::mutex> m_lock;
    };
    static Lease lease(std::size_t count);

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ApplicationDetector>> m_detectors;
};

} // namespace conversations
