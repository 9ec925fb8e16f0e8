// The event list view: report view, full-row selection, grid lines, single
// selection, over an EventListModel.
#pragma once

#include <QTableView>

class EventListModel;

class CSortListCtrl : public QTableView
{
    Q_OBJECT
public:
    explicit CSortListCtrl(QWidget *parent = nullptr);
    void setEventModel(EventListModel *model);
    EventListModel *eventModel() const { return m_model; }

    // The selected row, or -1.
    int selectedRow() const;
    void selectRow(int row);
    // Each column as wide as the larger of its header and its contents.
    void autosizeColumns();

signals:
    // A right click; the row under the mouse has been selected first.
    void rightClicked(const QPoint &globalPosition);
    void rowDoubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    EventListModel *m_model = nullptr;
};
