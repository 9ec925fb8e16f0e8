#include "decode/address_text.h"

#include "decode/text_append.h"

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
void appendIpv4Address(std::string &out, const std::uint8_t address[4])
{
    for (int i = 0; i < 4; ++i) {
        if (i)
            out.push_back('.');
        appendUnsigned(out, address[i]);
    }
}

// The C library's text form (inet_ntop), written out here because its printf
// costs more than the rest of a list row: the longest run of two or more zero
// groups (the first of equal runs) becomes "::", and an address of six zero
// groups, or five and ffff, ends in IPv4 form.
void appendIpv6Address(std::string &out, const std::uint8_t address[16])
{
    static const char hex[] = "0123456789abcdef";
    std::uint16_t groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = std::uint16_t(address[2 * i] << 8 | address[2 * i + 1]);
    int bestStart = -1;
    int bestLength = 0;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < 8 && groups[end] == 0)
            ++end;
        if (end - i > bestLength) {
            bestStart = i;
            bestLength = end - i;
        }
        i = end;
    }
    if (bestLength < 2)
        bestStart = -1;
    for (int i = 0; i < 8; ++i) {
        if (bestStart >= 0 && i >= bestStart && i < bestStart + bestLength) {
            if (i == bestStart)
                out.push_back(':');
            continue;
        }
        if (i != 0)
            out.push_back(':');
        if (i == 6 && bestStart == 0 && (bestLength == 6 || (bestLength == 5 && groups[5] == 0xFFFF))) {
            appendIpv4Address(out, address + 12);
            return;
        }
        char digits[4];
        int n = 0;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (groups[i] >> shift) & 0xF;
            if (n > 0 || digit != 0 || shift == 0)
                digits[n++] = hex[digit];
        }
        out.append(digits, std::size_t(n));
    }
    if (bestStart >= 0 && bestStart + bestLength == 8)
        out.push_back(':');
}

} // namespace

bool appendIpv4Text(std::string &out, const ByteReader &bytes, std::size_t offset)
{
    std::uint8_t address[4];
    if (!bytes.copy(offset, 4, address))
        return false;
    appendIpv4Address(out, address);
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
    appendIpv6Address(out, address);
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
    std::string out;
    appendIpv6Address(out, address);
    return out;
}

} // namespace decode
