// Small, allocation-free formatters that append to a std::string.
// Row texts are built for millions of packets, so these avoid printf.
#pragma once

#include <cstdint>
#include <string>

namespace decode {

inline void appendUnsigned(std::string &out, std::uint64_t value)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        out.push_back(digits[--n]);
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
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n < width && n < 20)
        digits[n++] = '0';
    while (n > 0)
        out.push_back(digits[--n]);
}

// Upper-case hexadecimal, zero-padded to width digits ("%.2X", "%04X").
inline void appendHexUpper(std::string &out, std::uint64_t value, int width)
{
    static const char hex[] = "0123456789ABCDEF";
    char digits[16];
    int n = 0;
    do {
        digits[n++] = hex[value & 0xF];
        value >>= 4;
    } while (value != 0 && n < 16);
    while (n < width && n < 16)
        digits[n++] = '0';
    while (n > 0)
        out.push_back(digits[--n]);
}

} // namespace decode
