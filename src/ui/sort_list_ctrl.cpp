/*
 * Shows the rows of an EventListModel and sorts them on a header click. A click passes the
 * header's viewport filter, then onHeaderClicked and startSort, which sorts a snapshot at once or
 * as a job, and ends in applySort, which gives the model the new order. m_sortedColumn and
 * m_ascending change only in applySort, so they describe the last sort applied. The header mark
 * has its own life: replaced rows hide it and leave both fields alone. Column widths join the base
 * view's hint with what m_columnFit finds for the whole model.
 */
#include "ui/sort_list_ctrl.h"

#include "eventlist/event_list_model.h"
#include "ui/job_runner.h"
#include "ui/list_tools_texts.h"
#include "eventlist/sort_class.h"
#include "capture/settings_store.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <algorithm>

namespace {
constexpr int kInitialColumnWidth = 100;
const QString kSortByValueKey = QStringLiteral("Settings/SortByValue");
} // namespace

bool sortByValueEnabled()
{
    // A missing entry reads as 0 and text that is no number converts to 0, so only a stored 1
    // turns the choice on.
    return settings::store().value(kSortByValueKey, 0).toInt() == 1;
}

void setSortByValueEnabled(bool on)
{
    settings::store().setValue(kSortByValueKey, on ? 1 : 0);
    settings::store().sync();
}

CSortListCtrl::CSortListCtrl(QWidget *parent)
    : RowTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setDefaultSectionSize(kInitialColumnWidth);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSectionsClickable(true);
    // Only the left button sorts: other buttons never reach the header.
    horizontalHeader()->viewport()->installEventFilter(this);
    connect(
        horizontalHeader(), &QHeaderView::sectionClicked, this, &CSortListCtrl::onHeaderClicked);
}

void CSortListCtrl::setEventModel(EventListModel *model)
{
    m_model = model;
    setModel(model);
    // The mark and the widths kept in m_columnFit describe the old rows, so both go when the rows
    // are replaced.
    connect(model, &EventListModel::rowsReplaced, this, [this] {
        showSortMark(false);
        m_columnFit.forget();
    });
}

int CSortListCtrl::sizeHintForColumn(int column) const
{
    // resizeColumnToContents asks for this hint, which is how autosizeColumns comes to fit rows
    // that are off screen.
    const int shown = RowTableView::sizeHintForColumn(column);
    return std::max(shown, widthForAllRows(column));
}

int CSortListCtrl::widthForAllRows(int column) const
{
    if (!m_model)
        return 0;
    return m_columnFit.width(column, *m_model, font(), [this](const QString &text) { return cellWidth(text); });
}

void CSortListCtrl::rowsInserted(const QModelIndex &parent, int start, int end)
{
    RowTableView::rowsInserted(parent, start, end);
    // These columns only grow here. A section of 80 pixels stays at 80 when 74 are needed and goes
    // to 90 when 90 are, so a wider column set by hand is kept.
    for (int column : { int(decode::ColumnNo), int(decode::ColumnTimestamp) }) {
        const int needed = widthForAllRows(column);
        if (needed > horizontalHeader()->sectionSize(column))
            horizontalHeader()->resizeSection(column, needed);
    }
}

bool CSortListCtrl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // Returning true swallows the event. The double click is tested too, because Qt sends
            // it in place of the second press.
            if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
                return true;
            break;
        default:
            break;
        }
    }
    return RowTableView::eventFilter(watched, event);
}

void CSortListCtrl::onHeaderClicked(int column)
{
    // The header flips its own mark on a click; the mark follows finished sorts only.
    showSortMark(horizontalHeader()->isSortIndicatorShown());
    // A refused click leaves here with the old mark already put back.
    if (column < 0 || (m_jobs && m_jobs->refuseWhileBusy(this)))
        return;
    // With column 3 sorted ascending, a click on 3 sorts it descending, while a click on 4 starts
    // ascending again.
    startSort(column, column == m_sortedColumn ? !m_ascending : true);
}

void CSortListCtrl::sortAgain()
{
    if (m_sortedColumn < 0 || !horizontalHeader()->isSortIndicatorShown()
        || (m_jobs && m_jobs->refuseWhileBusy(this)))
        return;
    startSort(m_sortedColumn, m_ascending);
}

void CSortListCtrl::startSort(int column, bool ascending)
{
    // There is nothing to reorder here. The empty order leaves the rows alone, yet column,
    // direction and mark are still taken.
    if (!m_model || m_model->isHintRowShown() || m_model->rowOrder().size() < 2) {
        applySort(column, ascending, {});
        return;
    }
    const CSortClass sorter(m_model->snapshot(), column,
        sortByValueEnabled() ? CSortClass::Kind::Value : CSortClass::Kind::Text);
    if (!m_jobs) {
        applySort(column, ascending, sorter.sort(ascending));
        return;
    }
    // The worker fills this vector and the finishing step moves it out, so both share its
    // ownership. The sorter is copied into the job with its snapshot, since the local one is gone
    // by the time the worker runs.
    auto sorted = std::make_shared<std::vector<std::uint32_t>>();
    m_jobs->start({ QString::fromUtf8(listtexts::kSortingList),
        [sorter, ascending, sorted](capture::JobProgress &progress) {
            *sorted = sorter.sort(ascending, &progress);
        },
        [this, column, ascending, sorted] { applySort(column, ascending, std::move(*sorted)); },
        {}, {} });
}

void CSortListCtrl::applySort(int column, bool ascending, std::vector<std::uint32_t> packets)
{
    m_sortedColumn = column;
    m_ascending = ascending;
    // An empty order means "leave the rows as they are" here and is not passed on. showRows has no
    // such test and hands on whatever it gets.
    if (!packets.empty())
        setRowOrder(std::move(packets));
    showSortMark(true);
}

void CSortListCtrl::showSortMark(bool shown)
{
    QHeaderView *header = horizontalHeader();
    if (shown && m_sortedColumn >= 0) {
        header->setSortIndicator(m_sortedColumn, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        header->setSortIndicatorShown(true);
    } else {
        header->setSortIndicatorShown(false);
        // Section -1 takes the indicator off every column, so nothing of the header's own flip
        // remains.
        header->setSortIndicator(-1, Qt::AscendingOrder);
    }
}

void CSortListCtrl::showRows(std::vector<std::uint32_t> packets)
{
    setRowOrder(std::move(packets));
}

void CSortListCtrl::setRowOrder(std::vector<std::uint32_t> packets)
{
    if (!m_model)
        return;
    // The selection belongs to a packet: it follows the packet to its new row.
    const std::int64_t selectedPacket = m_model->packetOfRow(selectedRow());
    // The selected packet had to be read before this call: afterwards the same row may hold
    // another packet.
    m_model->setRowOrder(std::move(packets));
    if (selectedPacket < 0)
        return;
    const std::vector<std::uint32_t> &order = m_model->rowOrder();
    // If packet 7 was selected and the new order is 9, 7, 4, it is found at position 1 and row 1
    // becomes current. A packet left out of the order is not looked for further.
    const auto found = std::find(order.begin(), order.end(), std::uint32_t(selectedPacket));
    if (found != order.end()) {
        const QModelIndex index = m_model->index(int(found - order.begin()), 0);
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

int CSortListCtrl::selectedRow() const
{
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void CSortListCtrl::selectRow(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    RowTableView::selectRow(row);
    scrollTo(model()->index(row, 0));
}

void CSortListCtrl::autosizeColumns()
{
    if (!model())
        return;
    for (int column = 0; column < model()->columnCount(); ++column)
        resizeColumnToContents(column);
}

void CSortListCtrl::mousePressEvent(QMouseEvent *event)
{
    // The selection is settled before the signal goes out, because the receiver asks for the
    // selected row. A click below the last row clears it, so the dialog then opens no menu.
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            RowTableView::selectRow(index.row());
        else
            clearSelection();
        emit rightClicked(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    RowTableView::mousePressEvent(event);
}

void CSortListCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    RowTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit rowDoubleClicked();
}
