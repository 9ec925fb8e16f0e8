#include "eventlist/event_list_model.h"

#include "eventlist/background_release.h"

EventListModel::EventListModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_offsets(std::make_shared<EventRows::Offsets>())
    , m_order(std::make_shared<EventRows::Order>())
{
    publish();
}

void EventListModel::publish()
{
    m_rows = EventRows(m_file, m_offsets, m_order, m_hintRow, m_time);
}

void EventListModel::rebuildFrom(const std::string &path)
{
    std::shared_ptr<const capture::CaptureFile> file = capture::CaptureFile::open(path, nullptr);
    // Runs for a null file too, so an unreadable path leaves an empty list instead of the former
    // rows.
    beginRows(file);
    if (!file)
        return;
    std::vector<std::uint64_t> offsets = file->recordOffsets();
    appendRecords(offsets.data(), offsets.size());
}

void EventListModel::beginRows(std::shared_ptr<const capture::CaptureFile> file)
{
    beginResetModel();
    m_hintRow = false;
    m_time.referencePacket = -1;
    retireRows();
    m_file = std::move(file);
    m_offsets = std::make_shared<EventRows::Offsets>();
    m_order = std::make_shared<EventRows::Order>();
    if (m_file) // room for the smallest usual frames; untouched capacity costs no memory
        m_offsets->reserve(std::size_t(m_file->sizeInBytes() / 64));
    publish();
    endResetModel();
    emit rowsReplaced();
}

void EventListModel::retireRows()
{
    // m_rows refers to the same file and arrays, so it must go along, or the last reference could
    // be dropped on this thread. The shared pointer gives it the reset() that releaseInBackground
    // calls.
    auto rows = std::make_shared<EventRows>(std::move(m_rows));
    releaseInBackground(std::move(m_file), std::move(m_offsets), std::move(m_order), std::move(rows));
    // Moving left m_rows with null arrays, which its methods would dereference; a default one has
    // empty arrays.
    m_rows = EventRows();
}

void EventListModel::detachForAppend()
{
    // One reference is m_rows, this model's own snapshot.
    const bool shared = m_offsets.use_count() > 2 || m_order.use_count() > 2;
    // A third reference means a snapshot elsewhere reads this array, and growing it could move the
    // elements under that reader.
    if (m_offsets.use_count() > 2)
        m_offsets = std::make_shared<EventRows::Offsets>(*m_offsets);
    if (m_order.use_count() > 2)
        m_order = std::make_shared<EventRows::Order>(*m_order);
    // m_rows still points at the arrays just given up. The test had to come before copying, as a
    // fresh copy has one reference.
    if (shared)
        publish();
}

void EventListModel::appendRecords(const std::uint64_t *offsets, std::size_t count)
{
    if (count == 0 || !m_file)
        return;
    detachForAppend();
    const std::size_t firstPacket = m_offsets->size();
    // Rows and packets are counted apart: with 1000 packets filtered to 200 rows, the next record
    // is packet 1000 in row 200.
    const int firstRow = int(m_order->size());
    beginInsertRows(QModelIndex(), firstRow, firstRow + int(count) - 1);
    m_offsets->insert(m_offsets->end(), offsets, offsets + count);
    if (m_order->capacity() < m_offsets->capacity()) {
        m_order->reserve(m_offsets->capacity());
        adviseHugePages(*m_order);
    }
    for (std::size_t i = 0; i < count; ++i)
        m_order->push_back(std::uint32_t(firstPacket + i));
    // No publish is needed, since m_rows shares these arrays.
    endInsertRows();
}

void EventListModel::growFile(std::shared_ptr<const capture::CaptureFile> file)
{
    // The listed offsets are positions in the same file, so they hold in the longer mapping.
    m_file = std::move(file);
    publish();
}

void EventListModel::clearRows()
{
    beginResetModel();
    m_hintRow = false;
    m_time.referencePacket = -1;
    retireRows();
    m_offsets = std::make_shared<EventRows::Offsets>();
    m_order = std::make_shared<EventRows::Order>();
    publish();
    endResetModel();
    emit rowsReplaced();
}

void EventListModel::showHintRow()
{
    beginResetModel();
    m_hintRow = true;
    publish();
    endResetModel();
    emit rowsReplaced();
}

std::int64_t EventListModel::packetOfRow(int row) const
{
    return m_rows.packetOfRow(row);
}

void EventListModel::setRowOrder(std::vector<std::uint32_t> rows)
{
    beginResetModel();
    // A new array, not a change to the present one, lets a job's snapshot keep the order it
    // started with.
    m_order = std::make_shared<EventRows::Order>(std::move(rows));
    publish();
    endResetModel();
}

void EventListModel::setTimeDisplay(TimeDisplay time)
{
    m_time = time;
    publish();
    if (rowCount() > 0)
        emit dataChanged(index(0, decode::ColumnTimestamp),
            index(rowCount() - 1, decode::ColumnTimestamp), { Qt::DisplayRole });
}

void EventListModel::cellText(int row, int column, std::string &out) const
{
    m_rows.cellText(row, column, out);
}

QString EventListModel::cellString(int row, int column) const
{
    // The shared scratch string keeps its capacity from cell to cell, so two threads must not call
    // this at once.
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
    // Cells of a table have no children, so a valid parent has no rows.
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
