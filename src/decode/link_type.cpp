#include "decode/link_type.h"

namespace decode {

LinkType linkTypeOfDlt(int dlt)
{
    switch (dlt) {
    case 0:
        return LinkType::BsdNull;
    case 1:
        return LinkType::Ethernet;
    case 12: // DLT_RAW on Linux
    case 14: // DLT_RAW on OpenBSD
    case 101: // LINKTYPE_RAW, as a savefile header stores it
        return LinkType::RawIp;
    case 108:
        return LinkType::BsdLoop;
    case 113:
        return LinkType::LinuxSll;
    case 228:
        return LinkType::RawIpv4;
    case 229:
        return LinkType::RawIpv6;
    case 276:
        return LinkType::LinuxSll2;
    default:
        return LinkType::Other;
    }
}

} // namespace decode
