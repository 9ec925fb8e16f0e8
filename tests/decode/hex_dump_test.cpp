#include "decode/hex_dump.h"
#include "packet_text_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace testsupport;

namespace {
std::string hexOf(const Bytes &frame)
{
    return packettext::textsOf(frame, frame.size()).hex;
}

// The dump lines between "\r\n" ends, without the ends.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // After the loop start is just past the last line end, so it equals the size only if nothing
    // trails. Without this check a leftover piece would be dropped from the result unnoticed.
    EXPECT_EQ(start, text.size()) << "text does not end with a line end";
    return lines;
}

Bytes counting(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(i);
    return bytes;
}
} // namespace

TEST(HexDump, FourteenByteFrameHasOnePaddedEthernetLineAndAnEmptyPacketPart)
{
    const Bytes frame = FrameBuilder()
                            .ethernet(mac("00:11:22:33:44:55"), mac("66:77:88:99:aa:bb"), 0x0800)
                            .take();
    EXPECT_EQ(hexOf(frame),
        "Ethernet Header:\r\n"
        "0000 00 11 22 33 44 55 66 77 88 99 AA BB 08 00       ..\"3DUfw......  \r\n"
        "\r\nPacket:\r\n");
}

TEST(HexDump, SixtyByteFrameContinuesOffsetsFromFourteen)
{
    const Bytes frame = counting(60);
    const std::vector<std::string> lines = linesOf(hexOf(frame));
    // 46 bytes follow the first 14 and fill packet lines of 16, 16 and 14 bytes. With two
    // headings, the Ethernet line and the blank line that makes 7.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Ethernet Header:");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Packet:");
    EXPECT_EQ(lines[4], "000E 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D ................");
    EXPECT_EQ(lines[5].substr(0, 5), "001E ");
    EXPECT_EQ(lines[6], "002E 2E 2F 30 31 32 33 34 35 36 37 38 39 3A 3B       ./0123456789:;  ");
    for (std::size_t i : { 1, 4, 5, 6 })
        EXPECT_EQ(lines[i].size(), 69u) << "line " << i;
}

TEST(HexDump, ShortFrameShowsWhatThereIsAndNoPacketLines)
{
    const Bytes frame = { 0x01, 0x80, 0xC2, 0x41, 0x7A };
    EXPECT_EQ(hexOf(frame),
        "Ethernet Header:\r\n"
        "0000 01 80 C2 41 7A "
            + std::string(11 * 3, ' ') + "...Az" + std::string(11, ' ')
            + "\r\n"
              "\r\nPacket:\r\n");
    EXPECT_EQ(hexOf({}), "Ethernet Header:\r\n\r\nPacket:\r\n");
}

TEST(HexDump, PrintableRuleIsTheCLocaleOne)
{
    struct Case
    {
        std::uint8_t byte;
        char shown;
    };
    const Case cases[] = { { 0x41, 'A' }, { 0x20, ' ' }, { 0x7E, '~' }, { 0x21, '!' },
        { 0x00, '.' }, { 0x1F, '.' }, { 0x7F, '.' }, { 0xE9, '.' }, { 0xFF, '.' } };
    for (const Case &c : cases) {
        Bytes frame(14, 0x00);
        frame[0] = c.byte;
        const std::string line = linesOf(hexOf(frame))[1];
        EXPECT_EQ(line.substr(5, 3),
            (std::ostringstream() << std::uppercase << std::hex << int(c.byte >> 4)
                                  << int(c.byte & 0xF) << ' ')
                .str());
        // 5 offset characters and 16 cells of 3 put the text character of the first byte at index
        // 53.
        EXPECT_EQ(line[5 + 16 * 3], c.shown) << "byte " << int(c.byte);
    }
}

TEST(HexDump, OffsetsPastFFFFTakeAFifthDigit)
{
    const Bytes frame = counting(14 + 0x10000 + 3);
    const std::vector<std::string> lines = linesOf(hexOf(frame));
    // The packet part has 0x10003 bytes: 0x1000 full lines and one of three bytes, which starts at
    // 14 + 0x10000 = 0x1000E.
    ASSERT_EQ(lines.size(), 4u + 0x1000 + 1);
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 5), "FFFE ");
    EXPECT_EQ(lines.back().substr(0, 6), "1000E ");
    // The fifth digit widens the line by one; it is not taken out of the padding.
    EXPECT_EQ(lines.back().size(), 70u);
}

// Each byte's place in the dump holds its two hex digits and its character,
// in frames of every shape: empty, shorter than the Ethernet header, a line
// and a bit, and offsets past FFFF.
TEST(HexDump, PlaceOfEachByteHoldsItsDigitsAndCharacter)
{
    for (const std::size_t size :
        { std::size_t(0), std::size_t(1), std::size_t(13), std::size_t(14), std::size_t(15),
            std::size_t(30), std::size_t(31), std::size_t(100), std::size_t(14 + 0x10000 + 20) }) {
        Bytes frame = counting(size);
        for (std::size_t i = 0; i < size; i += 7)
            frame[i] = std::uint8_t('A' + i % 26); // printable ones among them
        const std::vector<std::string> lines = linesOf(hexOf(frame));
        for (std::size_t byte = 0; byte < size; ++byte) {
            const decode::HexDumpPlace place = decode::hexDumpPlaceOf(size, byte);
            ASSERT_LT(place.line, lines.size()) << size << " bytes, byte " << byte;
            const std::string &line = lines[place.line];
            static const char digits[] = "0123456789ABCDEF";
            const std::uint8_t value = frame[byte];
            ASSERT_LT(place.charColumn, line.size()) << size << " bytes, byte " << byte;
            const std::string hexDigits { digits[value >> 4], digits[value & 0xF] };
            EXPECT_EQ(line.substr(place.hexColumn, 2), hexDigits)
                << size << " bytes, byte " << byte;
            EXPECT_EQ(line[place.charColumn], value >= 0x20 && value <= 0x7E ? char(value) : '.')
                << size << " bytes, byte " << byte;
        }
    }
}
