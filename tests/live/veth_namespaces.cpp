/*
 * Joins two network namespaces with a veth pair by running the ip tool, and sends raw frames in at
 * one end. The build is one && chain, so the first step that fails stops the rest, and an error
 * text is what makes ok() false. NamespaceScope switches the calling thread only; the IPv6 switch
 * and the injector's socket both depend on being made inside such a scope. The namespaces must
 * therefore exist before a scope or an injector names them.
 */
#include "veth_namespaces.h"

#include "support/program_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

namespace livetest {

namespace {
std::string uniqueSuffix()
{
    // Five digits keep the names short enough for an interface, which may have 15 characters:
    // process 1234567 gives "34567" and "qmkc34567", nine characters.
    return std::to_string(getpid() % 100000);
}

// Makes a namespace quiet: without IPv6 its interfaces send no neighbour
// discovery or multicast listener frames of their own.
bool disableIpv6(const std::string &namespaceName)
{
    NamespaceScope scope(namespaceName);
    if (!scope.entered())
        return false;
    // "default" is what interfaces arriving later start with, such as the veth end moved in
    // afterwards; "all" covers those already there.
    for (const char *path : { "/proc/sys/net/ipv6/conf/default/disable_ipv6",
             "/proc/sys/net/ipv6/conf/all/disable_ipv6" }) {
        std::ofstream out(path);
        out << "1\n";
        if (!out)
            return false;
    }
    return true;
}
} // namespace

bool runningAsRoot()
{
    return geteuid() == 0;
}

NamespaceScope::NamespaceScope(const std::string &namespaceName)
{
    // Opened before the switch, because afterwards this path would lead to the new namespace and
    // the way back would be lost.
    m_original = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(("/run/netns/" + namespaceName).c_str(), O_RDONLY | O_CLOEXEC);
    if (m_original >= 0 && target >= 0)
        m_entered = setns(target, CLONE_NEWNET) == 0;
    if (target >= 0)
        close(target);
}

NamespaceScope::~NamespaceScope()
{
    if (m_entered)
        setns(m_original, CLONE_NEWNET);
    if (m_original >= 0)
        close(m_original);
}

VethNamespaces::VethNamespaces()
    : captureNamespace("qmk-cap-" + uniqueSuffix())
    , senderNamespace("qmk-snd-" + uniqueSuffix())
    , captureInterface("qmkc" + uniqueSuffix())
    , senderInterface("qmks" + uniqueSuffix())
{
    remove(); // leftovers of an earlier run that was killed
    const bool built = run({ "ip", "netns", "add", captureNamespace })
        && run({ "ip", "netns", "add", senderNamespace }) && disableIpv6(captureNamespace)
        && disableIpv6(senderNamespace)
        && run({ "ip", "link", "add", captureInterface, "type", "veth", "peer", "name",
            senderInterface })
        && run({ "ip", "link", "set", captureInterface, "netns", captureNamespace })
        && run({ "ip", "link", "set", senderInterface, "netns", senderNamespace })
        && run({ "ip", "-n", captureNamespace, "address", "add",
            std::string(kCaptureAddress) + "/24", "dev", captureInterface })
        && run({ "ip", "-n", captureNamespace, "link", "set", captureInterface, "up" })
        && run({ "ip", "-n", senderNamespace, "link", "set", senderInterface, "up" });
    // disableIpv6 reports only true or false, so a chain that broke there has left no text and
    // ok() would still be true.
    if (!built && m_error.empty())
        m_error = "could not make the namespaces quiet";
}

VethNamespaces::~VethNamespaces()
{
    remove();
}

void VethNamespaces::remove()
{
    // Deleting a namespace deletes the veth end inside it, and with it the peer.
    const std::string saved = m_error;
    run({ "ip", "netns", "delete", captureNamespace });
    run({ "ip", "netns", "delete", senderNamespace });
    // Needed when the build stopped after making the pair but before moving the capture end into
    // its namespace.
    run({ "ip", "link", "delete", captureInterface });
    m_error = saved;
}

bool VethNamespaces::run(const std::vector<std::string> &arguments)
{
    return testsupport::runProgram(arguments, {}, &m_error);
}

FrameInjector::FrameInjector(const std::string &namespaceName, const std::string &interfaceName)
{
    // The socket belongs to the namespace it was made in, wherever it is used.
    NamespaceScope scope(namespaceName);
    if (!scope.entered())
        return;
    m_interfaceIndex = int(if_nametoindex(interfaceName.c_str()));
    // Protocol 0 makes a socket that receives nothing and only sends.
    m_socket = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
}

FrameInjector::~FrameInjector()
{
    if (m_socket >= 0)
        close(m_socket);
}

bool FrameInjector::send(const std::vector<std::uint8_t> &frame)
{
    sockaddr_ll address {};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = m_interfaceIndex;
    address.sll_halen = ETH_ALEN;
    return sendto(m_socket, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr *>(&address),
               sizeof address)
        == ssize_t(frame.size());
}

} // namespace livetest
