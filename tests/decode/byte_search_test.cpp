#include "decode/byte_search.h"
#include "support/pcap_builder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testsupport;

namespace {
// Searches an exactly-sized copy, so a read past the end is caught by the sanitizer.
bool contains(const Bytes &frame, std::string_view text)
{
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[frame.size()]);
    std::copy(frame.begin(), frame.end(), exact.get());
    return decode::PacketContainsText(decode::ByteReader(exact.get(), frame.size()), text);
}

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}
} // namespace

TEST(ByteSearch, AsciiLettersIgnoreCaseOtherBytesMustBeEqual)
{
    struct Case
    {
        const char *frame;
        const char *text;
        bool found;
    };
    const Case cases[] = {
        { "xxGET /index.html", "get /", true }, { "host: Example.ORG", "EXAMPLE.org", true },
        { "a@b", "a`b", false }, // '@' and '`' differ by the case bit but are not letters
        { "[x]", "{x}", false },
        { "\xC9t\xE9", "\xE9T\xE9", false }, // Latin-1 letters are compared as they are
        { "\xC9t\xE9", "\xC9T\xE9", true },
        { "abcabd", "abd", true }, // a failed comparison moves on by one byte
        { "aaab", "aab", true }, { "get", "", false }, // nothing to look for
    };
    for (const Case &c : cases)
        EXPECT_EQ(contains(bytesOf(c.frame), c.text), c.found) << c.frame << " / " << c.text;
}

TEST(ByteSearch, MatchesMustLieWithinTheCapturedBytes)
{
    const Bytes frame = bytesOf("....needle");
    EXPECT_TRUE(contains(frame, "NEEDLE")) << "match ending at the last byte";
    EXPECT_TRUE(contains(frame, "e")) << "one-byte text at the last byte";
    EXPECT_TRUE(contains(frame, "....NEEDLE")) << "text as long as the frame";
    EXPECT_FALSE(contains(frame, "needles")) << "match running past the end";
    EXPECT_FALSE(contains(frame, "x....needle"));
    EXPECT_FALSE(contains({}, "a"));
}

TEST(ByteSearch, WholeFrameHeadersIncluded)
{
    const Bytes frame = FrameBuilder()
                            .ethernet(mac("09:00:09:00:00:67"), mac("00:11:22:33:44:55"), 20)
                            .text("SWITCH-7")
                            .zeros(10)
                            .take();
    EXPECT_TRUE(contains(frame, "switch-7"));
    EXPECT_TRUE(contains(frame, std::string_view("\x00\x11\x22", 3))) << "bytes of the source MAC";
    EXPECT_TRUE(contains(frame, std::string_view("\x00\x14S", 3))) << "across the header boundary";

    const decode::PacketTextSearch search("Switch");
    EXPECT_TRUE(search.foundIn(decode::ByteReader(frame.data(), frame.size())));
    EXPECT_FALSE(search.foundIn(decode::ByteReader(frame.data(), 19)));
}

TEST(ByteSearch, LargeFramesAndLongTexts)
{
    // Frames longer than the search window, with the match placed across
    // every position near the window edges and at the very end.
    const std::string needle = "Boundary";
    for (std::size_t at : { 0, 8184, 8185, 8186, 8190, 8191, 8192, 16370, 16376, 20000 - 8 }) {
        Bytes frame(20000, 'b');
        std::copy(needle.begin(), needle.end(), frame.begin() + std::ptrdiff_t(at));
        EXPECT_TRUE(contains(frame, "BOUNDARY")) << at;
        EXPECT_FALSE(contains(frame, "BOUNDARYX")) << at;
    }
    // A text longer than half the window.
    Bytes frame(9000, 'x');
    frame[8999] = 'Y';
    EXPECT_TRUE(contains(frame, std::string(5000, 'X') + "y"));
    EXPECT_FALSE(contains(frame, std::string(5000, 'X') + "z"));
    EXPECT_FALSE(contains(frame, std::string(9001, 'x')));
}

// Where the matches begin, for the viewer to mark: every one, overlapping
// ones included, by the same rule as the search.
TEST(ByteSearch, MatchStartsAreEveryPlaceTheSearchMatches)
{
    struct Case
    {
        const char *frame;
        const char *text;
        std::vector<std::size_t> starts;
    };
    const Case cases[] = {
        { "xxGET /index.html get /", "get /", { 2, 18 } },
        { "aaaa", "AA", { 0, 1, 2 } },
        { "a@b a`b", "a`b", { 4 } },
        { "....needle", "needles", {} },
        { "get", "", {} },
        { "needle", "NEEDLE", { 0 } },
    };
    for (const Case &c : cases) {
        const Bytes frame = bytesOf(c.frame);
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[frame.size()]);
        std::copy(frame.begin(), frame.end(), exact.get());
        const decode::PacketTextSearch search(c.text);
        const decode::ByteReader reader(exact.get(), frame.size());
        EXPECT_EQ(search.matchStarts(reader), c.starts) << c.frame << " / " << c.text;
        EXPECT_EQ(search.foundIn(reader), !c.starts.empty()) << c.frame << " / " << c.text;
    }
}
