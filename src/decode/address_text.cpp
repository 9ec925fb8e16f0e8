#include "decode/address_text.h"

#include "decode/text_append.h"

#include <array>
#include <cstddef>

namespace decode {

namespace {
// Addresses are written into a small buffer and appended in one go: a
// list row holds two, and an append per group costs more than its digits.

// "0" to "255", each with its length, so a byte is written without division.
struct ByteText
{
    char digits[3];
    std::uint8_t size;
};
constexpr std::array<ByteText, 256> kByteTexts = [] {
    std::array<ByteText, 256> texts {};
    for (unsigned value = 0; value < texts.size(); ++value) {
        ByteText &text = texts[value];
        if (value >= 100)
            text.digits[text.size++] = char('0' + value / 100);
        if (value >= 10)
            text.digits[text.size++] = char('0' + value / 10 % 10);
        text.digits[text.size++] = char('0' + value % 10);
    }
    return texts;
}();

// The longest text of each.
constexpr std::size_t kIpv4TextBytes = 15;
constexpr std::size_t kIpv6TextBytes = 45;

// Writes the dotted form at to (room for kIpv4TextBytes); returns its length.
std::size_t writeIpv4Address(char *to, const std::uint8_t address[4])
{
    std::size_t n = 0;
    for (int i = 0; i < 4; ++i) {
        if (i)
            to[n++] = '.';
        const ByteText &text = kByteTexts[address[i]];
        for (std::size_t d = 0; d < text.size; ++d)
            to[n++] = text.digits[d];
    }
    return n;
}

bool appendMac(std::string &out, const ByteReader &bytes, std::size_t offset, char separator)
{
    static const char hex[] = "0123456789ABCDEF";
    std::uint8_t mac[6];
    if (!bytes.copy(offset, 6, mac))
        return false;
    char text[17];
    for (int i = 0; i < 6; ++i) {
        text[3 * i] = hex[mac[i] >> 4];
        text[3 * i + 1] = hex[mac[i] & 0xF];
        if (i < 5)
            text[3 * i + 2] = separator;
    }
    out.append(text, sizeof text);
    return true;
}

void appendIpv4Address(std::string &out, const std::uint8_t address[4])
{
    char text[kIpv4TextBytes];
    out.append(text, writeIpv4Address(text, address));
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
    char text[kIpv6TextBytes + 1];
    std::size_t n = 0;
    for (int i = 0; i < 8; ++i) {
        if (bestStart >= 0 && i >= bestStart && i < bestStart + bestLength) {
            if (i == bestStart)
                text[n++] = ':';
            continue;
        }
        if (i != 0)
            text[n++] = ':';
        if (i == 6 && bestStart == 0 && (bestLength == 6 || (bestLength == 5 && groups[5] == 0xFFFF))) {
            n += writeIpv4Address(text + n, address + 12);
            out.append(text, n);
            return;
        }
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (groups[i] >> shift) & 0xF;
            if (!leading || digit != 0 || shift == 0) {
                text[n++] = hex[digit];
                leading = false;
            }
        }
    }
    if (bestStart >= 0 && bestStart + bestLength == 8)
        text[n++] = ':';
    out.append(text, n);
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
