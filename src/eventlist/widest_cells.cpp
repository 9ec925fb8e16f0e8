#include "eventlist/widest_cells.h"

#include <algorithm>

WidestCells::WidestCells(std::shared_ptr<const CharAdvances> advances)
    : m_advances(std::move(advances))
{ }

void WidestCells::add(const decode::PacketRecord &packet, std::uint64_t position)
{
    ++m_packets;
    m_longestCaptured = std::max(m_longestCaptured, packet.capturedLength);
    if (!m_advances)
        return;
    // One row line holds all six cells, each ended by a tab.
    m_line.clear();
    decode::appendEventRowLine(m_line, packet, position);
    const CharAdvances &advances = *m_advances;
    std::size_t column = 0;
    std::size_t start = 0;
    std::uint64_t width = 0;
    for (std::size_t i = 0; i < m_line.size() && column < m_text.size(); ++i) {
        const char c = m_line[i];
        if (c != '\t') {
            width += advances[static_cast<unsigned char>(c)];
            continue;
        }
        if (width > m_advance[column]) {
            m_advance[column] = width;
            m_text[column].assign(m_line, start, i - start);
        }
        ++column;
        start = i + 1;
        width = 0;
    }
}

void WidestCells::addRecords(capture::SequentialReader &reader, const std::uint64_t *offsets, std::size_t count)
{
    decode::PacketRecord record;
    for (std::size_t i = 0; i < count; ++i) {
        if (reader.recordAt(offsets[i], record))
            add(record, m_packets);
        else
            ++m_packets; // listed all the same, with empty cells
    }
}
