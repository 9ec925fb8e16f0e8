#include "capture/ipv4_address.h"

#include <arpa/inet.h>

namespace capture {

std::uint32_t ipv4FromText(const std::string &text)
{
    in_addr parsed {};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return 0xFFFFFFFFu;
    return ntohl(parsed.s_addr);
}

std::string ipv4Text(std::uint32_t address)
{
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.'
        + std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

} // namespace capture
