// The event list view: report view, full-row selection, grid lines, single
// selection, over an EventListModel. A left click on a column header sorts
// the rows by that column's text; a second click on it reverses the order.
#pragma once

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

private:
    void onHeaderClicked(int column);
    void startSort(int column, bool ascending);
    // Takes a finished sort: its order, its column and direction, and the header mark.
    void applySort(int column, bool ascending, std::vector<std::uint32_t> packets);
    // Shows the header mark of the sorted column, or none (file order).
    void showSortMark(bool shown);
    void setRowOrder(std::vector<std::uint32_t> packets);

    EventListModel *m_model = nullptr;
    JobRunner *m_jobs = nullptr;
    int m_sortedColumn = -1;
    bool m_ascending = true;
};
