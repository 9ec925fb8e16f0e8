// The fixed-height row view: where rows are, scrolling to them, the keys,
// clicks and rows appended at the end.
#include "ui/row_table_view.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// Drives a real, shown view over a small counting model and checks it by geometry, so no expected
// value depends on the font or the platform's row height. The fixture joins the two and offers
// helpers that send synthetic keys and clicks. Tests call these or the view's own methods, then
// compare currentIndex, visualRect, indexAt and the scroll bar with sums of rows. The vertical bar
// counts whole rows, not pixels, and the expectations build on that.
class CountingModel : public QAbstractTableModel
{
public:
    explicit CountingModel(int rows)
        : m_rows(rows)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Column 2 is widest on row 7 only.
        if (index.column() == 2 && index.row() == 7)
            return QStringLiteral("a much longer cell than any other in this column");
        return QStringLiteral("r%1c%2").arg(index.row()).arg(index.column());
    }
    // The announced range is inclusive, so 5000 rows added to 1000 are announced as 1000 to 5999.
    // count must be at least 1, as zero would put the last row before the first. m_rows changes
    // between the two calls because views read the new rowCount when endInsertRows signals them.
    void append(int count)
    {
        beginInsertRows({}, m_rows, m_rows + count - 1);
        m_rows += count;
        endInsertRows();
    }

private:
    int m_rows;
};

struct RowTableViewTest : ::testing::Test
{
    // Declared before the view so that it is destroyed after it; the view keeps a pointer to the
    // model.
    CountingModel model { 1000 };
    RowTableView view;

    RowTableViewTest()
    {
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.resize(400, 300);
        view.show();
        // Delivers the pending show and layout events, so the viewport has its real height before
        // shownRows() divides by it.
        QApplication::processEvents();
    }

    // Whole rows only: the division drops a row cut off at the bottom edge.
    int shownRows() const { return view.viewport()->height() / view.rowHeight(); }
    // Gives -1 while no row is current.
    int currentRow() const { return view.currentIndex().row(); }
    void press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    // place is in viewport coordinates, and the events go to the viewport because item views take
    // their mouse input there. The release lists no button as still held.
    void clickAt(const QPoint &place)
    {
        QMouseEvent down(QEvent::MouseButtonPress, place, view.viewport()->mapToGlobal(place),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent up(QEvent::MouseButtonRelease, place, view.viewport()->mapToGlobal(place),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &down);
        QApplication::sendEvent(view.viewport(), &up);
    }
};

TEST_F(RowTableViewTest, ScrolledToRowsShowThemWhereTheHintSays)
{
    struct Case
    {
        int row;
        QAbstractItemView::ScrollHint hint;
    };
    const Case cases[] = { { 0, QAbstractItemView::EnsureVisible }, { 500, QAbstractItemView::EnsureVisible },
        { 999, QAbstractItemView::EnsureVisible }, { 3, QAbstractItemView::EnsureVisible },
        { 500, QAbstractItemView::PositionAtTop }, { 500, QAbstractItemView::PositionAtBottom },
        { 500, QAbstractItemView::PositionAtCenter }, { 999, QAbstractItemView::PositionAtTop } };
    for (const Case &c : cases) {
        const QModelIndex index = model.index(c.row, 1);
        // The cases share one view, so each scroll starts where the previous one ended: row 3 has
        // to be reached upwards from row 999.
        view.scrollTo(index, c.hint);
        const QRect place = view.visualRect(index);
        SCOPED_TRACE(testing::Message() << "row " << c.row << " hint " << c.hint);
        EXPECT_TRUE(view.viewport()->rect().contains(place)) << place.y();
        EXPECT_EQ(view.indexAt(place.center()), index);
        // A row can reach the top only if enough rows follow to fill the page. Row 500 has them,
        // row 999 does not.
        if (c.hint == QAbstractItemView::PositionAtTop && c.row + shownRows() <= 1000) {
            EXPECT_EQ(place.top(), 0);
        }
        if (c.hint == QAbstractItemView::PositionAtBottom) {
            // Less than one row's height may remain below the row.
            EXPECT_GT(place.bottom() + view.rowHeight(), view.viewport()->height());
        }
    }
    // The last row at the top: the bar stops where the last row is the last whole one shown.
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 1000 - shownRows());
    EXPECT_FALSE(view.indexAt(QPoint(5, shownRows() * view.rowHeight() + 1)).isValid());
}

TEST_F(RowTableViewTest, KeysMoveTheSelectedRowAndKeepItShown)
{
    view.setFocus();
    press(Qt::Key_Up); // no row above the first
    EXPECT_EQ(currentRow(), 0);
    press(Qt::Key_Down);
    EXPECT_EQ(currentRow(), 1);
    press(Qt::Key_PageDown);
    EXPECT_EQ(currentRow(), 1 + shownRows());
    press(Qt::Key_End);
    EXPECT_EQ(currentRow(), 999);
    EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex())));
    press(Qt::Key_PageUp);
    EXPECT_EQ(currentRow(), 999 - shownRows());
    press(Qt::Key_Home);
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.constFirst().row(), 0);
}

TEST_F(RowTableViewTest, AClickSelectsTheWholeRowUnderIt)
{
    view.scrollTo(model.index(200, 0), QAbstractItemView::PositionAtTop);
    // Three pixels into column 2 and two into the fourth row shown. With row 200 on top, that is
    // 200 + 3 = 203.
    clickAt(QPoint(view.horizontalHeader()->sectionViewportPosition(2) + 3, 3 * view.rowHeight() + 2));
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.constFirst().row(), 203);
    // One row times three columns, though only one cell was clicked.
    EXPECT_EQ(view.selectionModel()->selectedIndexes().size(), 3);
}

TEST_F(RowTableViewTest, RowsAppendedExtendTheBarAndKeepThePlace)
{
    view.selectRow(40);
    view.scrollTo(model.index(40, 0), QAbstractItemView::PositionAtTop);
    const int maximum = view.verticalScrollBar()->maximum();
    model.append(5000);
    // From 1000 - shownRows() to 6000 - shownRows().
    EXPECT_EQ(view.verticalScrollBar()->maximum(), maximum + 5000);
    EXPECT_EQ(view.verticalScrollBar()->value(), 40);
    EXPECT_EQ(view.selectionModel()->selectedRows().constFirst().row(), 40);
    view.scrollToBottom();
    // Probes the last whole row shown, which must be 1000 + 5000 - 1.
    EXPECT_EQ(view.indexAt(QPoint(5, (shownRows() - 1) * view.rowHeight() + 1)).row(), 5999);
}

TEST_F(RowTableViewTest, AColumnFitsTheWidestCellNearTheShownRows)
{
    const QString widest = model.data(model.index(7, 2), Qt::DisplayRole).toString();
    view.resizeColumnToContents(2);
    // At least, not equal: a cell may add margins to its text.
    EXPECT_GE(view.horizontalHeader()->sectionSize(2), view.fontMetrics().horizontalAdvance(widest));
    // Far below, row 7 is out of reach and the column fits the short cells.
    view.scrollTo(model.index(990, 0), QAbstractItemView::PositionAtTop);
    view.resizeColumnToContents(2);
    EXPECT_LT(view.horizontalHeader()->sectionSize(2), view.fontMetrics().horizontalAdvance(widest));
}

} // namespace
