/*
 * Serves the event list's cells from an open capture file, reading and decoding the record each
 * time a cell's text is asked for. m_rows maps a row to a packet number and m_offsets maps that
 * number to the record's place in the file, so reordering the rows touches neither the file nor
 * the offsets. A flag can put a hint text in the packets' place. Each change to any of these
 * happens inside a model reset.
 */
#include "ui/event_list_model.h"

#include <numeric>

EventListModel::EventListModel(QObject *parent) : QAbstractTableModel(parent) { }

void EventListModel::rebuildFrom(const std::string &path)
{
    beginResetModel();
    m_hintRow = false;
    m_file = capture::CaptureFile::open(path, nullptr);
    // A file that can't be opened leaves no offsets, and so an empty list.
    m_offsets = m_file ? m_file->recordOffsets() : std::vector<std::uint64_t>();
    m_rows.resize(m_offsets.size());
    m_rows.shrink_to_fit();
    // Rows start in file order: row 0 is packet 0, row 1 is packet 1, and so on.
    std::iota(m_rows.begin(), m_rows.end(), 0u);
    endResetModel();
}

void EventListModel::clearRows()
{
    beginResetModel();
    m_hintRow = false;
    m_file.reset();
    m_offsets = {};
    m_rows = {};
    endResetModel();
}

void EventListModel::showHintRow()
{
    beginResetModel();
    m_hintRow = true;
    endResetModel();
}

// After setRowOrder({2, 0, 1}), row 0 gives packet 2. While the hint shows, no row has a packet.
std::int64_t EventListModel::packetOfRow(int row) const
{
    if (m_hintRow || row < 0 || std::size_t(row) >= m_rows.size())
        return -1;
    return m_rows[std::size_t(row)];
}

// Each entry must be a packet number below the size of m_offsets, because cellText uses it as an
// index there without a check.
void EventListModel::setRowOrder(std::vector<std::uint32_t> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void EventListModel::cellText(int row, int column, std::string &out) const
{
    out.clear();
    if (m_hintRow) {
        if (row == 0 && column == decode::ColumnTimestamp)
            out = decode::kHintRowText;
        return;
    }
    const std::int64_t packet = packetOfRow(row);
    if (packet < 0 || !m_file || column < 0 || column >= decode::EventColumnCount)
        return;
    decode::PacketRecord record;
    if (m_file->recordAt(m_offsets[std::size_t(packet)], record))
        decode::appendEventCell(out, decode::EventColumn(column), record, std::uint64_t(packet));
}

// m_scratch is one buffer reused from cell to cell, so two threads must not call this at once.
QString EventListModel::cellString(int row, int column) const
{
    cellText(row, column, m_scratch);
    return QString::fromLatin1(m_scratch.data(), qsizetype(m_scratch.size()));
}

std::string EventListModel::headerText(int column) const
{
    if (column < 0 || column >= decode::EventColumnCount)
        return {};
    return decode::kEventColumnHeaders[column];
}

int EventListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : rowCount();
}

int EventListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : decode::EventColumnCount;
}

QVariant EventListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cellString(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(headerText(section).c_str());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}
