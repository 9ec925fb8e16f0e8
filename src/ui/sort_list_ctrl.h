// The event list view: report view, full-row selection, grid lines, single
// selection, over an EventListModel. A left click on a column header sorts
// the rows by that column's text; a second click on it reverses the order.
#pragma once

#include "ui/event_column_fit.h"
#include "ui/row_table_view.h"

#include <cstdint>
#include <vector>

class EventListModel;
class JobRunner;

// Whether header clicks sort numbers, times and addresses by value rather
// than by text: the user's choice, stored as Settings/SortByValue (0 or 1,
// default 0).
bool sortByValueEnabled();
void setSortByValueEnabled(bool on);

class CSortListCtrl : public RowTableView
{
    Q_OBJECT
public:
    explicit CSortListCtrl(QWidget *parent = nullptr);
    void setEventModel(EventListModel *model);
    // Sorts run as jobs of this runner (refused while it is busy); without one they run at once.
    void setJobRunner(JobRunner *jobs) { m_jobs = jobs; }
    EventListModel *eventModel() const { return m_model; }

    // The selected row, or -1.
    int selectedRow() const;
    void selectRow(int row);
    // Each column as wide as the larger of its header and its contents.
    void autosizeColumns();
    // The widest cells of all rows, found by the pass that listed them, and
    // the font's advances that pass measures with.
    void setWidestCells(WidestCells widest) { m_columnFit.setWidest(std::move(widest)); }
    std::shared_ptr<const CharAdvances> charAdvances() const { return EventColumnFit::advancesOf(font()); }
    // Also wide enough for every row, not only the ones around the screen.
    int sizeHintForColumn(int column) const override;

    // The column last sorted (-1 before the first sort) and its direction.
    // Both outlive clearing and rebuilding the list; a rebuilt list shows
    // file order and no sort mark, and the next click on the column reverses
    // the direction. A cancelled sort changes neither.
    int sortedColumn() const { return m_sortedColumn; }
    bool sortAscending() const { return m_ascending; }
    // Shows only these packets, in this order, as a narrower view of the
    // present rows (the post-capture filter); the order is not sorted again.
    void showRows(std::vector<std::uint32_t> packets);
    // Sorts the rows again by the sorted column in its direction, as the
    // sort choice now says; nothing while the list shows no sort.
    void sortAgain();

signals:
    // A right click; the row under the mouse has been selected first.
    void rightClicked(const QPoint &globalPosition);
    void rowDoubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // No type-ahead: matching typed letters scans every row's text on the UI
    // thread (seconds at ten million rows); finding text is the Find
    // commands' work, which runs as a job.
    void keyboardSearch(const QString &) override {}
    // New rows widen "No." (and "Timestamp") as their numbers grow.
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    void onHeaderClicked(int column);
    void startSort(int column, bool ascending);
    // Takes a finished sort: its order, its column and direction, and the header mark.
    void applySort(int column, bool ascending, std::vector<std::uint32_t> packets);
    // Shows the header mark of the sorted column, or none (file order).
    void showSortMark(bool shown);
    void setRowOrder(std::vector<std::uint32_t> packets);
    // The width a column needs for every row listed (0 when unknown).
    int widthForAllRows(int column) const;

    EventListModel *m_model = nullptr;
    JobRunner *m_jobs = nullptr;
    EventColumnFit m_columnFit;
    int m_sortedColumn = -1;
    bool m_ascending = true;
};
