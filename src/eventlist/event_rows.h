// The event list's rows as one unchanging snapshot: the capture file, the
// record offset of every packet in file order, and the packet each row shows.
// A job works on a snapshot on the worker thread while the list stays free to
// repaint; the pieces are shared, not copied, so taking one costs nothing.
#pragma once

#include "capture/capture_file.h"
#include "decode/event_row.h"
#include "eventlist/bulk_allocator.h"
#include "files/row_source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How the rows show capture times; the reference is a packet's file
// position, -1 for none (then the first packet is the reference).
struct TimeDisplay
{
    decode::TimeForm form = decode::TimeForm::DateAndTime;
    std::int64_t referencePacket = -1;
};

class EventRows : public files::RowSource
{
public:
    // The index of a large capture is hundreds of megabytes: in huge pages,
    // appending a batch of rows faults a page or two instead of hundreds.
    using Offsets = std::vector<std::uint64_t, BulkAllocator<std::uint64_t>>;
    using Order = std::vector<std::uint32_t>;

    EventRows();
    EventRows(std::shared_ptr<const capture::CaptureFile> file,
        std::shared_ptr<const Offsets> offsets, std::shared_ptr<const Order> order, bool hintRow,
        TimeDisplay time = {});

    const std::shared_ptr<const capture::CaptureFile> &file() const { return m_file; }
    const Offsets &offsets() const { return *m_offsets; }
    // The packets in row order.
    const Order &order() const { return *m_order; }
    bool isHintRow() const { return m_hintRow; }
    const TimeDisplay &timeDisplay() const { return m_time; }
    // Whether each row's time is counted from the row above it (see previous_row_times.h).
    bool timeFromRowAbove() const { return m_time.form == decode::TimeForm::SincePrevious; }
    // The time base every row shares: the date form, or seconds since the first
    // or the reference packet. Not for timeFromRowAbove().
    decode::TimeBase sharedTimeBase() const;
    // The time base of one row's Timestamp cell, whatever the form.
    decode::TimeBase rowTimeBase(int row) const;
    // The capture time of a packet in microseconds; false when it cannot be read.
    bool packetMicros(std::uint32_t packet, std::int64_t &out) const;

    // The file position (from 0) of the packet that row shows; -1 for the hint row or no row.
    std::int64_t packetOfRow(int row) const;
    // Asks for the record of the packet a row shows ahead of its use (no row: nothing).
    void prefetchRow(std::size_t row) const
    {
        if (m_file && row < m_order->size() && (*m_order)[row] < m_offsets->size())
            m_file->prefetchRecord((*m_offsets)[(*m_order)[row]]);
    }
    // The record of a packet (a file position); false when it cannot be read.
    // Read through reader when given (a pass front to back), else through
    // the file's mapping; out's bytes stay valid until the reader's next read.
    bool packetRecord(std::uint32_t packet, decode::PacketRecord &out,
        capture::SequentialReader *reader = nullptr) const;

    // files::RowSource (cells in single-byte form: the texts are ASCII, plus the hint row)
    int columnCount() const override;
    int rowCount() const override { return int(m_hintRow ? 1 : m_order->size()); }
    std::string headerText(int column) const override;
    void cellText(int row, int column, std::string &out) const override;
    // Cell texts of many rows, made in the file order of their packets.
    bool rowsCellTexts(int first, int count, std::vector<std::string> &cells,
        capture::JobProgress *progress) const override;
    // In file order, or few enough rows for one block, block by block as
    // rowsCellTexts makes them; else through temporary files in scratch's
    // folder, with one pass over the capture (see row_text_buckets.h).
    int forEachRowBlock(const files::RowBlockTaker &take, const capture::FilePlace &scratch,
        capture::JobProgress *progress) const override;
    // The cell of one packet, by its file position.
    void packetCellText(std::uint32_t packet, int column, std::string &out) const;
    // The cell in column of packet, whose record is given (null: it cannot
    // be read), its time shown as time says.
    static void recordCellText(const decode::PacketRecord *record, std::uint32_t packet, int column,
        std::string &out, const decode::TimeBase &time = {});
    // Bytes whose order is the order of a packet's lower-cased cells of
    // column: the cell itself, or a shorter key of the same order (record as
    // for recordCellText).
    static void recordSortKey(const decode::PacketRecord *record, std::uint32_t packet, int column,
        std::string &out, const decode::TimeBase &time = {});

private:
    std::shared_ptr<const capture::CaptureFile> m_file;
    std::shared_ptr<const Offsets> m_offsets;
    std::shared_ptr<const Order> m_order;
    bool m_hintRow = false;
    TimeDisplay m_time;
};
