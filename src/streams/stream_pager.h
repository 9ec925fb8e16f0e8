// The lines a view of a stream shows, made on demand from the chunks, so a
// window shows any part of a stream of gigabytes from a few reads. A place
// in the stream is a chunk and a byte in it; the scroll bar works in units
// (a byte each, a hole one), and a jump lands at the start of the line
// holding the unit.
//
// A text line starts after a line feed and wraps at kTextLineBytes; a jump
// looks back kBackScanBytes for that line feed, so in a stretch of that
// many bytes without one the wrap may start afresh at the jump.
//
// Lines never join the two directions or cross a hole; TCP joins the
// chunks of a direction into one run of bytes, UDP keeps each datagram
// apart.
#pragma once

#include "streams/stream_chunk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace streams {

enum class StreamView {
    Text, // printable bytes as they are, others as "."; a line ends at a line feed
    HexDump, // as the packet viewer's, offsets counted in the direction's bytes
    Raw, // the bytes as hex digits, one direction only
};

struct StreamLine
{
    Direction direction = Direction::AToB;
    bool hole = false;
    std::string text;
};

struct StreamPlace
{
    std::size_t chunk = 0; // among the chunks shown
    std::uint64_t offset = 0; // byte in it
    friend bool operator==(const StreamPlace &, const StreamPlace &) = default;
};

// "[N bytes missing]"
std::string holeText(std::uint64_t length);

class StreamPager
{
public:
    using ReadBytes = std::function<bool(
        const StreamChunk &, std::uint64_t offset, std::size_t count, std::uint8_t *out)>;

    static constexpr std::size_t kTextLineBytes = 128; // a longer line wraps
    static constexpr std::size_t kHexLineBytes = 16;
    static constexpr std::size_t kRawLineBytes = 32;
    // How far back a jump looks for the line feed that starts its line.
    static constexpr std::size_t kBackScanBytes = 64 * 1024;

    // chunks outlives the pager; only shows: none for both directions.
    StreamPager(const std::vector<StreamChunk> &chunks, ReadBytes read, StreamView view,
        bool joinChunks, std::optional<Direction> only = std::nullopt);

    // Takes in the chunks appended to the vector since (or all of them again, when reset).
    void update(bool reset = false);

    StreamView view() const { return m_view; }
    std::uint64_t units() const { return m_prefix.empty() ? 0 : m_prefix.back(); }
    std::uint64_t unitOf(StreamPlace place) const;
    // The start of the line holding unit.
    StreamPlace lineAtUnit(std::uint64_t unit) const;
    bool atEnd(StreamPlace place) const { return place.chunk >= m_shown.size(); }

    // Up to count lines from place (a line start), which moves past them.
    std::vector<StreamLine> lines(StreamPlace &place, std::size_t count) const;
    // The start of the line count lines before place's (or of the first).
    StreamPlace linesBefore(StreamPlace place, std::size_t count) const;
    // The start of the line holding place's byte.
    StreamPlace lineStartOf(StreamPlace place) const;

private:
    const StreamChunk &shown(std::size_t i) const { return m_chunks[m_shown[i]]; }
    // Whether the bytes of shown chunk i go on in shown chunk i + 1.
    bool runGoesOn(std::size_t i) const;
    StreamPlace advance(StreamPlace place, std::uint64_t count) const;
    StreamPlace retreat(StreamPlace place, std::uint64_t count) const;
    // Up to count bytes of the run from place.
    std::vector<std::uint8_t> bytesFrom(StreamPlace place, std::size_t count) const;
    std::size_t lineLengthAt(StreamPlace place, const std::vector<std::uint8_t> &bytes) const;
    std::size_t bytesWanted(StreamPlace place) const;

    const std::vector<StreamChunk> &m_chunks;
    ReadBytes m_read;
    StreamView m_view;
    bool m_joinChunks;
    std::optional<Direction> m_only;
    std::size_t m_taken = 0; // chunks of the vector looked at
    std::vector<std::size_t> m_shown; // indices into the vector
    std::vector<std::uint64_t> m_prefix { 0 }; // units before each shown chunk, and the total
};

} // namespace streams
