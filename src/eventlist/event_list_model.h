// The event list: one row per packet of the working capture file.
//
// A row is cheap: the model keeps each packet's byte offset in the capture
// file (mapped into memory) and the order in which rows show packets; cell
// texts are formatted when a view or a command asks for them. Sorting and the
// post-capture filter change only that order, never a row's packet.
//
// Rows arrive in batches (appendRecords) while the index of a large file is
// still being built, so the first screen shows at once; jobs read a
// snapshot() of the rows on another thread and hand back a new order.
#pragma once

#include "capture/capture_file.h"
#include "decode/event_row.h"
#include "files/row_source.h"
#include "eventlist/event_rows.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class EventListModel : public QAbstractTableModel, public files::RowSource
{
    Q_OBJECT
public:
    explicit EventListModel(QObject *parent = nullptr);

    // Replaces the rows with one row per packet of the file at path, all at
    // once. A file that cannot be read gives no rows.
    void rebuildFrom(const std::string &path);
    // Empties the list and takes file as the capture later rows come from.
    void beginRows(std::shared_ptr<const capture::CaptureFile> file);
    // Appends one row per record offset (packets following the ones listed,
    // in file order) at the end of the list.
    void appendRecords(const std::uint64_t *offsets, std::size_t count);
    // Takes a longer mapping of the same file, which has grown; the rows stay.
    void growFile(std::shared_ptr<const capture::CaptureFile> file);
    // Removes every row (and forgets the file).
    void clearRows();
    // Shows the hint row in an empty list.
    void showHintRow();
    bool isHintRowShown() const { return m_hintRow; }

    // The rows as they are now, for a job to read on another thread.
    const EventRows &snapshot() const { return m_rows; }

    // The file position (from 0) of the packet that row shows; -1 for the hint row or no row.
    std::int64_t packetOfRow(int row) const;
    // The capture the rows came from (null when none), and its record offsets in file order.
    std::shared_ptr<const capture::CaptureFile> captureFile() const { return m_file; }
    std::span<const std::uint64_t> recordOffsets() const { return *m_offsets; }

    // How the Timestamp cells show capture times. A new list (beginRows,
    // clearRows) forgets the reference packet, not the form.
    const TimeDisplay &timeDisplay() const { return m_time; }
    void setTimeDisplay(TimeDisplay time);

    // The packets in row order; a sort or filter sets a new order.
    const std::vector<std::uint32_t> &rowOrder() const { return *m_order; }
    void setRowOrder(std::vector<std::uint32_t> rows);

    // Cell text in single-byte form (the texts are ASCII, plus the hint row).
    void cellText(int row, int column, std::string &out) const override;
    QString cellString(int row, int column) const;

    // files::RowSource
    int columnCount() const override { return decode::EventColumnCount; }
    int rowCount() const override { return int(m_hintRow ? 1 : m_order->size()); }
    std::string headerText(int column) const override;
    // The many-row reads go to the rows' snapshot, which reads in file order.
    bool rowsCellTexts(int first, int count, std::vector<std::string> &cells,
        capture::JobProgress *progress) const override
    {
        return m_rows.rowsCellTexts(first, count, cells, progress);
    }
    int forEachRowBlock(const files::RowBlockTaker &take, const capture::FilePlace &scratch,
        capture::JobProgress *progress) const override
    {
        return m_rows.forEachRowBlock(take, scratch, progress);
    }

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent) const override;
    int columnCount(const QModelIndex &parent) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The rows were replaced by the file's rows in file order (or none): a
    // rebuild, a clear or the hint row. Not sent for a new order.
    void rowsReplaced();

private:
    // Makes the offsets and order this model's own before they change, when a job's snapshot shares them.
    void detachForAppend();
    // Hands the present file, offsets and order to a pool thread to let go of
    // (the file's mapping can be gigabytes); the members are then empty.
    void retireRows();
    // Refreshes m_rows after the members below changed.
    void publish();

    std::shared_ptr<const capture::CaptureFile> m_file;
    std::shared_ptr<EventRows::Offsets> m_offsets; // record offset per packet, file order
    std::shared_ptr<EventRows::Order> m_order; // packet position per row
    bool m_hintRow = false;
    TimeDisplay m_time;
    EventRows m_rows; // the members above as one snapshot
    mutable std::string m_scratch;
};
