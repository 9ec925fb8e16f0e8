#include "eventlist/event_rows.h"

#include "decode/comments_cell.h"
#include "decode/event_row.h"
#include "decode/frame_kind.h"
#include "eventlist/file_order_pass.h"
#include "eventlist/list_text_search.h"
#include "eventlist/previous_row_times.h"
#include "eventlist/row_text_buckets.h"

#include <algorithm>
#include <functional>

// Starts with empty arrays, not null pointers, because the other methods dereference both without
// a test.
EventRows::EventRows()
    : m_offsets(std::make_shared<const Offsets>())
    , m_order(std::make_shared<const Order>())
{ }

EventRows::EventRows(std::shared_ptr<const capture::CaptureFile> file,
    std::shared_ptr<const Offsets> offsets, std::shared_ptr<const Order> order, bool hintRow,
    TimeDisplay time)
    : m_file(std::move(file))
    , m_offsets(std::move(offsets))
    , m_order(std::move(order))
    , m_hintRow(hintRow)
    , m_time(time)
{ }

bool EventRows::packetMicros(std::uint32_t packet, std::int64_t &out) const
{
    decode::PacketRecord record;
    if (!packetRecord(packet, record))
        return false;
    out = decode::captureMicros(record.seconds, record.micros);
    return true;
}

decode::TimeBase EventRows::sharedTimeBase() const
{
    // Read when asked rather than kept: rows arriving during a capture share
    // this snapshot's offsets, and the first of them may come later.
    std::int64_t micros = 0;
    switch (m_time.form) {
    case decode::TimeForm::SinceReference:
        if (m_time.referencePacket >= 0 && std::uint64_t(m_time.referencePacket) < m_offsets->size()
            && packetMicros(std::uint32_t(m_time.referencePacket), micros))
            return decode::TimeBase::since(micros);
        [[fallthrough]];
    case decode::TimeForm::SinceFirst:
        return decode::TimeBase::since(packetMicros(0, micros) ? micros : 0);
    case decode::TimeForm::DateAndTime:
    case decode::TimeForm::SincePrevious:
        break;
    }
    return {};
}

// With the order 5, 2, row 1 gives packet 2. The 64-bit result holds any 32-bit position and still
// leaves -1 free for no row.
std::int64_t EventRows::packetOfRow(int row) const
{
    if (m_hintRow || row < 0 || std::size_t(row) >= m_order->size())
        return -1;
    return (*m_order)[std::size_t(row)];
}

bool EventRows::packetRecord(
    std::uint32_t packet, decode::PacketRecord &out, capture::SequentialReader *reader) const
{
    // An order may name a packet that has no offset; it then counts as unreadable.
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
    if (column != decode::ColumnTimestamp || !timeFromRowAbove()) {
        packetCellText(std::uint32_t(packet), column, out);
        return;
    }
    decode::PacketRecord record;
    const bool read = packetRecord(std::uint32_t(packet), record);
    recordCellText(read ? &record : nullptr, std::uint32_t(packet), column, out, rowTimeBase(row));
}

decode::TimeBase EventRows::rowTimeBase(int row) const
{
    if (!timeFromRowAbove())
        return sharedTimeBase();
    // The first row, and one below a packet that cannot be read, counts from its own time.
    std::int64_t base = 0;
    if (const std::int64_t packet = packetOfRow(row); packet >= 0)
        packetMicros(std::uint32_t(packet), base);
    if (const std::int64_t above = packetOfRow(row - 1); above >= 0)
        packetMicros(std::uint32_t(above), base);
    return decode::TimeBase::since(base);
}

void EventRows::packetCellText(std::uint32_t packet, int column, std::string &out) const
{
    decode::PacketRecord record;
    const bool read = packetRecord(packet, record);
    recordCellText(read ? &record : nullptr, packet, column, out,
        column == decode::ColumnTimestamp ? sharedTimeBase() : decode::TimeBase {});
}

void EventRows::recordCellText(const decode::PacketRecord *record, std::uint32_t packet, int column,
    std::string &out, const decode::TimeBase &time)
{
    out.clear();
    if (record && column >= 0 && column < decode::EventColumnCount)
        decode::appendEventCell(out, decode::EventColumn(column), *record, packet, time);
}

void EventRows::recordSortKey(const decode::PacketRecord *record, std::uint32_t packet, int column,
    std::string &out, const decode::TimeBase &time)
{
    if (column != decode::ColumnComments) {
        recordCellText(record, packet, column, out, time);
        listsearch::foldCase(out);
        return;
    }
    out.clear();
    if (record) {
        const decode::ByteReader frame = record->reader();
        listsearch::foldCase(out,
            decode::appendCommentsSortKey(out, decode::frameLayoutOf(record->link, frame), frame));
    }
}

bool EventRows::rowsCellTexts(
    int first, int count, std::vector<std::string> &cells, capture::JobProgress *progress) const
{
    if (m_hintRow || first < 0 || count <= 0 || std::size_t(first) + std::size_t(count) > m_order->size())
        return RowSource::rowsCellTexts(first, count, cells, progress);
    constexpr std::size_t columns = decode::EventColumnCount;
    const fileorder::PacketSet set(*this, std::size_t(first), std::size_t(first) + std::size_t(count), progress);
    if (capture::cancelRequested(progress))
        return false;
    cells.resize(std::size_t(count) * columns);
    const decode::TimeBase shared = sharedTimeBase();
    std::vector<std::int64_t> bases; // by rank, when each row counts from the row above
    if (timeFromRowAbove()
        && !rowtime::basesFromRowAbove(*this, set, std::size_t(first),
            std::size_t(first) + std::size_t(count), bases, progress))
        return false;
    const auto makeCells = [&](std::uint32_t packet, std::size_t rank,
                               const decode::PacketRecord *record, std::string *rowCells) {
        const decode::TimeBase time = bases.empty() ? shared : decode::TimeBase::since(bases[rank]);
        for (std::size_t column = 0; column < columns; ++column)
            recordCellText(record, packet, int(column), rowCells[column],
                column == decode::ColumnTimestamp ? time : decode::TimeBase {});
    };
    if (set.size() == std::size_t(count)
        && std::is_sorted(m_order->begin() + first, m_order->begin() + first + count)) {
        // Rows in file order, each its own packet of the file: a packet's rank is its row.
        return fileorder::visitInFileOrder(
            *this, set, progress, [] { return 0; },
            [&](int, std::uint32_t packet, std::size_t rank, const decode::PacketRecord *record) {
                makeCells(packet, rank, record, &cells[rank * columns]);
            });
    }
    // Made by rank in file order, then handed to their rows.
    std::vector<std::string> byRank(set.size() * columns);
    if (!fileorder::visitInFileOrder(
            *this, set, progress, [] { return 0; },
            [&](int, std::uint32_t packet, std::size_t rank, const decode::PacketRecord *record) {
                makeCells(packet, rank, record, &byRank[rank * columns]);
            }))
        return false;
    for (std::size_t row = 0; row < std::size_t(count); ++row) {
        const std::uint32_t packet = (*m_order)[std::size_t(first) + row];
        for (std::size_t column = 0; column < columns; ++column) {
            std::string &cell = cells[row * columns + column];
            if (set.contains(packet))
                cell = byRank[set.rank(packet) * columns + column]; // a packet may show in two rows
            else
                cell.clear(); // no packet of the file
        }
    }
    return true;
}

int EventRows::forEachRowBlock(
    const files::RowBlockTaker &take, const capture::FilePlace &scratch, capture::JobProgress *progress) const
{
    // Blocks of rows in file order read the capture once front to back between them.
    if (m_hintRow || m_order->size() <= std::size_t(files::kTextBlockRows)
        || std::is_sorted(m_order->begin(), m_order->end()))
        return RowSource::forEachRowBlock(take, scratch, progress);
    // In a sorted list the packets of one block can lie all over the capture, so going block by
    // block could cross the file again for each; the buckets need one pass.
    return rowtext::forEachRowBlockThroughBuckets(*this, take, scratch, progress);
}
