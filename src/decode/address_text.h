// Address texts shared by the event list and the packet viewer.
#pragma once

#include "byte_reader.h"

#include <cstdint>
#include <string>

namespace decode {

// "%d.%d.%d.%d" of the four bytes at offset; false (nothing appended) when any is missing.
bool appendIpv4Text(std::string &out, const ByteReader &bytes, std::size_t offset);
// "%.2X-%.2X-..." of the six bytes at offset; false when any is missing.
bool appendMacDashText(std::string &out, const ByteReader &bytes, std::size_t offset);
// "%.2X:%.2X:..." of the six bytes at offset; false when any is missing.
bool appendMacColonText(std::string &out, const ByteReader &bytes, std::size_t offset);
// RFC 5952 text of the 16 bytes at offset ("fe80::1"); false when any is missing.
bool appendIpv6Text(std::string &out, const ByteReader &bytes, std::size_t offset);

std::string Ipv4Text(const std::uint8_t address[4]);
std::string Ipv6Text(const std::uint8_t address[16]);

} // namespace decode
