// The small number formatters row texts are built with, against printf at
// the edges of every digit count.
#include "decode/text_append.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

std::vector<std::uint64_t> digitEdges()
{
    std::vector<std::uint64_t> edges { 0, std::numeric_limits<std::uint64_t>::max() };
    // The bound is tested before multiplying, so the power cannot overflow: the last pass handles
    // 10^18 and leaves 10^19, whose edges are added after the loop.
    for (std::uint64_t power = 10; power != 0 && power <= std::numeric_limits<std::uint64_t>::max() / 10;
         power *= 10) {
        edges.push_back(power - 1);
        edges.push_back(power);
        edges.push_back(power + 1);
    }
    edges.push_back(10000000000000000000u - 1);
    edges.push_back(10000000000000000000u);
    return edges;
}

TEST(TextAppend, NumbersReadAsPrintfWritesThem)
{
    char expected[64];
    for (const std::uint64_t value : digitEdges()) {
        // The leading x shows that the formatter appends and keeps what the string held.
        std::string text = "x";
        decode::appendUnsigned(text, value);
        std::snprintf(expected, sizeof expected, "x%" PRIu64, value);
        EXPECT_EQ(text, expected);

        // Values above the signed maximum turn negative, so the largest unsigned value is checked
        // as -1.
        const auto asSigned = static_cast<std::int64_t>(value);
        text.clear();
        decode::appendSigned(text, asSigned);
        std::snprintf(expected, sizeof expected, "%" PRId64, asSigned);
        EXPECT_EQ(text, expected);

        // Width is a minimum filled with zeros: 9 at width 2 gives 09, while 100 stays 100.
        for (const int width : { 0, 1, 2, 6, 9, 20 }) {
            text.clear();
            decode::appendPadded(text, value, width);
            std::snprintf(expected, sizeof expected, "%0*" PRIu64, width, value);
            EXPECT_EQ(text, expected) << "width " << width;
        }
    }
    std::string text;
    // The one signed value whose magnitude, 2^63, has no positive signed counterpart; the edges
    // above do not include it.
    decode::appendSigned(text, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(text, "-9223372036854775808");
}

} // namespace
