// The runner of long operations: one job at a time, its end handled on the UI
// thread, Cancel seen by the worker and answered by the cancelled handler.
#include "support/qt_wait.h"
#include "ui/job_runner.h"
#include "ui/prompter.h"

#include <QProgressDialog>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct RunnerFixture : ::testing::Test
{
    QWidget window;
    JobRunner runner { &window };
    ScriptedPrompter *prompter = nullptr;
    RunnerFixture()
    {
        auto scripted = std::make_unique<ScriptedPrompter>();
        prompter = scripted.get();
        Prompter::install(std::move(scripted));
    }
    ~RunnerFixture() override { Prompter::install(nullptr); }
};

TEST_F(RunnerFixture, FinishedRunsOnTheUiThreadAfterTheWorkAndBusyRefuses)
{
    std::atomic<bool> release { false };
    int finished = 0, cancelled = 0;
    Qt::HANDLE finishThread = nullptr;
    ASSERT_TRUE(runner.start({ QStringLiteral("Working"),
        [&](capture::JobProgress &progress) {
            progress.setTotal(10);
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            progress.setDone(10);
        },
        [&] { ++finished; finishThread = QThread::currentThreadId(); },
        [&] { ++cancelled; }, {} }));
    EXPECT_TRUE(runner.isBusy());
    EXPECT_FALSE(runner.start({ QStringLiteral("Second"), [](capture::JobProgress &) { }, {}, {}, {} }));
    EXPECT_TRUE(runner.refuseWhileBusy(&window));
    EXPECT_EQ(prompter->lastMessage(), QString::fromUtf8(JobRunner::kBusyRefusal));
    release = true;
    runner.waitUntilIdle();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(finishThread, QThread::currentThreadId());
    EXPECT_FALSE(runner.refuseWhileBusy(&window));
    EXPECT_EQ(prompter->messages.size(), 1u);
}

TEST_F(RunnerFixture, ProgressDialogAfterHalfASecondAndItsCancelStopsTheWork)
{
    int finished = 0, cancelled = 0;
    runner.start({ QStringLiteral("Long work"),
        [](capture::JobProgress &progress) {
            progress.setTotal(1000);
            for (int i = 0; i < 100000 && !progress.cancelled(); ++i) {
                progress.setDone(std::uint64_t(i % 1000));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        [&] { ++finished; }, [&] { ++cancelled; }, {} });
    ASSERT_TRUE(testsupport::pumpUntil([&] { return runner.progressDialog() != nullptr; }, 3000));
    EXPECT_EQ(runner.progressDialog()->labelText(), QStringLiteral("Long work"));
    QElapsedTimer timer;
    timer.start();
    emit runner.progressDialog()->canceled();
    runner.waitUntilIdle();
    EXPECT_LT(timer.elapsed(), 200);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(runner.progressDialog(), nullptr);
}


// Quiet work steps aside for a job, goes on from its own place after it, is
// finished once, and once dropped has stopped and is never finished.
TEST_F(RunnerFixture, QuietWorkYieldsToAJobAndGoesOnAfterIt)
{
    std::atomic<int> steps { 0 }, runs { 0 };
    std::atomic<bool> jobRan { false }, overlapped { false }, quietRunning { false };
    int finished = 0;
    const auto quietWork = [&](capture::JobProgress &progress) {
        ++runs;
        quietRunning = true;
        while (steps < 40 && !progress.cancelled()) {
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        quietRunning = false;
    };
    runner.startQuiet({ {}, quietWork, [&] { ++finished; }, {}, {} });
    EXPECT_FALSE(runner.isBusy());
    EXPECT_FALSE(runner.refuseWhileBusy(&window));
    ASSERT_TRUE(testsupport::pumpUntil([&] { return steps >= 5; }, 3000));
    ASSERT_TRUE(runner.start({ QStringLiteral("Job"),
        [&](capture::JobProgress &) {
            // The quiet run has been asked to stop; it is gone within a few steps.
            for (int i = 0; i < 100 && quietRunning; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            overlapped = quietRunning.load();
            const int before = steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            jobRan = steps == before; // no quiet step while the job runs
        },
        {}, {}, {} }));
    runner.waitUntilIdle();
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(jobRan);
    runner.waitUntilQuietDone();
    EXPECT_EQ(steps, 40);
    EXPECT_GE(runs, 2);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(runner.hasQuietWork());

    // Dropped while it runs: it stops and is never finished.
    steps = 0;
    runner.startQuiet({ {}, quietWork, [&] { ++finished; }, {}, {} });
    ASSERT_TRUE(testsupport::pumpUntil([&] { return steps >= 2; }, 3000));
    runner.dropQuiet();
    EXPECT_FALSE(quietRunning); // nothing reads what it read once the drop returns
    runner.waitUntilQuietDone();
    EXPECT_LT(steps, 40);
    EXPECT_EQ(finished, 1);
}

} // namespace
