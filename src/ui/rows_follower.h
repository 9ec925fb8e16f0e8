// Counts again whatever the event list shows whenever its rows change (a
// rebuild, a load, a clear, a filter, rows appended while capturing): one
// count for a burst of the model's signals, run as a job of the main
// window's runner, and put off while another job runs. The statistics and
// conversations windows each hold one.
#pragma once

#include "eventlist/event_rows.h"
#include "ui/job_runner.h"

#include <QObject>
#include <QTimer>

#include <functional>

class EventListModel;

class RowsFollower : public QObject
{
    Q_OBJECT
public:
    // The count of rows, never empty; filtered: the list shows fewer rows
    // than the capture holds.
    using CountJob = std::function<Job(const EventRows &rows, bool filtered)>;
    // What a list without packets shows, at once.
    using ShowEmpty = std::function<void()>;

    RowsFollower(EventListModel &model, JobRunner &jobs, QObject *owner, CountJob countJob,
        ShowEmpty showEmpty);

    // The first count, now.
    void start();
    // True while a count is due or running.
    bool isUpdating() const { return m_pending || m_counting; }

private:
    void requestUpdate();
    void startUpdate();

    EventListModel &m_model;
    JobRunner &m_jobs;
    CountJob m_countJob;
    ShowEmpty m_showEmpty;
    QTimer m_coalesce;
    bool m_pending = false;
    bool m_counting = false;
};
