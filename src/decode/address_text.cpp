#include "decode/address_text.h"

#include "decode/text_append.h"

#include <arpa/inet.h>

namespace decode {

namespace {
bool appendMac(std::string &out, const ByteReader &bytes, std::size_t offset, char separator)
{
    std::uint8_t mac[6];
    if (!bytes.copy(offset, 6, mac))
        return false;
    for (int i = 0; i < 6; ++i) {
        if (i)
            out.push_back(separator);
        appendHexUpper(out, mac[i], 2);
    }
    return true;
}
} // namespace

bool appendIpv4Text(std::string &out, const ByteReader &bytes, std::size_t offset)
{
    std::uint8_t address[4];
    if (!bytes.copy(offset, 4, address))
        return false;
    for (int i = 0; i < 4; ++i) {
        if (i)
            out.push_back('.');
        appendUnsigned(out, address[i]);
    }
    return true;
}

bool appendMacDashText(std::string &out, const ByteReader &bytes, std::size_t offset)
{
    return appendMac(out, bytes, offset, '-');
}

bool appendMacColonText(std::string &out, const ByteReader &bytes, std::size_t offset)
{
    return appendMac(out, bytes, offset, ':');
}

bool appendIpv6Text(std::string &out, const ByteReader &bytes, std::size_t offset)
{
    std::uint8_t address[16];
    if (!bytes.copy(offset, 16, address))
        return false;
    out += Ipv6Text(address);
    return true;
}

std::string Ipv4Text(const std::uint8_t address[4])
{
    std::string out;
    appendIpv4Text(out, ByteReader(address, 4), 0);
    return out;
}

std::string Ipv6Text(const std::uint8_t address[16])
{
    char text[INET6_ADDRSTRLEN];
    if (!inet_ntop(AF_INET6, address, text, sizeof text))
        return "?";
    return text;
}

} // namespace decode
