// A veth pair whose two ends live in two network namespaces of the test's
// own making, so frames injected on one end reach only the other: nothing
// leaves the machine. Needs root; everything is deleted again on destruction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace livetest {

// Moves the calling thread into a network namespace and back out again.
// Threads started meanwhile stay in the namespace.
class NamespaceScope
{
public:
    explicit NamespaceScope(const std::string &namespaceName);
    ~NamespaceScope();
    NamespaceScope(const NamespaceScope &) = delete;
    NamespaceScope &operator=(const NamespaceScope &) = delete;
    bool entered() const { return m_entered; }

private:
    int m_original = -1;
    bool m_entered = false;
};

class VethNamespaces
{
public:
    // Creates the namespaces and the pair; ok() says whether all steps worked,
    // error() says which did not.
    VethNamespaces();
    ~VethNamespaces();
    VethNamespaces(const VethNamespaces &) = delete;
    VethNamespaces &operator=(const VethNamespaces &) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string &error() const { return m_error; }

    const std::string captureNamespace;
    const std::string senderNamespace;
    const std::string captureInterface;
    const std::string senderInterface;
    // The IPv4 address given to the capture end (nothing answers from it:
    // test frames go to other addresses).
    static constexpr const char *kCaptureAddress = "10.99.1.1";

private:
    bool run(const std::vector<std::string> &arguments);
    void remove();
    std::string m_error;
};

// Writes raw Ethernet frames to an interface from inside its namespace.
class FrameInjector
{
public:
    FrameInjector(const std::string &namespaceName, const std::string &interfaceName);
    ~FrameInjector();
    FrameInjector(const FrameInjector &) = delete;
    FrameInjector &operator=(const FrameInjector &) = delete;
    bool ok() const { return m_socket >= 0 && m_interfaceIndex > 0; }
    bool send(const std::vector<std::uint8_t> &frame);

private:
    int m_socket = -1;
    int m_interfaceIndex = 0;
};

bool runningAsRoot();

} // namespace livetest
