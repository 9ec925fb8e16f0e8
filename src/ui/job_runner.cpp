#include "ui/job_runner.h"

#include "eventlist/background_release.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
constexpr int kProgressSteps = 1000;
constexpr auto kCancelPoll = std::chrono::milliseconds(20);

using Work = std::function<void(capture::JobProgress &)>;

// Runs work on a thread of its own and returns when it ends or, at the
// latest, a poll after a cancel; then the work goes on alone and lets go of
// its captures when it ends.
void runUntilDoneOrCancelled(const Work &work, const std::shared_ptr<capture::JobProgress> &progress)
{
    struct Finish
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    const auto finish = std::make_shared<Finish>();
    try {
        std::thread([work, progress, finish] {
            work(*progress);
            std::lock_guard lock(finish->mutex);
            finish->done = true;
            finish->ended.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        work(*progress); // no thread to spare: the cancel waits for the work
        return;
    }
    std::unique_lock lock(finish->mutex);
    while (!finish->done && !progress->cancelled())
        finish->ended.wait_for(lock, kCancelPoll);
}
} // namespace

JobRunner::JobRunner(QWidget *window) : QObject(window), m_window(window)
{
    // One job runs at a time; the second thread lets the next one start
    // while the last one's captures are still being let go of.
    m_pool.setMaxThreadCount(2);
    m_pool.setExpiryTimeout(-1);
    m_ticker.setInterval(kTickMilliseconds);
    connect(&m_ticker, &QTimer::timeout, this, &JobRunner::onTick);
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &JobRunner::onWorkReturned);
    m_quietPool.setMaxThreadCount(1);
}

JobRunner::~JobRunner()
{
    dropQuiet();
    if (m_running) {
        m_progress->cancel();
        m_watcher.waitForFinished();
    }
}

bool JobRunner::refuseWhileBusy(QWidget *parent)
{
    if (!m_running)
        return false;
    Prompter::current().message(parent, QString::fromUtf8(kBusyRefusal));
    return true;
}

bool JobRunner::start(Job job, OnCancel onCancel)
{
    if (m_running)
        return false;
    m_job = std::move(job);
    if (m_quietProgress)
        m_quietProgress->cancel(); // goes on once this job has ended
    m_progress = std::make_shared<capture::JobProgress>();
    m_running = true;
    emit busyChanged(true);
    m_elapsed.start();
    m_ticker.start();
    // The worker holds its own reference: the progress outlives a runner torn down mid-job.
    if (onCancel == OnCancel::LeaveWorkBehind) {
        m_watcher.setFuture(QtConcurrent::run(&m_pool, [work = m_job.work, progress = m_progress]() {
            runUntilDoneOrCancelled(work, progress);
        }));
    } else {
        m_watcher.setFuture(QtConcurrent::run(&m_pool,
            [work = m_job.work, progress = m_progress]() { work(*progress); }));
    }
    return true;
}

void JobRunner::cancel()
{
    if (m_running)
        m_progress->cancel();
}

void JobRunner::waitUntilIdle()
{
    // Sleeps between events (the tick or the end of the work wakes it): the
    // overload with a time limit drops WaitForMoreEvents and would spin,
    // taking a core from the job's own threads.
    while (m_running)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void JobRunner::onTick()
{
    if (!m_running)
        return;
    if (m_job.tick)
        m_job.tick();
    if (!m_dialog && m_elapsed.elapsed() >= kShowProgressAfterMilliseconds && m_window) {
        // Not modal: the list scrolls and repaints while the job runs; the
        // commands that would disturb it are refused instead.
        // Over a modal dialog (the packet viewer's own search), the progress
        // belongs to it: the window beneath takes no input then.
        QWidget *owner = QApplication::activeModalWidget();
        if (!owner)
            owner = m_window;
        m_dialog = new QProgressDialog(m_job.label, QObject::tr("Cancel"), 0, kProgressSteps, owner);
        m_dialog->setWindowModality(Qt::NonModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        connect(m_dialog, &QProgressDialog::canceled, this, &JobRunner::cancel);
        m_dialog->show();
    }
    if (m_dialog) {
        const std::uint64_t total = m_progress->total();
        const std::uint64_t done = std::min(m_progress->done(), total);
        // No total yet: a busy indicator.
        if (total == 0)
            m_dialog->setRange(0, 0);
        else {
            m_dialog->setRange(0, kProgressSteps);
            m_dialog->setValue(int(done * kProgressSteps / total));
        }
    }
}

void JobRunner::onWorkReturned()
{
    m_ticker.stop();
    if (m_dialog) {
        m_dialog->disconnect(this);
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
    // Last batch before the end, so a tick never follows finished.
    if (m_job.tick && !m_progress->cancelled())
        m_job.tick();
    Job job = std::move(m_job);
    m_job = {};
    const bool wasCancelled = m_progress->cancelled();
    m_running = false;
    if (wasCancelled) {
        if (job.cancelled)
            job.cancelled();
    } else if (job.finished) {
        job.finished();
    }
    // A handler may have started the next job (a rebuild after a copy).
    if (!m_running) {
        emit busyChanged(false);
        runQuietIfIdle();
    }
    // What the job captured may be the last hold on a file of gigabytes:
    // let go of it off this thread.
    releaseInBackground(std::make_shared<Job>(std::move(job)));
}

void JobRunner::startQuiet(Job job)
{
    dropQuiet();
    m_quiet = std::make_shared<Job>(std::move(job));
    runQuietIfIdle();
}

void JobRunner::dropQuiet()
{
    if (m_quietProgress) {
        m_quietProgress->cancel();
        m_quietFuture.waitForFinished();
        m_quietProgress = nullptr; // its end, still to come, is stale now
    }
    if (m_quiet) // its captures may hold a file of gigabytes
        releaseInBackground(std::move(m_quiet));
    m_quiet = nullptr;
}

void JobRunner::waitUntilQuietDone()
{
    while (m_running || m_quiet || m_quietProgress)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void JobRunner::runQuietIfIdle()
{
    // A run still winding down starts the next one when it has returned.
    if (!m_quiet || m_running || m_quietProgress)
        return;
    m_quietProgress = std::make_shared<capture::JobProgress>();
    // This runner waits for the run before it goes, so it is there to take the end.
    m_quietFuture = QtConcurrent::run(&m_quietPool, [this, quiet = m_quiet, progress = m_quietProgress]() {
        quiet->work(*progress);
        QMetaObject::invokeMethod(this, [this, progress] { onQuietReturned(progress); }, Qt::QueuedConnection);
    });
}

void JobRunner::onQuietReturned(const std::shared_ptr<capture::JobProgress> &run)
{
    if (run != m_quietProgress)
        return; // a dropped run's
    const bool stopped = m_quietProgress->cancelled();
    m_quietProgress = nullptr;
    if (!m_quiet)
        return; // dropped meanwhile
    if (stopped) {
        runQuietIfIdle();
        return;
    }
    const std::shared_ptr<Job> quiet = std::move(m_quiet);
    m_quiet = nullptr;
    if (quiet->finished)
        quiet->finished();
    releaseInBackground(quiet);
}
