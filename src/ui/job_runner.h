// The one runner for work whose cost grows with the capture (copying,
// rebuilding, sorting, finding, filtering, writing reports).
//
// One job at a time runs on a worker thread. The UI thread only reacts: it
// polls the job's figures every tick, shows a progress dialog with Cancel once
// the job has run for half a second, and on the end calls exactly one of the
// job's finished or cancelled handlers. Jobs work on a snapshot and publish in
// finished, so Cancel only has to drop the result: the previous state was
// never touched. While a job runs, commands that would touch the list or the
// working file are refused with kBusyRefusal.
//
// Quiet work is what nobody waits for (the columns' widths over every row):
// it runs only while no job does, shows no progress and refuses nothing. A
// job started meanwhile stops it; it runs again once the job has ended, so its
// work keeps its own place and goes on from there.
#pragma once

#include "capture/job_progress.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

class QWidget;

struct Job
{
    QString label; // the progress dialog's text
    // Runs on the worker thread; reports to and polls the progress it is given.
    std::function<void(capture::JobProgress &)> work;
    // UI thread, after work returned, unless Cancel was asked for.
    std::function<void()> finished;
    // UI thread, after work returned, when Cancel was asked for.
    std::function<void()> cancelled;
    // UI thread, every tick while the job runs (batches of rows, for one).
    std::function<void()> tick;
};

class JobRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMilliseconds = 50;
    static constexpr int kShowProgressAfterMilliseconds = 500;
    static constexpr char kBusyRefusal[] = "Please wait until the current operation ends.";

    explicit JobRunner(QWidget *window);
    ~JobRunner() override; // cancels and waits for a running job

    bool isBusy() const { return m_running; }
    // Shows kBusyRefusal when a job runs; true when it refused.
    bool refuseWhileBusy(QWidget *parent);

    // What Cancel waits for. Most jobs read the list and stop within a tick
    // of the cancel. A job whose work holds only what it captured by value
    // (file copies: a call into the file system may not return for seconds)
    // may be left behind: the window is back at once, and the work ends on
    // a thread of its own, dropping its result with its captures.
    enum class OnCancel { WaitForWork, LeaveWorkBehind };

    // Starts job; a job already running is a caller fault and the new job is refused (false).
    bool start(Job job, OnCancel onCancel = OnCancel::WaitForWork);
    // As the progress dialog's Cancel button.
    void cancel();
    // Runs the event loop until no job runs (tests; exit waits with cancel() first).
    void waitUntilIdle();

    // Runs job as quiet work, in place of any other; its work may be run more
    // than once and is stopped through its progress; finished is called once,
    // cancelled never.
    void startQuiet(Job job);
    // Forgets the quiet work: a run under way has stopped when this returns
    // (within a few milliseconds), so nothing reads what it read any more.
    void dropQuiet();
    bool hasQuietWork() const { return m_quiet != nullptr; }
    // Runs the event loop until neither a job nor quiet work runs (tests).
    void waitUntilQuietDone();

    // The progress dialog while it is shown, else null.
    QProgressDialog *progressDialog() const { return m_dialog; }

signals:
    void busyChanged(bool busy);

private:
    void onTick();
    void onWorkReturned();
    void runQuietIfIdle();
    void onQuietReturned(const std::shared_ptr<capture::JobProgress> &run);

    QPointer<QWidget> m_window;
    // The jobs' own thread: a job never waits behind work queued on the
    // shared pool (a file of gigabytes let go of takes the kernel a second).
    QThreadPool m_pool;
    QFutureWatcher<void> m_watcher;
    QTimer m_ticker;
    QElapsedTimer m_elapsed;
    QPointer<QProgressDialog> m_dialog;
    std::shared_ptr<capture::JobProgress> m_progress;
    Job m_job;
    bool m_running = false;

    // Quiet work: its own thread, so a job never waits for it to wind down.
    QThreadPool m_quietPool;
    QFuture<void> m_quietFuture;
    std::shared_ptr<Job> m_quiet; // null: none
    std::shared_ptr<capture::JobProgress> m_quietProgress; // of the run under way, else null
};
