// A table of rows of one fixed height over a flat model, with a column
// header and grid lines. Row positions are arithmetic: appending rows to a
// list of millions costs nothing per row, where a table view keeps (and
// re-lays out) an item for every row.
#pragma once

#include <QAbstractItemView>

#include <cstdint>

class QHeaderView;

class RowTableView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit RowTableView(QWidget *parent = nullptr);
    ~RowTableView() override;

    void setModel(QAbstractItemModel *model) override;
    QHeaderView *horizontalHeader() const { return m_header; }
    bool showGrid() const { return m_showGrid; }
    void setShowGrid(bool show);
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);
    // Selects the whole row and makes it current.
    void selectRow(int row);
    // As wide as the larger of the header and the cells around the visible rows.
    void resizeColumnToContents(int column);
    // The width a column needs for a cell showing text (margins and grid line included).
    int cellWidth(const QString &text) const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    int sizeHintForColumn(int column) const override;
    int sizeHintForRow(int) const override { return m_rowHeight; }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void initViewItemOption(QStyleOptionViewItem *option) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    int rowCount() const;
    int firstShownRow() const;
    // Rows that fit the viewport whole (at least one).
    int wholeRowsShown() const;
    // The row at a viewport height, clamped to the rows there are.
    int rowAtY(int y) const;
    // How far down rows of this view reach, in pixels (clamped far off).
    int pixelsDown(std::int64_t rows) const;
    void drawGrid(QPainter &painter, const QStyleOptionViewItem &option, int firstRow, int lastRow) const;

    QHeaderView *m_header;
    int m_rowHeight;
    bool m_showGrid = true;
    bool m_inGeometryUpdate = false;
};
