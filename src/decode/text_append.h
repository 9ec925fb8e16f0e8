// Small, allocation-free formatters that append to a std::string.
// Row texts are built for millions of packets, so these avoid printf.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace decode {

// Digit pairs "00" to "99": numbers are written two digits at a time, half
// the divisions and half the loop's turns of one digit at a time.
inline constexpr char kDigitPairs[] = "0001020304050607080910111213141516171819"
                                      "2021222324252627282930313233343536373839"
                                      "4041424344454647484950515253545556575859"
                                      "6061626364656667686970717273747576777879"
                                      "8081828384858687888990919293949596979899";

// Writes value's digits to end back and returns where they begin.
inline char *writeDigitsBackwards(char *end, std::uint64_t value)
{
    while (value >= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * value, 2);
    } else {
        *--end = char('0' + value);
    }
    return end;
}

// Digits are written from the end of a small buffer and appended in one go.
inline void appendUnsigned(std::string &out, std::uint64_t value)
{
    char digits[20];
    const char *first = writeDigitsBackwards(digits + sizeof digits, value);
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
    char *first = writeDigitsBackwards(digits + sizeof digits, value);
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
