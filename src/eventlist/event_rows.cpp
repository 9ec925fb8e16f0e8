#include "eventlist/event_rows.h"

#include "decode/comments_cell.h"
#include "decode/event_row.h"
#include "decode/frame_kind.h"
#include "eventlist/list_text_search.h"

#include <algorithm>
#include <functional>

EventRows::EventRows()
    : m_offsets(std::make_shared<const Offsets>())
    , m_order(std::make_shared<const Order>())
{ }

EventRows::EventRows(std::shared_ptr<const capture::CaptureFile> file,
    std::shared_ptr<const Offsets> offsets, std::shared_ptr<const Order> order, bool hintRow)
    : m_file(std::move(file))
    , m_offsets(std::move(offsets))
    , m_order(std::move(order))
    , m_hintRow(hintRow)
{ }

std::int64_t EventRows::packetOfRow(int row) const
{
    if (m_hintRow || row < 0 || std::size_t(row) >= m_order->size())
        return -1;
    return (*m_order)[std::size_t(row)];
}

bool EventRows::rowsReadInSequence() const
{
    if (m_hintRow || !worthReadingInSequence(m_order->size()))
        return false;
    return std::adjacent_find(m_order->begin(), m_order->end(), std::greater_equal<std::uint32_t>())
        == m_order->end();
}

bool EventRows::packetRecord(
    std::uint32_t packet, decode::PacketRecord &out, capture::SequentialReader *reader) const
{
    if (!m_file || packet >= m_offsets->size())
        return false;
    const std::uint64_t offset = (*m_offsets)[packet];
    return reader ? reader->recordAt(offset, out) : m_file->recordAt(offset, out);
}

int EventRows::columnCount() const
{
    return decode::EventColumnCount;
}

std::string EventRows::headerText(int column) const
{
    if (column < 0 || column >= decode::EventColumnCount)
        return {};
    return decode::kEventColumnHeaders[column];
}

void EventRows::cellText(int row, int column, std::string &out) const
{
    if (m_hintRow) {
        out.clear();
        if (row == 0 && column == decode::ColumnTimestamp)
            out = decode::kHintRowText;
        return;
    }
    const std::int64_t packet = packetOfRow(row);
    if (packet < 0) {
        out.clear();
        return;
    }
    packetCellText(std::uint32_t(packet), column, out);
}

void EventRows::packetCellText(
    std::uint32_t packet, int column, std::string &out, capture::SequentialReader *reader) const
{
    out.clear();
    decode::PacketRecord record;
    if (column >= 0 && column < decode::EventColumnCount && packetRecord(packet, record, reader))
        decode::appendEventCell(out, decode::EventColumn(column), record, packet);
}

void EventRows::packetSortKey(
    std::uint32_t packet, int column, std::string &out, capture::SequentialReader *reader) const
{
    if (column != decode::ColumnComments) {
        packetCellText(packet, column, out, reader);
        listsearch::foldCase(out);
        return;
    }
    out.clear();
    decode::PacketRecord record;
    if (packetRecord(packet, record, reader)) {
        const decode::ByteReader frame = record.reader();
        listsearch::foldCase(out, decode::appendCommentsSortKey(out, decode::classifyForList(frame), frame));
    }
}
