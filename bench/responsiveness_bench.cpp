// responsiveness_bench: how long the window stops answering while the list
// tools run on a large capture, through the real main dialog (offscreen).
//
//   responsiveness_bench [CAPTURE [FILTER_TEXT]]
//
// A 10 ms timer runs on the UI thread throughout; for each operation the
// longest gap between two of its ticks is the longest time the window could
// not repaint or take input. Operations: Load (the copy into the working
// file, then the rebuild of the list), Refresh (the rebuild alone), a
// sort by Comments, then on the sorted list and again in file order: Find
// reading every row, F3, Find of a match near the top, the statistics
// window and the post-capture filter; a letter typed in the list, Save As
// twice to one name, and Clear.
// Also prints when the first rows showed, the peak resident memory, and how
// long Cancel takes, pressed at points through the sort and the filter.
#include "bench_dialog.h"
#include "cancel_timing.h"
#include "ui/command_ids.h"
#include "eventlist/event_list_model.h"
#include "ui/find_dialog.h"
#include "ui/job_runner.h"
#include "ui/mru_combo_box.h"
#include "ui/post_capture_filtering.h"
#include "ui/prompter.h"
#include "ui/sort_list_ctrl.h"
#include "ui/tidewell_dlg.h"
#include "ui/capture_statistics_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The longest gap between ticks of a 10 ms timer on the UI thread.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this,
            [this] { m_longest = std::max(m_longest, m_sinceTick.restart()); });
    }
    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_sinceTick.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

long peakResidentMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString capture
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/bench/m10.pcap");
    const QString filterText
        = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("neighbor solicitation");
    if (!QFile::exists(capture)) {
        std::fprintf(stderr, "no capture at %s (make it with gen_capture 10000000 FILE)\n",
            qPrintable(capture));
        return 2;
    }
    BenchDialog bench(capture);
    CTidewellDlg &dlg = *bench.dlg;
    QString &typed = bench.typed;
    dlg.resize(1000, 700);
    dlg.show();
    EventListModel *model = dlg.eventModel();

    StallMeter meter;
    const auto measure = [&](const char *what, const std::function<void()> &start,
                             const std::function<QString()> &detail) {
        QElapsedTimer wall;
        meter.start();
        wall.start();
        start();
        dlg.jobs().waitUntilIdle();
        const qint64 took = wall.elapsed();
        const qint64 stall = meter.stop();
        std::printf("%-34s %8.3f s   longest stall %5lld ms   %s\n", what, double(took) / 1000.0,
            static_cast<long long>(stall), qPrintable(detail()));
        std::fflush(stdout);
        return took;
    };
    // Cancel pressed at points through an operation that took fullMs: the
    // longest time from the request until the window is free again.
    const auto cancelLatency
        = [&](const char *what, const std::function<void()> &start, qint64 fullMs) {
              qint64 worst = 0;
              int cancelled = 0;
              for (const double share : { 0.1, 0.3, 0.5, 0.7, 0.9 }) {
                  start();
                  const qint64 took = cancelAfter(dlg.jobs(), int(share * double(fullMs)));
                  if (took < 0)
                      continue;
                  worst = std::max(worst, took);
                  ++cancelled;
              }
              std::printf("%-34s longest %lld ms over %d cancels\n", what,
                  static_cast<long long>(worst), cancelled);
              std::fflush(stdout);
          };

    // Load as a user does it: the file, Yes to the question, then the copy
    // into the working file and the rebuild of the list.
    auto &prompter = static_cast<ScriptedPrompter &>(Prompter::current());
    prompter.paths.push_back(QFileInfo(capture).absoluteFilePath());
    prompter.answers.push_back(true);
    const std::size_t messagesBefore = prompter.messages.size();
    measure(
        "load (copy, then rebuild)", [&] { dlg.onCommand(ids::ID_LOAD_FILE); },
        [&] {
            return QStringLiteral("%1 rows%2")
                .arg(model->rowCount())
                .arg(prompter.messages.size() > messagesBefore
                        ? QStringLiteral(", said: ") + prompter.lastMessage()
                        : QString());
        });

    qint64 firstRowsAfter = -1;
    QElapsedTimer sinceRefresh;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] {
        if (firstRowsAfter < 0)
            firstRowsAfter = sinceRefresh.elapsed();
    });
    measure(
        "refresh (rebuild of the list)",
        [&] {
            sinceRefresh.start();
            dlg.onCommand(ids::ID_REFRESH);
        },
        [&] {
            return QStringLiteral("%1 rows, first rows after %2 ms")
                .arg(model->rowCount())
                .arg(firstRowsAfter);
        });
    const int rows = model->rowCount();
    if (rows < 2)
        return 2;
    const QString lastNumber = model->cellString(rows - 1, 0);

    QHeaderView *header = dlg.eventList()->horizontalHeader();
    const qint64 sortMs = measure(
        "sort by Comments", [&] { emit header->sectionClicked(5); },
        [&] { return QStringLiteral("row 0 = %1").arg(model->cellString(0, 5)); });
    cancelLatency(
        "cancel of the Comments sort", [&] { emit header->sectionClicked(5); }, sortMs);
    // Find, F3, the statistics and the filter (with Cancel through it), on
    // the rows as they are shown; after the filter the rows are put back.
    // Find reads every row: in file order the last row's number is held by
    // that row alone, in another order a text no row holds costs the same.
    const auto tools = [&](const QString &order, const QString &findText) {
        const auto label = [&](const char *what) { return (order + QStringLiteral(": ") + QString::fromLatin1(what)).toLatin1(); };
        const std::vector<std::uint32_t> shown = model->rowOrder();
        typed = findText;
        measure(
            label("find first, every row read").constData(), [&] { dlg.onCommand(ids::ID_FIND_ANY_COLUMN); },
            [&] { return QStringLiteral("selected %1").arg(dlg.selectedRow()); });
        measure(
            label("F3, every row read").constData(), [&] { dlg.onCommand(ids::ID_FIND_NEXT); },
            [&] { return QStringLiteral("selected %1").arg(dlg.selectedRow()); });
        typed = model->cellString(rows / 2000, 0);
        measure(
            label("find first, match near the top").constData(), [&] { dlg.onCommand(ids::ID_FIND_ANY_COLUMN); },
            [&] { return QStringLiteral("selected %1").arg(dlg.selectedRow()); });
        // The window counts after a short pause that gathers the list's changes.
        measure(
            label("statistics window").constData(),
            [&] {
                dlg.onCommand(ids::ID_SHOW_STATISTICS);
                while (dlg.statisticsWindow() && dlg.statisticsWindow()->isUpdating())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            },
            [&] { return QString(); });
        if (dlg.statisticsWindow())
            dlg.statisticsWindow()->close();
        QCoreApplication::processEvents();
        typed = filterText;
        const qint64 filterMs = measure(
            label("post-capture filter").constData(), [&] { dlg.onCommand(ids::ID_POST_FILTER); },
            [&] { return QStringLiteral("kept %1 of %2 rows").arg(model->rowCount()).arg(rows); });
        dlg.eventList()->showRows(shown);
        cancelLatency(
            label("cancel of the filter").constData(), [&] { dlg.onCommand(ids::ID_POST_FILTER); }, filterMs);
        dlg.eventList()->showRows(shown);
    };
    // A cancelled sort leaves the list as it was: sorted by Comments.
    tools(QStringLiteral("sorted by Comments"), QStringLiteral("no row holds this text"));

    measure(
        "refresh (file order again)", [&] { dlg.onCommand(ids::ID_REFRESH); },
        [&] { return QStringLiteral("%1 rows").arg(model->rowCount()); });
    measure(
        "a letter typed in the list",
        [&] {
            dlg.eventList()->setFocus();
            QKeyEvent letter(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
            QApplication::sendEvent(dlg.eventList(), &letter);
        },
        [&] { return QStringLiteral("selected %1").arg(dlg.selectedRow()); });
    tools(QStringLiteral("file order"), lastNumber);
    // Save As twice to one name: the second replaces a capture as large.
    const QString saved = bench.dir.filePath(QStringLiteral("saved.cap"));
    for (const char *what : { "save as (copy and signature)", "save as again, over that copy" }) {
        prompter.paths.push_back(saved);
        const std::size_t before = prompter.messages.size();
        measure(
            what, [&] { dlg.onCommand(ids::ID_SAVE_AS_FILE); },
            [&] {
                return prompter.messages.size() > before ? QStringLiteral("said: ") + prompter.lastMessage()
                                                         : QStringLiteral("%1 bytes").arg(QFileInfo(saved).size());
            });
    }
    measure(
        "clear display and working file", [&] { dlg.onCommand(ids::ID_CLEAR_FILE); },
        [&] { return QStringLiteral("%1 rows").arg(model->rowCount()); });
    std::printf("peak resident memory %ld MB\n", peakResidentMegabytes());
    return 0;
}
