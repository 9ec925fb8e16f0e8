#include "capture/helper/device_policy.h"

#include <pcap/pcap.h>

namespace capture::helper {

namespace {
// Devices libpcap opens by name that are not network interfaces.
struct RefusedName
{
    std::string_view name;
    bool prefix; // any name that starts so; else the name itself, or it and ":..."
    std::string_view what;
};
constexpr RefusedName kRefusedNames[] = {
    { "any", false, "every interface at once" },
    { "nflog", false, "a netfilter log group" },
    { "nfqueue", false, "a netfilter queue" },
    { "dbus-", true, "a D-Bus message bus" },
    { "bluetooth", true, "a Bluetooth adapter or monitor" },
    { "usbmon", true, "a USB bus monitor" },
};

bool matches(const RefusedName &refused, std::string_view device)
{
    if (device.substr(0, refused.name.size()) != refused.name)
        return false;
    return refused.prefix || device.size() == refused.name.size()
        || device[refused.name.size()] == ':';
}

std::string quoted(std::string_view device)
{
    return "\"" + std::string(device) + "\"";
}
} // namespace

std::string refusalByName(std::string_view device)
{
    for (const RefusedName &refused : kRefusedNames)
        if (matches(refused, device))
            return quoted(device) + " is " + std::string(refused.what)
                + ", not a network interface";
    return {};
}

std::string refusalByKind(std::string_view device, std::uint32_t flags, bool networkInterface)
{
    if (!networkInterface)
        return quoted(device) + " is not a network interface";
    if (flags & PCAP_IF_LOOPBACK)
        return quoted(device) + " is the loopback interface";
    return {};
}

std::string refusalByLinkType(std::string_view device, int linkType)
{
    if (linkType == DLT_EN10MB)
        return {};
    const char *name = pcap_datalink_val_to_name(linkType);
    return quoted(device) + " has the link type "
        + (name ? std::string(name) : std::to_string(linkType)) + ", not Ethernet";
}

} // namespace capture::helper
