// One network adapter as the system reports it.
#pragma once

#include <string>

namespace capture {

struct InterfaceEntry
{
    // The interface name ("eth0"); the capture device of the same name belongs to it.
    std::string adapterName;
    // Dotted text of the adapter's last IPv4 unicast address; empty when it has none.
    std::string ipv4Text;
    std::string description;
    std::string friendlyName;
};

} // namespace capture
