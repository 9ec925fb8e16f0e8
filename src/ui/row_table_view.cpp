/*
 * Shows a flat model by computing every row position from one fixed height, with a header view
 * supplying the column positions. The vertical scroll bar counts rows, so its value is the first
 * row shown, while the horizontal one counts pixels. updateGeometries() keeps both ranges and the
 * header in step with the model, the viewport and the section sizes, and must run whenever one of
 * these changes. Painting, hit testing and scrolling all start from those two bar values and touch
 * just the rows they need.
 */
#include "ui/row_table_view.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cstdint>

namespace {
// Cells measured for a column's width, as a table view measures them.
constexpr int kRowsMeasuredForWidth = 1000;
// Pixels per single step of the horizontal bar.
constexpr int kHorizontalStep = 20;
}

RowTableView::RowTableView(QWidget *parent)
    : QAbstractItemView(parent)
    , m_header(new QHeaderView(Qt::Horizontal, this))
    , m_rowHeight(fontMetrics().height() + 4)
{
    m_header->setSectionsClickable(true);
    // A resized section changes the header's total length, and with it the horizontal range; the
    // cells right of it move too.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionCountChanged, this, &RowTableView::updateGeometries);
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this,
        &RowTableView::resizeColumnToContents);
    connect(m_header, &QHeaderView::geometriesChanged, this, &RowTableView::updateGeometries);
}

RowTableView::~RowTableView()
{
    // The header outlives this part of the view: hiding it as the widget
    // goes would call back into a view that is no longer one.
    m_header->disconnect(this);
}

void RowTableView::setModel(QAbstractItemModel *model)
{
    // The base class takes the model first, because updateGeometries() counts rows through
    // model().
    QAbstractItemView::setModel(model);
    m_header->setModel(model);
    updateGeometries();
}

void RowTableView::setShowGrid(bool show)
{
    m_showGrid = show;
    viewport()->update();
}

void RowTableView::setRowHeight(int height)
{
    // At least one pixel, since the row arithmetic divides by this height.
    m_rowHeight = std::max(1, height);
    updateGeometries();
    viewport()->update();
}

int RowTableView::rowCount() const
{
    // Zero without a model, so callers can treat no model and an empty one alike.
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int RowTableView::firstShownRow() const
{
    return verticalScrollBar()->value();
}

int RowTableView::wholeRowsShown() const
{
    // A partly visible last row is not counted: 105 pixels at height 20 give 5. The minimum of one
    // keeps paging and scrolling moving in a viewport lower than a row.
    return std::max(1, viewport()->height() / m_rowHeight);
}

int RowTableView::rowAtY(int y) const
{
    // Integer division rounds toward zero, which would put heights just above the viewport into
    // the first shown row. The negative branch rounds down instead: at height 20, y = -1 and y =
    // -20 give -1, and y = -21 gives -2.
    const int row = firstShownRow() + (y < 0 ? -1 - (-1 - y) / m_rowHeight : y / m_rowHeight);
    // Without rows this still returns 0, so a caller must rule out an empty model first.
    return std::clamp(row, 0, std::max(0, rowCount() - 1));
}

void RowTableView::selectRow(int row)
{
    if (!model() || !selectionModel() || row < 0 || row >= rowCount())
        return;
    // Keeps the current column, so that selecting another row does not move the cursor sideways.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    selectionModel()->setCurrentIndex(model()->index(row, column, rootIndex()),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int RowTableView::sizeHintForColumn(int column) const
{
    // resizeColumnToContents() takes the negative result as "leave the column alone".
    if (!model() || column < 0 || column >= model()->columnCount(rootIndex()))
        return -1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int first = firstShownRow();
    // Measures from the first shown row on, not the whole model: with row 5000 on top and 40 rows
    // fitting, rows 5000 to 5999 count. A viewport holding more rows than the limit has all of its
    // rows measured, the partly visible one included.
    const int end = std::min(rowCount(), first + std::max(wholeRowsShown() + 1, kRowsMeasuredForWidth));
    int width = 0;
    for (int row = first; row < end; ++row) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    // The grid line takes one pixel of the section's width in paintEvent(), so it is added to what
    // the cell needs.
    return width + (m_showGrid ? 1 : 0);
}

int RowTableView::cellWidth(const QString &text) const
{
    // As the item delegate measures a cell of this text.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width()
        + (m_showGrid ? 1 : 0);
}

void RowTableView::resizeColumnToContents(int column)
{
    const int content = sizeHintForColumn(column);
    if (content < 0)
        return;
    // A changed size comes back through sectionResized, which updates the scroll range and
    // repaints.
    m_header->resizeSection(column, std::max(content, m_header->sectionSizeHint(column)));
}

QRect RowTableView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || m_header->isSectionHidden(index.column()))
        return {};
    // Rows scrolled out of view get a rectangle too, with a negative top for those above the
    // viewport.
    return QRect(m_header->sectionViewportPosition(index.column()), pixelsDown(index.row() - firstShownRow()),
        m_header->sectionSize(index.column()), m_rowHeight);
}

void RowTableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    // Finishes a pending layout first, so that the bar's range fits the present rows before a
    // value is set in it.
    executeDelayedItemsLayout();
    const int row = index.row();
    const int top = firstShownRow();
    const int shown = wholeRowsShown();
    int newTop = top;
    // The cases may compute a top row before the first or past the last possible one; the bar's
    // setValue() clamps it. EnsureVisible moves as little as it can: with 10 rows shown from row
    // 100, row 115 gives 115 - 10 + 1 = 106, and rows 106 to 115 show.
    switch (hint) {
    case PositionAtTop:
        newTop = row;
        break;
    case PositionAtBottom:
        newTop = row - shown + 1;
        break;
    case PositionAtCenter:
        newTop = row - shown / 2;
        break;
    case EnsureVisible:
        if (row < top)
            newTop = row;
        else if (row >= top + shown)
            newTop = row - shown + 1;
        break;
    }
    verticalScrollBar()->setValue(newTop);

    // A column running past the right edge is brought in just far enough, but never beyond its own
    // left edge. With a viewport of 400 pixels, a column from 300 to 900 scrolls to min(300, 500)
    // = 300, so its beginning is what shows.
    const int left = m_header->sectionPosition(index.column());
    const int right = left + m_header->sectionSize(index.column());
    QScrollBar *bar = horizontalScrollBar();
    if (left < bar->value())
        bar->setValue(left);
    else if (right > bar->value() + viewport()->width())
        bar->setValue(std::min(left, right - viewport()->width()));
}

QModelIndex RowTableView::indexAt(const QPoint &point) const
{
    // A negative height is refused here because the division below would round it into the first
    // shown row.
    if (!model() || point.y() < 0)
        return {};
    // Added in 64 bits, so a first row near the largest int cannot overflow. Unlike rowAtY(), a
    // point below the last row finds nothing.
    const std::int64_t row = std::int64_t(firstShownRow()) + point.y() / m_rowHeight;
    const int column = m_header->logicalIndexAt(point.x());
    if (row >= rowCount() || column < 0)
        return {};
    return model()->index(int(row), column, rootIndex());
}

QModelIndex RowTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    const int columns = model() ? model()->columnCount(rootIndex()) : 0;
    if (rows == 0 || columns == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current cell, any movement starts at the first one.
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    int row = current.row();
    int column = current.column();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= wholeRowsShown();
        break;
    case MovePageDown:
        row += wholeRowsShown();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
        --column;
        break;
    case MoveRight:
        ++column;
        break;
    }
    // Moves stop at the edges without wrapping: a page of 10 down from row 95 of 100 gives 105,
    // clamped to row 99.
    return model()->index(
        std::clamp(row, 0, rows - 1), std::clamp(column, 0, columns - 1), rootIndex());
}

int RowTableView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int RowTableView::verticalOffset() const
{
    // The bar's value is a row number, while this offset is in pixels, hence the conversion;
    // horizontalOffset() needs none.
    return pixelsDown(firstShownRow());
}

int RowTableView::pixelsDown(std::int64_t rows) const
{
    // Past a hundred million rows the distance no longer fits a pixel
    // coordinate; so far off, only the direction matters.
    constexpr std::int64_t kFarthest = std::int64_t(1) << 30;
    // The product is formed in 64 bits and clamped before it is narrowed. At height 20, 53,687,091
    // rows still give their exact distance and one more is clamped. The limit is about half of
    // int's range, which leaves room to add a row height.
    return int(std::clamp(rows * m_rowHeight, -kFarthest, kFarthest));
}

void RowTableView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int columns = model() ? model()->columnCount(rootIndex()) : 0;
    if (!selectionModel() || rowCount() == 0 || columns == 0)
        return;
    const QRect area = rect.normalized();
    // Clamping lets a drag past the top or bottom reach the first or last row.
    const int top = rowAtY(area.top());
    const int bottom = rowAtY(area.bottom());
    int left = 0;
    int right = columns - 1;
    if (selectionBehavior() != SelectRows) {
        // Outside the sections the header answers -1; the left edge then falls back to the first
        // column and the right edge to the last.
        left = m_header->logicalIndexAt(area.left());
        right = m_header->logicalIndexAt(area.right());
        left = left < 0 ? 0 : left;
        right = right < 0 ? columns - 1 : right;
    }
    // Sections can be moved, so the logical column at the left edge may have the higher number; a
    // selection range needs the lower one first.
    const QItemSelection selection(model()->index(top, std::min(left, right), rootIndex()),
        model()->index(bottom, std::max(left, right), rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion RowTableView::visualRegionForSelection(const QItemSelection &selection) const
{
    const int first = firstShownRow();
    // One row beyond the whole ones, for the row cut off at the bottom. Clipping each range to
    // these rows keeps a selection of millions cheap and its pixel heights small.
    const int last = first + wholeRowsShown();
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom)
            region += QRect(0, (top - first) * m_rowHeight, viewport()->width(),
                (bottom - top + 1) * m_rowHeight);
    }
    return region;
}

void RowTableView::initViewItemOption(QStyleOptionViewItem *option) const
{
    QAbstractItemView::initViewItemOption(option);
    // A selected row is one band across its cells.
    option->showDecorationSelected = true;
}

void RowTableView::updateGeometries()
{
    // Setting the margins or the header's geometry below can signal back into this method; the
    // flag ends that recursion.
    if (m_inGeometryUpdate)
        return;
    m_inGeometryUpdate = true;
    const int headerHeight = m_header->isHidden() ? 0 : m_header->sizeHint().height();
    setViewportMargins(0, headerHeight, 0, 0);
    // Read after the margins are set, because they move the viewport; the header goes into the
    // strip they free above it.
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);

    const int shown = wholeRowsShown();
    QScrollBar *vertical = verticalScrollBar();
    // The largest value puts the last whole page on screen: 100 rows with 10 fitting give 90,
    // which shows rows 90 to 99.
    vertical->setRange(0, std::max(0, rowCount() - shown));
    vertical->setPageStep(shown);
    vertical->setSingleStep(1);

    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, m_header->length() - area.width()));
    horizontal->setPageStep(area.width());
    horizontal->setSingleStep(kHorizontalStep);
    // A smaller range may have pulled the value back, and the header has to follow it.
    m_header->setOffset(horizontal->value());
    m_inGeometryUpdate = false;
    QAbstractItemView::updateGeometries();
}

void RowTableView::scrollContentsBy(int dx, int dy)
{
    if (dx != 0)
        m_header->setOffset(horizontalScrollBar()->value());
    // The vertical bar counts rows.
    QAbstractItemView::scrollContentsBy(dx, pixelsDown(dy));
}

void RowTableView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    // Rows inserted below the partly visible one change no pixel, so appending to a long list just
    // extends the range. With 10 whole rows from row 0, a start of 0 to 10 repaints.
    if (start < firstShownRow() + wholeRowsShown() + 1)
        viewport()->update();
}

void RowTableView::paintEvent(QPaintEvent *event)
{
    const int rows = rowCount();
    if (rows == 0 || m_header->count() == 0)
        return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int top = firstShownRow();
    // Limits the work to the rows in the exposed area: with row 100 on top and height 20, y from
    // 50 to 89 covers rows 102 to 104.
    const int firstRow = std::min(rows - 1, top + std::max(0, area.top()) / m_rowHeight);
    const int lastRow = std::min(rows - 1, top + std::max(0, area.bottom()) / m_rowHeight);
    // Columns are walked in visual order, since moved sections make it differ from the logical
    // one. An edge outside the sections gives -1 and falls back to the first or last column.
    int firstColumn = m_header->visualIndexAt(area.left());
    int lastColumn = m_header->visualIndexAt(area.right());
    firstColumn = firstColumn < 0 ? 0 : firstColumn;
    lastColumn = lastColumn < 0 ? m_header->count() - 1 : lastColumn;

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State baseState = option.state;
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() && current.isValid();
    const int gridWidth = m_showGrid ? 1 : 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = (row - top) * m_rowHeight;
        for (int visual = firstColumn; visual <= lastColumn; ++visual) {
            const int column = m_header->logicalIndex(visual);
            if (m_header->isSectionHidden(column))
                continue;
            const QModelIndex index = model()->index(row, column, rootIndex());
            // Leaves the right and bottom pixel of the cell free for the grid lines.
            option.rect = QRect(m_header->sectionViewportPosition(column), y,
                m_header->sectionSize(column) - gridWidth, m_rowHeight - gridWidth);
            // The option is reused from cell to cell; without this reset one selected cell would
            // mark those after it.
            option.state = baseState;
            if (selectionModel() && selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (focused && index == current)
                option.state |= QStyle::State_HasFocus;
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
    if (m_showGrid) {
        // Drawn after the cells so that none covers a line, and without the state the last cell
        // left in the option.
        option.state = baseState;
        drawGrid(painter, option, firstRow, lastRow);
    }
}

void RowTableView::drawGrid(QPainter &painter, const QStyleOptionViewItem &option, int firstRow, int lastRow) const
{
    const QColor color =
        QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    // A pen of width 0 is cosmetic: one pixel under any scaling of the painter.
    painter.setPen(QPen(color, 0));
    const int top = firstShownRow();
    // Lines end at the last section's right edge, not at the viewport's.
    const int right = m_header->sectionViewportPosition(m_header->logicalIndex(m_header->count() - 1))
        + m_header->sectionSize(m_header->logicalIndex(m_header->count() - 1)) - 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        // The row's last pixel line, which paintEvent() left free: at height 20 the top row's
        // cells cover 0 to 18 and the line is at 19.
        const int y = (row - top + 1) * m_rowHeight - 1;
        painter.drawLine(0, y, right, y);
    }
    // The vertical lines stop at the last painted row, so empty space below the table has no grid.
    const int bottom = (lastRow - top + 1) * m_rowHeight - 1;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int column = m_header->logicalIndex(visual);
        if (m_header->isSectionHidden(column))
            continue;
        const int x = m_header->sectionViewportPosition(column) + m_header->sectionSize(column) - 1;
        painter.drawLine(x, 0, x, bottom);
    }
}
