#include "eventlist/list_text_search.h"

#include "decode/event_row.h"
#include "eventlist/event_rows.h"
#include "capture/parallel_blocks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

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

// Rows tested between two looks at the cancel request and the progress figures.
constexpr std::size_t kRowBlock = 16384;
// How many rows ahead of its test a row's record is asked for.
constexpr std::size_t kPrefetchRows = 64;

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
    std::size_t at = 0;
    for (; at + 16 <= places; at += 16) {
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
    }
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

std::string &listSearchText()
{
    static std::string text;
    return text;
}

RowMatcher::RowMatcher(const EventRows &rows, std::string_view needle, bool readInSequence)
    : m_rows(rows)
    , m_needle(needle)
    , m_needleSpansCells(containsLineBreakOrTab(needle))
    , m_anyCellCannot(false)
    , m_foldCells(holdsFoldedLetter(m_needle))
{
    for (int column = 0; column < decode::EventColumnCount; ++column) {
        m_canHold[column] = decode::cellCanHold(decode::EventColumn(column), m_needle);
        m_anyCellCannot |= !m_canHold[column];
    }
    if (readInSequence && rows.file())
        m_reader.emplace(*rows.file());
}

bool RowMatcher::holdsNeedle() const
{
    return containsText(m_text, m_needle);
}

capture::SequentialReader *RowMatcher::reader()
{
    return m_reader ? &*m_reader : nullptr;
}

void RowMatcher::prefetch(std::size_t row) const
{
    if (!m_reader)
        m_rows.prefetchRow(row);
}

bool RowMatcher::matches(int row, int column)
{
    if (m_needle.empty())
        return true; // an empty text is in every cell
    return column < 0 ? anyCellMatches(row) : cellMatches(row, column);
}

bool RowMatcher::cellMatches(int row, int column)
{
    if (!m_canHold[column] && !m_rows.isHintRow())
        return false;
    const std::int64_t packet = m_rows.packetOfRow(row);
    if (packet >= 0)
        m_rows.packetCellText(std::uint32_t(packet), column, m_text, reader());
    else
        m_rows.cellText(row, column, m_text); // the hint row, or no row
    if (m_foldCells)
        foldCase(m_text);
    return holdsNeedle();
}

bool RowMatcher::anyCellMatches(int row)
{
    // One pass over the whole row line formats the frame once instead of six
    // times. Its cells are joined by tabs, so a text without tabs or line
    // breaks is found in the line exactly when it is found in a cell.
    const std::int64_t packet = m_rows.packetOfRow(row);
    decode::PacketRecord record;
    if (m_needleSpansCells || packet < 0 || !m_rows.packetRecord(std::uint32_t(packet), record, reader())) {
        for (int column = 0; column < decode::EventColumnCount; ++column) {
            if (cellMatches(row, column))
                return true;
        }
        return false;
    }
    m_text.clear();
    if (m_anyCellCannot) {
        // Only the cells that can hold the text, still one tab after each.
        for (int column = 0; column < decode::EventColumnCount; ++column) {
            if (m_canHold[column]) {
                decode::appendEventCell(m_text, decode::EventColumn(column), record, std::uint64_t(packet));
                m_text.push_back('\t');
            }
        }
    } else {
        decode::appendEventRowLine(m_text, record, std::uint64_t(packet));
    }
    if (m_foldCells)
        foldCase(m_text);
    return holdsNeedle();
}

int findRow(const EventRows &rows, std::string_view needle, int column, int from,
    capture::JobProgress *progress)
{
    const std::size_t count = std::size_t(rows.rowCount());
    const std::size_t first = std::size_t(from < 0 ? 0 : from);
    if (first >= count)
        return -1;
    if (progress)
        progress->setTotal(count - first);
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::atomic<std::size_t> best { kNone };
    const bool inSequence = rows.rowsReadInSequence();
    parallel::forEachBlock(count - first, kRowBlock, [&](std::size_t begin, std::size_t end) {
        // Blocks start in order: one past a match found already cannot hold an earlier one.
        if (first + begin > best.load() || capture::cancelRequested(progress))
            return false;
        RowMatcher matcher(rows, needle, inSequence);
        for (std::size_t row = first + begin; row < first + end; ++row) {
            matcher.prefetch(row + kPrefetchRows);
            if (matcher.matches(int(row), column)) {
                std::size_t seen = best.load();
                while (row < seen && !best.compare_exchange_weak(seen, row)) { }
                return false;
            }
        }
        if (progress)
            progress->addDone(end - begin);
        return true;
    });
    if (capture::cancelRequested(progress) || best.load() == kNone)
        return -1;
    return int(best.load());
}

std::vector<std::uint32_t> packetsOfRowsContaining(
    const EventRows &rows, std::string_view needle, capture::JobProgress *progress)
{
    const std::vector<std::uint32_t> &order = rows.order();
    if (rows.isHintRow())
        return {};
    if (progress)
        progress->setTotal(order.size());
    std::vector<std::vector<std::uint32_t>> keptPerBlock((order.size() + kRowBlock - 1) / kRowBlock);
    const bool inSequence = rows.rowsReadInSequence();
    parallel::forEachBlock(order.size(), kRowBlock, [&](std::size_t begin, std::size_t end) {
        if (capture::cancelRequested(progress))
            return false;
        RowMatcher matcher(rows, needle, inSequence);
        std::vector<std::uint32_t> &kept = keptPerBlock[begin / kRowBlock];
        for (std::size_t row = begin; row < end; ++row) {
            matcher.prefetch(row + kPrefetchRows);
            if (matcher.matches(int(row), -1))
                kept.push_back(order[row]);
        }
        if (progress)
            progress->addDone(end - begin);
        return true;
    });
    if (capture::cancelRequested(progress))
        return {};
    std::size_t total = 0;
    for (const auto &kept : keptPerBlock)
        total += kept.size();
    std::vector<std::uint32_t> kept;
    kept.reserve(total);
    for (const auto &block : keptPerBlock)
        kept.insert(kept.end(), block.begin(), block.end());
    return kept;
}

} // namespace listsearch
