/*
 * Decides which adapters can be picked and which capture device belongs to each, by comparing
 * whole names across the two lists. The results are indexes into those lists, so they mean
 * something only while the list they came from keeps its order. Loopback devices are passed over
 * in both directions.
 */
#include "capture/interface_matching.h"

#include <pcap/pcap.h>

#include <algorithm>

namespace capture {

namespace {
bool isLinkLocal(const std::string &ipv4Text)
{
    return ipv4Text.rfind("169.254.", 0) == 0;
}

bool isLoopback(const CaptureDevice &device)
{
    return (device.flags & PCAP_IF_LOOPBACK) != 0;
}
} // namespace

const InterfaceEntry *InterfaceTable::adapter(int index) const
{
    if (index < 0 || index >= int(adapters.size()))
        return nullptr;
    return &adapters[std::size_t(index)];
}

std::string deviceDescriptionText(const CaptureDevice &device)
{
    if (!device.description.empty())
        return device.description;
    if (device.flags & PCAP_IF_WIRELESS)
        return "Wireless network interface";
    return "Network interface";
}

std::string adapterDescription(
    const std::string &adapterName, const std::vector<CaptureDevice> &devices)
{
    for (const CaptureDevice &device : devices) {
        if (device.name == adapterName)
            return deviceDescriptionText(device);
    }
    // With no device of that name, an empty one stands in and gives the plain "Network interface".
    return deviceDescriptionText(CaptureDevice {});
}

std::vector<int> matchDevicesToAdapters(
    const std::vector<InterfaceEntry> &adapters, const std::vector<CaptureDevice> &devices)
{
    const int adapterCount = std::min(int(adapters.size()), kMaxInterfaces);
    std::vector<int> listed;
    for (const CaptureDevice &device : devices) {
        if (isLoopback(device))
            continue;
        // An empty name ends the list here: adapters behind it are not looked at.
        for (int a = 0; a < adapterCount && !adapters[std::size_t(a)].adapterName.empty(); ++a) {
            const InterfaceEntry &entry = adapters[std::size_t(a)];
            // An adapter without an IPv4 address has an empty text, which is not link-local, so it
            // is still listed.
            if (entry.adapterName != device.name || isLinkLocal(entry.ipv4Text))
                continue;
            if (int(listed.size()) < kMaxInterfaces)
                listed.push_back(a);
            // Leaves the adapter loop, so one device gives at most one line.
            break;
        }
    }
    return listed;
}

int findCaptureDevice(const std::string &adapterName, const std::vector<CaptureDevice> &devices)
{
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (!isLoopback(devices[i]) && devices[i].name == adapterName)
            return int(i);
    }
    return -1;
}

std::vector<InterfaceLine> interfaceLines(const InterfaceTable &table)
{
    std::vector<InterfaceLine> lines;
    for (int index : table.listedAdapters) {
        const InterfaceEntry *entry = table.adapter(index);
        if (!entry)
            continue;
        // Without an IPv4 address the parentheses stay empty, as in "eth0 () - Network interface".
        lines.push_back({ QString::fromStdString(entry->friendlyName + " (" + entry->ipv4Text
                              + ") - " + entry->description),
            index });
    }
    return lines;
}

} // namespace capture
