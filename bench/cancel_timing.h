// Cancel pressed on a running job, as the cancel benches time it.
#pragma once

#include "ui/job_runner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop for `afterMs`, then cancels the job running by then:
// the milliseconds from the cancel until the runner is idle again, or -1
// when no job ran any more (nothing was cancelled).
inline qint64 cancelAfter(JobRunner &jobs, int afterMs)
{
    QEventLoop wait;
    QTimer::singleShot(afterMs, &wait, &QEventLoop::quit);
    wait.exec();
    if (!jobs.isBusy())
        return -1;
    QElapsedTimer sinceCancel;
    sinceCancel.start();
    jobs.cancel();
    jobs.waitUntilIdle();
    return sinceCancel.elapsed();
}
