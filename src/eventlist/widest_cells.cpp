#include "eventlist/widest_cells.h"

#include <algorithm>
#include <cstring>

WidestCells::WidestCells(std::shared_ptr<const CharAdvances> advances)
    : m_advances(std::move(advances))
{ }

namespace {
std::uint64_t sumOfAdvances(const CharAdvances &advances, const char *begin, const char *end)
{
    // Four sums at once: the table lookups do not wait on each other.
    std::uint64_t sums[4] = {};
    for (; end - begin >= 4; begin += 4) {
        for (int i = 0; i < 4; ++i)
            sums[i] += advances[static_cast<unsigned char>(begin[i])];
    }
    for (; begin < end; ++begin)
        sums[0] += advances[static_cast<unsigned char>(*begin)];
    return sums[0] + sums[1] + sums[2] + sums[3];
}
} // namespace

void WidestCells::add(const decode::PacketRecord &packet)
{
    ++m_packets;
    m_longestCaptured = std::max(m_longestCaptured, packet.capturedLength);
    m_largestMicros = std::max(m_largestMicros, packet.micros);
    if (!m_advances)
        return;
    // No. and Timestamp are digits in fixed places: their widths follow
    // from the figures above, so only the cells after them are made and
    // measured, each ended by a tab.
    m_line.clear();
    decode::appendDecodedCells(m_line, packet);
    const char *cell = m_line.data();
    const char *const end = cell + m_line.size();
    for (std::size_t column = decode::ColumnSource; column < m_text.size(); ++column) {
        const char *tab = static_cast<const char *>(std::memchr(cell, '\t', std::size_t(end - cell)));
        if (!tab)
            break;
        const std::uint64_t width = sumOfAdvances(*m_advances, cell, tab);
        if (width > m_advance[column]) {
            m_advance[column] = width;
            m_text[column].assign(cell, tab);
        }
        cell = tab + 1;
    }
}

void WidestCells::addRecords(capture::SequentialReader &reader, const std::uint64_t *offsets, std::size_t count)
{
    decode::PacketRecord record;
    for (std::size_t i = 0; i < count; ++i) {
        if (reader.recordAt(offsets[i], record))
            add(record);
        else
            ++m_packets; // listed all the same, with empty cells
    }
}

WidestCellsWalk::WidestCellsWalk(std::shared_ptr<const capture::CaptureFile> file, std::uint64_t packets,
    std::shared_ptr<const CharAdvances> advances)
    : m_file(std::move(file)), m_packets(packets), m_cells(std::move(advances))
{ }

bool WidestCellsWalk::walk(const capture::JobProgress &progress)
{
    if (!m_file || m_cells.packets() >= m_packets)
        return true;
    bool stopped = false;
    // Two readers: the walk's own over the headers, and the records' for the cells.
    capture::SequentialReader headers(*m_file, capture::SequentialReader::OnFailedRead::MissRecord);
    capture::SequentialReader reader(*m_file, capture::SequentialReader::OnFailedRead::MissRecord);
    const auto take = [&](const std::uint64_t *offsets, std::size_t count, std::uint64_t after) {
        count = std::size_t(std::min<std::uint64_t>(count, m_packets - m_cells.packets()));
        m_cells.addRecords(reader, offsets, count);
        m_next = after;
        stopped = progress.cancelled();
        return !stopped && m_cells.packets() < m_packets;
    };
    m_file->forEachOffsetBatchFrom(m_next == 0 ? m_file->firstRecordOffset() : m_next, take, &headers);
    // A walk not stopped has taken every packet the file holds.
    return !stopped || m_cells.packets() >= m_packets;
}
