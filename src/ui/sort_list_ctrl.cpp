#include "ui/sort_list_ctrl.h"

#include "ui/event_list_model.h"
#include "ui/sort_class.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <algorithm>

namespace {
constexpr int kInitialColumnWidth = 100;
}

CSortListCtrl::CSortListCtrl(QWidget *parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Rows of one fixed height keep a million rows cheap to lay out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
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
}

bool CSortListCtrl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
                return true;
            break;
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void CSortListCtrl::onHeaderClicked(int column)
{
    if (column < 0)
        return;
    m_ascending = column == m_sortedColumn ? !m_ascending : true;
    m_sortedColumn = column;
    applySort();
}

void CSortListCtrl::applySort()
{
    if (!m_model || m_model->isHintRowShown() || m_model->rowOrder().size() < 2)
        return;
    const CSortClass sorter(*m_model, m_sortedColumn, CSortClass::Kind::Text);
    setRowOrder(sorter.sort(m_ascending));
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
    m_model->setRowOrder(std::move(packets));
    if (selectedPacket < 0)
        return;
    const std::vector<std::uint32_t> &order = m_model->rowOrder();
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
    QTableView::selectRow(row);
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
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            QTableView::selectRow(index.row());
        else
            clearSelection();
        emit rightClicked(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void CSortListCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit rowDoubleClicked();
}
