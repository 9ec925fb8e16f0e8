#include "files/link_type_refusal.h"

#include "decode/link_type.h"
#include "files/file_messages.h"

#include <pcap/pcap.h>

#include <cstdio>

namespace files {

std::optional<std::string> linkTypeRefusal(int dlt)
{
    if (decode::linkTypeOfDlt(dlt) != decode::LinkType::Other)
        return std::nullopt;
    const char *name = pcap_datalink_val_to_name(dlt);
    const std::string shown = name ? name : messages::kUnnamedLinkType;
    char text[256];
    std::snprintf(text, sizeof text, messages::kLinkTypeNotSupportedFormat, shown.c_str(), dlt);
    return std::string(text);
}

} // namespace files
