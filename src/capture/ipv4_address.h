// IPv4 addresses as 32-bit numbers with the first octet in the most
// significant byte (the form the settings store keeps), and their texts.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

// "a.b.c.d" to its number. An empty or unreadable text gives 255.255.255.255,
// which is what an interface without an IPv4 address filters on.
std::uint32_t ipv4FromText(const std::string &text);

// Dotted decimal without leading zeros.
std::string ipv4Text(std::uint32_t address);

} // namespace capture
