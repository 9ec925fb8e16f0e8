#include "ui/rows_follower.h"

#include "eventlist/event_list_model.h"

#include <QPointer>

namespace {
constexpr int kCoalesceMilliseconds = 100;
}

RowsFollower::RowsFollower(
    EventListModel &model, JobRunner &jobs, QObject *owner, CountJob countJob, ShowEmpty showEmpty)
    : QObject(owner)
    , m_model(model)
    , m_jobs(jobs)
    , m_countJob(std::move(countJob))
    , m_showEmpty(std::move(showEmpty))
{
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(kCoalesceMilliseconds);
    connect(&m_coalesce, &QTimer::timeout, this, &RowsFollower::startUpdate);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &RowsFollower::requestUpdate);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &RowsFollower::requestUpdate);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &RowsFollower::requestUpdate);
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, &RowsFollower::requestUpdate);
    // A count asked for while another job ran starts when the runner is free.
    connect(&m_jobs, &JobRunner::busyChanged, this, [this](bool busy) {
        if (!busy && m_pending)
            m_coalesce.start();
    });
}

void RowsFollower::start()
{
    m_pending = true;
    startUpdate();
}

void RowsFollower::requestUpdate()
{
    m_pending = true;
    m_coalesce.start();
}

void RowsFollower::startUpdate()
{
    if (!m_pending || m_jobs.isBusy())
        return;
    m_pending = false;
    // The rows as they are now; the job reads them while the list moves on.
    const EventRows rows = m_model.snapshot();
    if (!rows.file() || rows.isHintRow() || rows.order().empty()) {
        m_showEmpty();
        return;
    }
    Job job = m_countJob(rows, rows.order().size() != rows.offsets().size());
    QPointer<RowsFollower> self(this);
    const auto ended = [self](const std::function<void()> &then) {
        return [self, then] {
            if (self)
                self->m_counting = false;
            if (then)
                then();
        };
    };
    job.finished = ended(job.finished);
    job.cancelled = ended(job.cancelled);
    m_counting = m_jobs.start(std::move(job));
    if (!m_counting)
        m_pending = true; // busyChanged(false) brings it back
}
