// Small, allocation-free formatters that append to a std::string.
// Row texts are built for millions of packets, so these avoid printf.
#pragma once

#include <cstdint>
#include <string>

namespace decode {

// Digits are written from the end of a small buffer and appended in one go.
inline void appendUnsigned(std::string &out, std::uint64_t value)
{
    char digits[20];
    char *first = digits + sizeof digits;
    do {
        *--first = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(first, std::size_t(digits + sizeof digits - first));
}

inline void appendSigned(std::string &out, std::int64_t value)
{
    if (value < 0) {
        out.push_back('-');
        appendUnsigned(out, std::uint64_t(0) - std::uint64_t(value));
    } else {
        appendUnsigned(out, std::uint64_t(value));
    }
}

// Zero-padded decimal of at least width digits ("%0*u").
inline void appendPadded(std::string &out, std::uint64_t value, int width)
{
    char digits[20];
    char *first = digits + sizeof digits;
    do {
        *--first = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (first > digits && digits + sizeof digits - first < width)
        *--first = '0';
    out.append(first, std::size_t(digits + sizeof digits - first));
}

// Upper-case hexadecimal, zero-padded to width digits ("%.2X", "%04X").
inline void appendHexUpper(std::string &out, std::uint64_t value, int width)
{
    static const char hex[] = "0123456789ABCDEF";
    char digits[16];
    char *first = digits + sizeof digits;
    do {
        *--first = hex[value & 0xF];
        value >>= 4;
    } while (value != 0 && first > digits);
    while (first > digits && digits + sizeof digits - first < width)
        *--first = '0';
    out.append(first, std::size_t(digits + sizeof digits - first));
}

} // namespace decode
