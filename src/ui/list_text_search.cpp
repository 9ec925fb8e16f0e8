#include "ui/list_text_search.h"

#include "decode/event_row.h"
#include "ui/event_list_model.h"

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
} // namespace

void foldCase(std::string &text)
{
    for (char &c : text)
        c = char(foldByte(static_cast<unsigned char>(c)));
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

RowMatcher::RowMatcher(const EventListModel &model, std::string_view needle)
    : m_model(model)
    , m_needle(needle)
    , m_needleSpansCells(containsLineBreakOrTab(needle))
{ }

bool RowMatcher::matches(int row, int column)
{
    if (m_needle.empty())
        return true; // an empty text is in every cell
    return column < 0 ? anyCellMatches(row) : cellMatches(row, column);
}

bool RowMatcher::cellMatches(int row, int column)
{
    m_model.cellText(row, column, m_text);
    foldCase(m_text);
    return m_text.find(m_needle) != std::string::npos;
}

bool RowMatcher::anyCellMatches(int row)
{
    // One pass over the whole row line formats the frame once instead of six
    // times. Its cells are joined by tabs, so a text without tabs or line
    // breaks is found in the line exactly when it is found in a cell.
    const auto &file = m_model.captureFile();
    const std::int64_t packet = m_model.packetOfRow(row);
    decode::PacketRecord record;
    if (m_needleSpansCells || !file || packet < 0
        || !file->recordAt(m_model.recordOffsets()[std::size_t(packet)], record)) {
        for (int column = 0; column < decode::EventColumnCount; ++column) {
            if (cellMatches(row, column))
                return true;
        }
        return false;
    }
    m_text.clear();
    decode::appendEventRowLine(m_text, record, std::uint64_t(packet));
    foldCase(m_text);
    return m_text.find(m_needle) != std::string::npos;
}

int findRow(const EventListModel &model, std::string_view needle, int column, int from)
{
    RowMatcher matcher(model, needle);
    const int rows = model.rowCount();
    for (int row = from < 0 ? 0 : from; row < rows; ++row) {
        if (matcher.matches(row, column))
            return row;
    }
    return -1;
}

std::vector<std::uint32_t> packetsOfRowsContaining(
    const EventListModel &model, std::string_view needle)
{
    RowMatcher matcher(model, needle);
    const std::vector<std::uint32_t> &order = model.rowOrder();
    std::vector<std::uint32_t> kept;
    for (std::size_t row = 0; row < order.size(); ++row) {
        if (matcher.matches(int(row), -1))
            kept.push_back(order[row]);
    }
    return kept;
}

} // namespace listsearch
