#include "decode/byte_search.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace decode {

namespace {
// Frames are searched through a stack window refilled from the reader;
// consecutive windows overlap by the text's length less one.
constexpr std::size_t kWindowSize = 8192;

constexpr std::uint8_t foldAscii(std::uint8_t byte)
{
    return (byte >= 'A' && byte <= 'Z') ? std::uint8_t(byte + ('a' - 'A')) : byte;
}

constexpr std::uint8_t otherCase(std::uint8_t folded)
{
    return (folded >= 'a' && folded <= 'z') ? std::uint8_t(folded - ('a' - 'A')) : folded;
}

// Whether bytes [start, start + needle size) equal the folded needle.
bool matchesAt(const std::uint8_t *bytes, std::size_t start, std::string_view folded)
{
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (foldAscii(bytes[start + i]) != std::uint8_t(folded[i]))
            return false;
    }
    return true;
}

// Position of byte in bytes[from, end), or end.
std::size_t findByte(
    const std::uint8_t *bytes, std::size_t from, std::size_t end, std::uint8_t byte)
{
    if (from >= end)
        return end;
    const void *found = std::memchr(bytes + from, byte, end - from);
    return found ? std::size_t(static_cast<const std::uint8_t *>(found) - bytes) : end;
}

// Scans for the first byte in either case (memchr for each), then compares
// the whole text there, moving on by one byte after a failed comparison.
bool foundInWindow(const std::uint8_t *bytes, std::size_t size, std::string_view folded)
{
    const std::uint8_t lower = std::uint8_t(folded[0]);
    const std::uint8_t upper = otherCase(lower);
    const std::size_t starts = size - folded.size() + 1; // positions a match may begin at
    std::size_t nextLower = findByte(bytes, 0, starts, lower);
    std::size_t nextUpper = upper == lower ? starts : findByte(bytes, 0, starts, upper);
    while (true) {
        const std::size_t candidate = std::min(nextLower, nextUpper);
        if (candidate >= starts)
            return false;
        if (matchesAt(bytes, candidate, folded))
            return true;
        if (candidate == nextLower)
            nextLower = findByte(bytes, candidate + 1, starts, lower);
        else
            nextUpper = findByte(bytes, candidate + 1, starts, upper);
    }
}
} // namespace

PacketTextSearch::PacketTextSearch(std::string_view text)
    : m_folded(text)
{
    for (char &c : m_folded)
        c = char(foldAscii(std::uint8_t(c)));
}

bool PacketTextSearch::foundIn(const ByteReader &frame) const
{
    const std::size_t length = m_folded.size();
    if (length == 0 || length > frame.size())
        return false;
    if (length > kWindowSize / 2) {
        // Texts this long are rare: copy the whole frame once.
        std::string bytes(frame.size(), '\0');
        frame.copy(0, frame.size(), reinterpret_cast<std::uint8_t *>(bytes.data()));
        return foundInWindow(
            reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), m_folded);
    }
    std::array<std::uint8_t, kWindowSize> window;
    const std::size_t step = kWindowSize - (length - 1);
    for (std::size_t base = 0;; base += step) {
        const std::size_t size = std::min(kWindowSize, frame.size() - base);
        frame.copy(base, size, window.data());
        if (foundInWindow(window.data(), size, m_folded))
            return true;
        if (base + size == frame.size())
            return false;
    }
}

std::vector<std::size_t> PacketTextSearch::matchStarts(const ByteReader &frame) const
{
    std::vector<std::size_t> starts;
    const std::size_t length = m_folded.size();
    if (length == 0 || length > frame.size())
        return starts;
    // One frame, for the viewer: a copy of it is small.
    std::vector<std::uint8_t> bytes(frame.size());
    frame.copy(0, frame.size(), bytes.data());
    for (std::size_t start = 0; start + length <= bytes.size(); ++start) {
        if (matchesAt(bytes.data(), start, m_folded))
            starts.push_back(start);
    }
    return starts;
}

bool PacketContainsText(const ByteReader &frame, std::string_view text)
{
    return PacketTextSearch(text).foundIn(frame);
}

} // namespace decode
