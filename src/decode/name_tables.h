// Fixed texts that turn numbers in packet headers into words.
#pragma once

#include <string>

namespace decode {

// Name of an IP protocol number; null for numbers without a name (101..255).
const char *IpProtocolName(unsigned number);
// "type:code:name[:code name]" for an ICMPv4 message.
std::string Icmp4MessageText(unsigned type, unsigned code);
// "type:code:name[:code text]" for an ICMPv6 message.
std::string Icmp6MessageText(unsigned type, unsigned code);
// Name of an IGMP message type byte.
const char *IgmpMessageName(unsigned type);
// "join", "leave" or "" for an IGMPv3 group-record type.
const char *IgmpGroupRecordTypeWord(unsigned type);

} // namespace decode
