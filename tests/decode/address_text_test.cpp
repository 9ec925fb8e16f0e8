// IPv6 texts are written without the C library; they must read exactly as
// inet_ntop writes them, "::" runs and IPv4 endings included.
#include "decode/address_text.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace {
// Compares the decoder's address texts with those of the C library for the same bytes. For IPv6,
// chosen and random addresses are collected in one list, and each is formatted by both sides. IPv4
// is checked against inet_ntop and MAC addresses against snprintf. The append functions get a
// string or reader of known content, so the tests also see that existing text is kept and that
// missing bytes give false.
std::string libraryText(const std::uint8_t address[16])
{
    char text[INET6_ADDRSTRLEN];
    return inet_ntop(AF_INET6, address, text, sizeof text) ? text : "(failed)";
}
} // namespace

TEST(AddressText, Ipv6ReadsAsTheCLibraryWritesIt)
{
    std::vector<std::array<std::uint8_t, 16>> addresses;
    // These are only a way to write the bytes; the expected text comes from the library and can
    // differ. Among them are two zero runs of different length, two of equal length, where the
    // first is shortened, and single zero groups, which stay as 0.
    for (const char *text : { "::", "::1", "1::", "fe80::1", "2001:db8::ff00:42:8329", "::ffff:10.1.2.3",
             "::10.1.2.3", "::1:10.1.2.3", "1:0:0:2:0:0:0:3", "1:0:0:2:0:0:3:4", "0:1:0:1:0:1:0:1",
             "abcd:ef01:2345:6789:abcd:ef01:2345:6789", "::ffff:0:0", "0:0:0:0:0:fffe:1.2.3.4" }) {
        std::array<std::uint8_t, 16> address {};
        ASSERT_EQ(inet_pton(AF_INET6, text, address.data()), 1) << text;
        addresses.push_back(address);
    }
    // Random groups, each zero half the time, so runs of every length and place occur.
    std::mt19937 random(5952);
    // The generator has a fixed seed, so a failure comes back on the next run.
    for (int n = 0; n < 20000; ++n) {
        std::array<std::uint8_t, 16> address {};
        for (int group = 0; group < 8; ++group) {
            // Of the groups not forced to zero, about a third stay below 16, which tests that
            // leading zeros are dropped.
            const std::uint32_t value = random() % 2 ? 0 : (random() % 3 ? random() & 0xFFFF : random() & 0xF);
            address[2 * group] = std::uint8_t(value >> 8);
            address[2 * group + 1] = std::uint8_t(value);
        }
        addresses.push_back(address);
    }
    for (const auto &address : addresses) {
        const std::string expected = libraryText(address.data());
        ASSERT_EQ(decode::Ipv6Text(address.data()), expected);
        std::string appended = "x";
        ASSERT_TRUE(decode::appendIpv6Text(appended, decode::ByteReader(address.data(), 16), 0));
        ASSERT_EQ(appended, "x" + expected);
    }
}

// IPv4 texts read as inet_ntop writes them, every byte value in every place;
// MAC texts as "%02X" with the separator.
TEST(AddressText, Ipv4AndMacReadAsTheCLibraryWritesThem)
{
    for (unsigned value = 0; value < 256; ++value) {
        // value * 7 also takes all 256 values when cut to a byte, because 7 is odd: 37 * 7 = 259
        // becomes 3. The last two bytes test letter digits and a leading zero.
        const std::uint8_t bytes[6] = { std::uint8_t(value), std::uint8_t(255 - value), std::uint8_t(value * 7),
            std::uint8_t(value / 3), 0xAB, 0x0C };
        char expected[INET_ADDRSTRLEN];
        ASSERT_TRUE(inet_ntop(AF_INET, bytes, expected, sizeof expected));
        std::string appended = "x";
        ASSERT_TRUE(decode::appendIpv4Text(appended, decode::ByteReader(bytes, 6), 0));
        ASSERT_EQ(appended, std::string("x") + expected);

        char mac[18];
        std::snprintf(mac, sizeof mac, "%02X-%02X-%02X-%02X-%02X-%02X", bytes[0], bytes[1], bytes[2], bytes[3],
            bytes[4], bytes[5]);
        std::string dashed;
        ASSERT_TRUE(decode::appendMacDashText(dashed, decode::ByteReader(bytes, 6), 0));
        ASSERT_EQ(dashed, mac);
        std::string coloned;
        ASSERT_TRUE(decode::appendMacColonText(coloned, decode::ByteReader(bytes, 6), 0));
        // Only the 17 visible characters are changed; the 18th is the terminator.
        std::replace(mac, mac + 17, '-', ':');
        ASSERT_EQ(coloned, mac);
    }
    // A reader without bytes must give false and leave the text as it was.
    std::string untouched = "x";
    EXPECT_FALSE(decode::appendIpv4Text(untouched, decode::ByteReader(nullptr, 0), 0));
    EXPECT_FALSE(decode::appendMacDashText(untouched, decode::ByteReader(nullptr, 0), 0));
    EXPECT_EQ(untouched, "x");
}
