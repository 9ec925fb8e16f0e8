#include "eventlist/list_text_search.h"

#include "decode/event_row.h"
#include "eventlist/bulk_allocator.h"
#include "eventlist/event_rows.h"
#include "eventlist/file_order_pass.h"
#include "eventlist/previous_row_times.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace listsearch {

namespace {
// A-Z and the Latin-1 capitals (without the multiplication sign) become
// small letters. Written without branches so the compiler can fold many
// bytes at once: sorting folds a whole column of a large list.
inline unsigned char foldByte(unsigned char c)
{
    const bool ascii = unsigned(c - 'A') < 26u;
    const bool latin = unsigned(c - 0xC0u) < 31u && c != 0xD7;
    return static_cast<unsigned char>(c + ((ascii | latin) ? 0x20 : 0));
}

bool containsLineBreakOrTab(std::string_view text)
{
    return text.find_first_of("\t\r\n") != std::string_view::npos;
}

// Whether a folded text holds a letter that folding makes: if not, a cell
// holds it folded exactly when it holds it as it is, since folding only turns
// letters into such letters.
bool holdsFoldedLetter(std::string_view foldedText)
{
    for (char c : foldedText) {
        const auto byte = static_cast<unsigned char>(c);
        if (foldByte(static_cast<unsigned char>(byte - 0x20)) == byte)
            return true;
    }
    return false;
}
} // namespace

void foldCase(std::string &text)
{
    foldCase(text, 0);
}

void foldCase(std::string &text, std::size_t from)
{
    // Cells are almost all ASCII: eight such bytes are folded at once, and
    // only a word holding a byte above 0x7F goes byte by byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    char *data = text.data();
    const std::size_t size = text.size();
    std::size_t at = std::min(from, size);
#ifdef __SSE2__
    // Sixteen at once where the processor can: a search folds every row's text.
    const auto foldSixteen = [data](std::size_t place) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + place));
        if (_mm_movemask_epi8(bytes) != 0)
            return false; // a byte above 0x7F: left to the loops below
        // Each byte is below 0x80, so the signed comparisons are the plain ones.
        const __m128i capital = _mm_and_si128(
            _mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(data + place),
            _mm_or_si128(bytes, _mm_and_si128(capital, _mm_set1_epi8(0x20))));
        return true;
    };
    for (; at + 16 <= size; at += 16) {
        if (!foldSixteen(at)) {
            for (std::size_t i = at; i < at + 16; ++i)
                data[i] = char(foldByte(static_cast<unsigned char>(data[i])));
        }
    }
    // The last few bytes as the last sixteen, where those are all past from:
    // folding a folded byte leaves it as it is, and the loops byte by byte
    // over the end cost as much as the rest.
    if (at < size && size >= 16 && size - 16 >= from && foldSixteen(size - 16))
        return;
#endif
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + at, 8);
        if (word & kHighBits) {
            for (std::size_t i = at; i < at + 8; ++i)
                data[i] = char(foldByte(static_cast<unsigned char>(data[i])));
            continue;
        }
        // Each byte is below 0x80, so adding never carries into the next one.
        const std::uint64_t atLeastA = word + kOnes * (0x80 - 'A');
        const std::uint64_t pastZ = word + kOnes * (0x80 - 'Z' - 1);
        word |= ((atLeastA & ~pastZ) & kHighBits) >> 2;
        std::memcpy(data + at, &word, 8);
    }
    for (; at < size; ++at)
        data[at] = char(foldByte(static_cast<unsigned char>(data[at])));
}

bool containsText(std::string_view text, std::string_view needle)
{
    const std::size_t size = needle.size();
    if (size < 2 || text.size() < size)
        return size == 0 || memmem(text.data(), text.size(), needle.data(), size) != nullptr;
#ifdef __SSE2__
    // A row's text is short, and the C library's search spends more on
    // preparing than on searching it. Here sixteen places are tested at once
    // on the needle's first and last characters, and only places where both
    // agree are compared whole.
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    const char *data = text.data();
    const std::size_t places = text.size() - size + 1;
    // Whether the needle is at one of the sixteen places from at.
    const auto atOneOfSixteen = [&](std::size_t at) {
        const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + size - 1));
        unsigned both = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, atFirst), _mm_cmpeq_epi8(last, atLast))));
        while (both != 0) {
            const std::size_t place = at + std::size_t(__builtin_ctz(both));
            if (std::memcmp(data + place + 1, needle.data() + 1, size - 2) == 0)
                return true;
            both &= both - 1;
        }
        return false;
    };
    std::size_t at = 0;
    for (; at + 16 <= places; at += 16) {
        if (atOneOfSixteen(at))
            return true;
    }
    // The last few places as the last sixteen (some tested again), when
    // there are sixteen: one at a time they cost as much as the rest.
    if (at < places && places >= 16)
        return atOneOfSixteen(places - 16);
    // The last few places: the C library's search would cost more to set up.
    for (; at < places; ++at) {
        if (data[at] == needle.front() && std::memcmp(data + at + 1, needle.data() + 1, size - 1) == 0)
            return true;
    }
    return false;
#else
    return memmem(text.data(), text.size(), needle.data(), size) != nullptr;
#endif
}

bool toCellNeedle(const QString &text, std::string &needle)
{
    needle.clear();
    needle.reserve(std::size_t(text.size()));
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
        needle.push_back(char(foldByte(static_cast<unsigned char>(c.unicode()))));
    }
    return true;
}

std::string searchTextOf(const QString &text)
{
    // Control characters no cell holds.
    constexpr char kUnmatchable[] = "\x01\x02";
    std::string needle;
    return toCellNeedle(text, needle) ? needle : std::string(kUnmatchable);
}

std::string &listSearchText()
{
    static std::string text;
    return text;
}

RowMatcher::RowMatcher(const EventRows &rows, std::string_view needle)
    : m_rows(rows)
    , m_needle(needle)
    , m_needleSpansCells(containsLineBreakOrTab(needle))
    , m_anyCellCannot(false)
    , m_foldCells(holdsFoldedLetter(m_needle))
    , m_time(rows.timeFromRowAbove() ? decode::TimeBase {} : rows.sharedTimeBase())
{
    for (int column = 0; column < decode::EventColumnCount; ++column) {
        m_canHold[column] = decode::cellCanHold(decode::EventColumn(column), m_needle);
        m_anyCellCannot |= !m_canHold[column];
    }
}

bool RowMatcher::holdsNeedle() const
{
    return containsText(m_text, m_needle);
}

bool RowMatcher::matches(int row, int column)
{
    const std::int64_t packet = m_rows.packetOfRow(row);
    if (packet < 0) {
        // The hint row, or no row.
        if (m_needle.empty())
            return true;
        for (int c = 0; c < decode::EventColumnCount; ++c) {
            if (column >= 0 && c != column)
                continue;
            m_rows.cellText(row, c, m_text);
            if (m_foldCells)
                foldCase(m_text);
            if (holdsNeedle())
                return true;
        }
        return false;
    }
    decode::PacketRecord record;
    const bool read = m_rows.packetRecord(std::uint32_t(packet), record);
    if (m_rows.timeFromRowAbove())
        m_time = m_rows.rowTimeBase(row);
    return packetMatches(std::uint32_t(packet), read ? &record : nullptr, column);
}

bool RowMatcher::packetMatches(std::uint32_t packet, const decode::PacketRecord *record, int column)
{
    if (m_needle.empty())
        return true; // an empty text is in every cell
    return column < 0 ? anyCellMatches(packet, record) : cellMatches(packet, record, column);
}

bool RowMatcher::cellMatches(std::uint32_t packet, const decode::PacketRecord *record, int column)
{
    if (!m_canHold[column])
        return false;
    EventRows::recordCellText(record, packet, column, m_text,
        column == decode::ColumnTimestamp ? m_time : decode::TimeBase {});
    if (m_foldCells)
        foldCase(m_text);
    return holdsNeedle();
}

bool RowMatcher::anyCellMatches(std::uint32_t packet, const decode::PacketRecord *record)
{
    // One pass over the whole row line formats the frame once instead of six
    // times. Its cells are joined by tabs, so a text without tabs or line
    // breaks is found in the line exactly when it is found in a cell.
    if (m_needleSpansCells || !record) {
        for (int column = 0; column < decode::EventColumnCount; ++column) {
            if (cellMatches(packet, record, column))
                return true;
        }
        return false;
    }
    m_text.clear();
    if (m_anyCellCannot) {
        // Only the cells that can hold the text, still one tab after each.
        for (int column = 0; column < decode::EventColumnCount; ++column) {
            if (m_canHold[column]) {
                decode::appendEventCell(m_text, decode::EventColumn(column), *record,
                    std::uint64_t(packet),
                    column == decode::ColumnTimestamp ? m_time : decode::TimeBase {});
                m_text.push_back('\t');
            }
        }
    } else {
        decode::appendEventRowLine(m_text, *record, std::uint64_t(packet), m_time);
    }
    if (m_foldCells)
        foldCase(m_text);
    return holdsNeedle();
}

namespace {
// Whether each of the rows from begin to end holds the text (by row from
// begin), tested in file order on every core; rows showing no packet of
// the file are tested as the list shows them. False when cancelled.
bool testRows(const EventRows &rows, std::string_view needle, int column, std::size_t begin, std::size_t end,
    std::vector<std::uint8_t> &held, capture::JobProgress *progress)
{
    held = hugePagedVector<std::uint8_t>(end - begin);
    const fileorder::PacketSet set(rows, begin, end, progress);
    if (capture::cancelRequested(progress))
        return false;
    // The packets that hold the text, a bit each: a few, as a rule, and the
    // bits stay in the processor's cache when put in row order below.
    std::vector<std::uint64_t> holding((set.packetCount() + 63) / 64, 0);
    std::atomic<std::size_t> holders { 0 };
    std::vector<std::int64_t> timeBases; // by rank, when times count from the row above
    if (rows.timeFromRowAbove() && (column < 0 || column == decode::ColumnTimestamp)
        && !rowtime::basesFromRowAbove(rows, set, begin, end, timeBases, progress))
        return false;
    if (!fileorder::visitInFileOrder(
            rows, set, progress, [&] { return RowMatcher(rows, needle); },
            [&](RowMatcher &matcher, std::uint32_t packet, std::size_t rank,
                const decode::PacketRecord *record) {
                if (!timeBases.empty())
                    matcher.setTimeBase(decode::TimeBase::since(timeBases[rank]));
                if (!matcher.packetMatches(packet, record, column))
                    return;
                // Two workers may share a word at the edges of their runs.
                std::atomic_ref<std::uint64_t>(holding[packet / 64]).fetch_or(std::uint64_t(1) << (packet % 64));
                holders.fetch_add(1, std::memory_order_relaxed);
            }))
        return false;
    const bool everyRowShowsAPacket = set.rowsOutside() == 0;
    if (holders.load() == 0 && everyRowShowsAPacket)
        return true; // no row holds it
    // The results in row order; rows showing no packet of the file are tested as the list shows them.
    std::optional<RowMatcher> others;
    for (std::size_t row = begin; row < end; ++row) {
        const std::uint32_t packet = rows.order()[row];
        if (set.contains(packet)) {
            held[row - begin] = (holding[packet / 64] >> (packet % 64)) & 1u;
        } else {
            if (!others)
                others.emplace(rows, needle);
            held[row - begin] = others->matches(int(row), column);
        }
    }
    return true;
}
} // namespace

int findRow(const EventRows &rows, std::string_view needle, int column, int from,
    capture::JobProgress *progress)
{
    const std::size_t count = std::size_t(rows.rowCount());
    const std::size_t first = std::size_t(from < 0 ? 0 : from);
    if (first >= count)
        return -1;
    if (progress)
        progress->setTotal(count - first);
    if (rows.isHintRow())
        return RowMatcher(rows, needle).matches(0, column) ? 0 : -1;
    fileorder::SearchBlocks blocks(first, count);
    std::vector<std::uint8_t> held;
    std::size_t begin = 0;
    std::size_t end = 0;
    while (blocks.next(begin, end)) {
        if (!testRows(rows, needle, column, begin, end, held, progress))
            return -1;
        const auto match = std::find(held.begin(), held.end(), std::uint8_t(1));
        if (match != held.end())
            return int(begin + std::size_t(match - held.begin()));
    }
    return -1;
}

std::vector<std::uint32_t> packetsOfRowsContaining(
    const EventRows &rows, std::string_view needle, capture::JobProgress *progress)
{
    const std::vector<std::uint32_t> &order = rows.order();
    if (rows.isHintRow())
        return {};
    if (progress)
        progress->setTotal(order.size());
    std::vector<std::uint8_t> held;
    if (!testRows(rows, needle, -1, 0, order.size(), held, progress))
        return {};
    std::vector<std::uint32_t> kept;
    kept.reserve(std::size_t(std::count(held.begin(), held.end(), std::uint8_t(1))));
    for (std::size_t row = 0; row < order.size(); ++row) {
        if (held[row])
            kept.push_back(order[row]);
    }
    return kept;
}

} // namespace listsearch
