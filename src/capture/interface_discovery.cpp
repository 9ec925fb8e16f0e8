#include "capture/interface_discovery.h"

#include "capture/capture_messages.h"

#include <pcap/pcap.h>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <set>

namespace capture {

namespace {
std::string numericHost(const sockaddr *address)
{
    char text[1025] = {};
    // The length is that of a sockaddr_in, so callers must pass AF_INET addresses only;
    // systemAdapters() checks the family first.
    if (getnameinfo(address, sizeof(sockaddr_in), text, sizeof text, nullptr, 0, NI_NUMERICHOST)
        != 0)
        return {};
    return text;
}
} // namespace

std::vector<InterfaceEntry> adaptersFromAddresses(const std::vector<InterfaceAddress> &addresses)
{
    std::set<std::string> ethernet;
    for (const InterfaceAddress &address : addresses)
        if (address.ethernetLink)
            ethernet.insert(address.interfaceName);
    std::vector<InterfaceEntry> adapters;
    for (const InterfaceAddress &address : addresses) {
        if (address.interfaceName.empty() || !ethernet.count(address.interfaceName))
            continue;
        auto known = std::find_if(adapters.begin(), adapters.end(),
            [&](const InterfaceEntry &e) { return e.adapterName == address.interfaceName; });
        if (known == adapters.end()) {
            if (int(adapters.size()) == kMaxInterfaces)
                continue;
            adapters.push_back({ address.interfaceName, {}, {}, address.interfaceName });
            known = adapters.end() - 1;
        }
        if (!address.ipv4Text.empty())
            known->ipv4Text = address.ipv4Text;
    }
    return adapters;
}

std::vector<InterfaceEntry> systemAdapters()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs *item = list; item; item = item->ifa_next) {
        if (!item->ifa_name)
            continue;
        const int family = item->ifa_addr ? item->ifa_addr->sa_family : AF_UNSPEC;
        const bool ipv4 = family == AF_INET;
        const bool ethernet = family == AF_PACKET
            && reinterpret_cast<const sockaddr_ll *>(item->ifa_addr)->sll_hatype == ARPHRD_ETHER;
        addresses.push_back(
            { item->ifa_name, ipv4 ? numericHost(item->ifa_addr) : std::string(), ethernet });
    }
    freeifaddrs(list);
    return adaptersFromAddresses(addresses);
}

bool captureDevices(std::vector<CaptureDevice> &devices, std::string &error)
{
    devices.clear();
    char errorBuffer[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t *list = nullptr;
    // Finding no devices is a success for libpcap, with a null list and nothing to free.
    if (pcap_findalldevs(&list, errorBuffer) == -1 || !list) {
        error = errorBuffer;
        return false;
    }
    for (const pcap_if_t *device = list; device; device = device->next) {
        devices.push_back({ device->name ? device->name : "",
            device->description ? device->description : "", device->flags });
    }
    pcap_freealldevs(list);
    return true;
}

DiscoveryResult discoverInterfaces()
{
    DiscoveryResult result;
    result.table.adapters = systemAdapters();
    std::vector<CaptureDevice> devices;
    std::string error;
    if (!captureDevices(devices, error)) {
        result.messages.push_back(QString::fromStdString(
            messages::formatMessage(messages::kDeviceListFailedAtStartup, { error })));
        return result;
    }
    for (InterfaceEntry &entry : result.table.adapters)
        entry.description = adapterDescription(entry.adapterName, devices);
    result.table.listedAdapters = matchDevicesToAdapters(result.table.adapters, devices);
    return result;
}

} // namespace capture
