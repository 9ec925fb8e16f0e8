#include "streams/stream_pager.h"

#include "decode/hex_dump.h"

#include <algorithm>

namespace streams {

namespace {
bool isPrintable(std::uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

std::string textOf(const std::uint8_t *bytes, std::size_t size)
{
    // The line's own end is the line break, not a character.
    if (size > 0 && bytes[size - 1] == '\n') {
        --size;
        if (size > 0 && bytes[size - 1] == '\r')
            --size;
    }
    std::string text(size, '.');
    for (std::size_t i = 0; i < size; ++i) {
        if (isPrintable(bytes[i]))
            text[i] = char(bytes[i]);
    }
    return text;
}

std::string rawOf(const std::uint8_t *bytes, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xF]);
    }
    return text;
}

std::uint64_t unitsOf(const StreamChunk &chunk)
{
    return chunk.hole ? 1 : chunk.length;
}
} // namespace

std::string holeText(std::uint64_t length)
{
    return "[" + std::to_string(length) + " bytes missing]";
}

StreamPager::StreamPager(const std::vector<StreamChunk> &chunks, ReadBytes read, StreamView view,
    bool joinChunks, std::optional<Direction> only)
    : m_chunks(chunks)
    , m_read(std::move(read))
    , m_view(view)
    , m_joinChunks(joinChunks)
    , m_only(only)
{
    update();
}

void StreamPager::update(bool reset)
{
    if (reset || m_taken > m_chunks.size()) {
        m_taken = 0;
        m_shown.clear();
        m_prefix.assign(1, 0);
    }
    for (; m_taken < m_chunks.size(); ++m_taken) {
        const StreamChunk &chunk = m_chunks[m_taken];
        if ((m_only && chunk.direction != *m_only) || chunk.length == 0)
            continue;
        m_shown.push_back(m_taken);
        m_prefix.push_back(m_prefix.back() + unitsOf(chunk));
    }
}

bool StreamPager::runGoesOn(std::size_t i) const
{
    if (!m_joinChunks || i + 1 >= m_shown.size())
        return false;
    const StreamChunk &here = shown(i);
    const StreamChunk &next = shown(i + 1);
    return !here.hole && !next.hole && here.direction == next.direction
        && here.streamOffset + here.length == next.streamOffset;
}

std::uint64_t StreamPager::unitOf(StreamPlace place) const
{
    if (place.chunk >= m_shown.size())
        return units();
    return m_prefix[place.chunk] + (shown(place.chunk).hole ? 0 : place.offset);
}

StreamPlace StreamPager::lineAtUnit(std::uint64_t unit) const
{
    if (m_shown.empty())
        return {};
    if (unit >= units())
        unit = units() - 1;
    const auto after = std::upper_bound(m_prefix.begin(), m_prefix.end(), unit);
    const std::size_t chunk = std::size_t(after - m_prefix.begin()) - 1;
    const std::uint64_t offset = shown(chunk).hole ? 0 : unit - m_prefix[chunk];
    return lineStartOf(StreamPlace { chunk, offset });
}

StreamPlace StreamPager::advance(StreamPlace place, std::uint64_t count) const
{
    while (place.chunk < m_shown.size()) {
        const std::uint64_t left = shown(place.chunk).length - place.offset;
        if (count < left) {
            place.offset += count;
            return place;
        }
        count -= left;
        // The end of a run is the start of the next chunk's line, whatever remains.
        const bool goesOn = runGoesOn(place.chunk);
        place = StreamPlace { place.chunk + 1, 0 };
        if (!goesOn || count == 0)
            return place;
    }
    return place;
}

StreamPlace StreamPager::retreat(StreamPlace place, std::uint64_t count) const
{
    while (count > 0) {
        if (place.offset >= count) {
            place.offset -= count;
            return place;
        }
        count -= place.offset;
        place.offset = 0;
        if (place.chunk == 0 || !runGoesOn(place.chunk - 1))
            return place;
        --place.chunk;
        place.offset = shown(place.chunk).length;
    }
    if (place.chunk < m_shown.size() && place.offset == shown(place.chunk).length
        && place.chunk + 1 < m_shown.size())
        place = StreamPlace { place.chunk + 1, 0 };
    return place;
}

std::vector<std::uint8_t> StreamPager::bytesFrom(StreamPlace place, std::size_t count) const
{
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count && place.chunk < m_shown.size()) {
        const StreamChunk &chunk = shown(place.chunk);
        if (chunk.hole)
            break;
        const std::size_t take = std::size_t(
            std::min<std::uint64_t>(count - bytes.size(), chunk.length - place.offset));
        const std::size_t at = bytes.size();
        bytes.resize(at + take);
        if (!m_read(chunk, place.offset, take, bytes.data() + at))
            std::fill(bytes.begin() + std::ptrdiff_t(at), bytes.end(), 0);
        if (take < chunk.length - place.offset || !runGoesOn(place.chunk))
            break;
        place = StreamPlace { place.chunk + 1, 0 };
    }
    return bytes;
}

std::size_t StreamPager::bytesWanted(StreamPlace place) const
{
    if (m_view == StreamView::Text)
        return kTextLineBytes;
    // Hex and raw lines keep to whole multiples of the direction's offsets.
    const std::size_t width = m_view == StreamView::HexDump ? kHexLineBytes : kRawLineBytes;
    return width - std::size_t((shown(place.chunk).streamOffset + place.offset) % width);
}

std::size_t StreamPager::lineLengthAt(StreamPlace, const std::vector<std::uint8_t> &bytes) const
{
    if (m_view != StreamView::Text)
        return bytes.size();
    const auto feed = std::find(bytes.begin(), bytes.end(), std::uint8_t('\n'));
    return feed == bytes.end() ? bytes.size() : std::size_t(feed - bytes.begin()) + 1;
}

std::vector<StreamLine> StreamPager::lines(StreamPlace &place, std::size_t count) const
{
    std::vector<StreamLine> out;
    while (out.size() < count && place.chunk < m_shown.size()) {
        const StreamChunk &chunk = shown(place.chunk);
        StreamLine line;
        line.direction = chunk.direction;
        if (chunk.hole) {
            line.hole = true;
            line.text = holeText(chunk.length);
            out.push_back(std::move(line));
            place = StreamPlace { place.chunk + 1, 0 };
            continue;
        }
        const auto bytes = bytesFrom(place, bytesWanted(place));
        const std::size_t length = lineLengthAt(place, bytes);
        switch (m_view) {
        case StreamView::Text:
            line.text = textOf(bytes.data(), length);
            break;
        case StreamView::HexDump:
            decode::appendHexDumpLine(line.text, decode::ByteReader(bytes.data(), length),
                std::size_t(chunk.streamOffset + place.offset));
            while (!line.text.empty() && (line.text.back() == '\n' || line.text.back() == '\r'))
                line.text.pop_back();
            break;
        case StreamView::Raw:
            line.text = rawOf(bytes.data(), length);
            break;
        }
        out.push_back(std::move(line));
        place = advance(place, length == 0 ? shown(place.chunk).length - place.offset : length);
    }
    return out;
}

StreamPlace StreamPager::lineStartOf(StreamPlace place) const
{
    if (place.chunk >= m_shown.size() || shown(place.chunk).hole)
        return place;
    if (m_view != StreamView::Text) {
        const std::size_t width = m_view == StreamView::HexDump ? kHexLineBytes : kRawLineBytes;
        return retreat(place, (shown(place.chunk).streamOffset + place.offset) % width);
    }
    // The line starts after the last line feed before the byte (within
    // reach), then wraps every kTextLineBytes.
    const StreamPlace from = retreat(place, kBackScanBytes);
    // A run has no holes: its units are its bytes.
    const std::uint64_t distance = unitOf(place) - unitOf(from);
    const auto before = bytesFrom(from, std::size_t(distance));
    StreamPlace start = from;
    for (std::size_t i = before.size(); i > 0; --i) {
        if (before[i - 1] == '\n') {
            start = advance(from, i);
            break;
        }
    }
    for (;;) {
        const auto bytes = bytesFrom(start, kTextLineBytes);
        const StreamPlace next = advance(start, lineLengthAt(start, bytes));
        if (next.chunk > place.chunk || (next.chunk == place.chunk && next.offset > place.offset)
            || next == start)
            return start;
        start = next;
    }
}

StreamPlace StreamPager::linesBefore(StreamPlace place, std::size_t count) const
{
    if (place.chunk > m_shown.size())
        place = StreamPlace { m_shown.size(), 0 };
    for (; count > 0; --count) {
        StreamPlace previous;
        if (place.offset > 0) {
            previous = StreamPlace { place.chunk, place.offset - 1 };
        } else if (place.chunk > 0) {
            const StreamChunk &chunk = shown(place.chunk - 1);
            previous = StreamPlace { place.chunk - 1, chunk.hole ? 0 : chunk.length - 1 };
        } else {
            break;
        }
        place = lineStartOf(previous);
    }
    return place;
}

} // namespace streams
