// cancel_bench: how long Cancel takes to give the window back, for every job
// the main dialog runs, through the real dialog (offscreen).
//
//   cancel_bench CAPTURE [JOBS [MILLISECONDS]]
//
// JOBS picks some of: load,saveas,rebuild,sort,filter,find,statistics,report,copyall
// (default all); with "sorted" among them, the list is sorted by Comments
// first (the sort's and the filter's undo put it back in file order). Each job runs once whole, then is started again and
// cancelled at 10, 30, 50, 70 and 90 % of that time (or, when MILLISECONDS
// lists times such as 500,2000,8000, at those times, without the whole run); a figure is the time
// from the cancel until the runner is idle and the cancelled handler has
// put the window back. After each cancel the bench checks the window is as
// before: the same rows, the working file untouched, no file made beside
// it, and says so; at the end, that no temporary copy stays behind.
// A streamed rebuild keeps the rows it listed: its "changed" is expected.
//
// Inside a memory control group (cgroup v1 shown; v2: memory.max), as root:
//   G=/sys/fs/cgroup/memory/cancel-bench; mkdir $G; echo 1536M > $G/memory.limit_in_bytes
//   sh -c 'echo $$ > "$0/cgroup.procs" && exec build/bench/cancel_bench CAPTURE
//       load,saveas,rebuild,sort,filter,find,statistics,report 500,1500,4000' $G; rmdir $G
// (the sh -c line is one line)
#include "bench_dialog.h"
#include "cancel_timing.h"
#include "eventlist/event_list_model.h"
#include "ui/capture_statistics_window.h"
#include "ui/command_ids.h"
#include "ui/desktop_opener.h"
#include "ui/job_runner.h"
#include "ui/sort_list_ctrl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kCommentsColumn = 5;

// What a cancelled job must leave as it was.
struct WindowState
{
    int rows = 0;
    QString firstCell;
    QString lastCell;
    ino_t workingInode = 0;
    QStringList entries; // the folder of the working file

    bool operator==(const WindowState &) const = default;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || !QFileInfo::exists(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: cancel_bench CAPTURE [JOBS]\n");
        return 2;
    }
    const QString capture = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString jobs = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : QStringLiteral("load,saveas,rebuild,sort,filter,find,statistics,report,copyall");
    DesktopOpener::install(std::make_unique<NoBrowser>());
    BenchDialog bench(capture);
    CTidewellDlg &dlg = *bench.dlg;
    EventListModel *model = dlg.eventModel();
    auto &prompter = static_cast<ScriptedPrompter &>(Prompter::current());
    const QString working = bench.dir.filePath(QStringLiteral("pcapture.cap"));

    const auto state = [&] {
        WindowState s;
        s.rows = model->rowCount();
        s.firstCell = s.rows ? model->cellString(0, 0) : QString();
        s.lastCell = s.rows ? model->cellString(s.rows - 1, 0) : QString();
        struct stat st {};
        if (::stat(working.toLocal8Bit().constData(), &st) == 0)
            s.workingInode = st.st_ino;
        s.entries = QDir(bench.dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        s.entries.removeAll(QStringLiteral("pkttmp.html")); // the report of an earlier run
        s.entries.removeAll(QStringLiteral("settings.ini")); // the find texts, kept when the dialog closes
        return s;
    };
    const auto runWhole = [&](const std::function<void()> &start) {
        QElapsedTimer wall;
        wall.start();
        start();
        dlg.jobs().waitUntilIdle();
        return wall.elapsed();
    };

    dlg.RebuildEventList();
    dlg.jobs().waitUntilIdle();
    if (jobs.split(u',').contains(QStringLiteral("sorted"))) {
        emit dlg.eventList()->horizontalHeader()->sectionClicked(kCommentsColumn);
        dlg.jobs().waitUntilIdle();
    }
    const std::vector<std::uint32_t> &order = model->rowOrder();
    std::printf("%d rows%s\n", model->rowCount(),
                std::is_sorted(order.begin(), order.end()) ? "" : ", sorted by Comments");

    struct Command
    {
        const char *name;
        std::function<void()> start;
        std::function<void()> undo; // puts the window back after the whole run
    };
    const QString saved = bench.dir.filePath(QStringLiteral("saved.cap"));
    // Load takes only names ending in .cap.
    const QString loadSource = bench.dir.filePath(QStringLiteral("source.cap"));
    QFile::link(capture, loadSource);
    const std::vector<Command> commands {
        { "load",
          [&] {
              prompter.paths.push_back(loadSource);
              prompter.answers.push_back(true);
              dlg.onCommand(ids::ID_LOAD_FILE);
          },
          [&] {} },
        { "saveas",
          [&] {
              prompter.paths.push_back(saved);
              dlg.onCommand(ids::ID_SAVE_AS_FILE);
          },
          [&] {
              QFile::remove(saved);
              QFile::remove(bench.dir.filePath(QStringLiteral("saved.md5"))); // its signature
          } },
        { "rebuild", [&] { dlg.onCommand(ids::ID_REFRESH); }, [&] {} },
        { "sort", [&] { emit dlg.eventList()->horizontalHeader()->sectionClicked(kCommentsColumn); },
          [&] { runWhole([&] { dlg.onCommand(ids::ID_REFRESH); }); } },
        { "filter",
          [&] {
              bench.typed = QStringLiteral("neighbor solicitation");
              dlg.onCommand(ids::ID_POST_FILTER);
          },
          [&] { runWhole([&] { dlg.onCommand(ids::ID_REFRESH); }); } },
        { "find",
          [&] {
              bench.typed = QStringLiteral("no row holds this text");
              dlg.onCommand(ids::ID_FIND_ANY_COLUMN);
          },
          [&] {} },
        { "statistics", [&] { dlg.onCommand(ids::ID_SHOW_STATISTICS); },
          [&] {
              if (dlg.statisticsWindow())
                  dlg.statisticsWindow()->close();
              // The closed window goes as the event loop would take it: the
              // next start then opens a new one, which counts again.
              QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          } },
        { "report", [&] { dlg.onCommand(ids::ID_VIEW_REPORT); },
          [&] { QFile::remove(bench.dir.filePath(QStringLiteral("pkttmp.html"))); } },
        { "copyall", [&] { dlg.onCommand(ids::ID_COPY_ALL); }, [&] {} },
    };

    for (const Command &command : commands) {
        if (!jobs.split(u',').contains(QString::fromLatin1(command.name)))
            continue;
        std::vector<qint64> points;
        for (const QString &ms : QString::fromLocal8Bit(argc > 3 ? argv[3] : "").split(u',', Qt::SkipEmptyParts))
            points.push_back(ms.toLongLong());
        qint64 wholeMs = -1;
        if (points.empty()) {
            const std::size_t said = prompter.messages.size();
            wholeMs = runWhole(command.start);
            command.undo();
            if (prompter.messages.size() > said)
                std::printf("%-12s said: %s\n", command.name, qPrintable(prompter.lastMessage()));
            for (const double share : { 0.1, 0.3, 0.5, 0.7, 0.9 })
                points.push_back(qint64(share * double(wholeMs)));
        }
        qint64 worst = 0;
        int cancelled = 0;
        int changed = 0;
        for (const qint64 point : points) {
            const WindowState before = state();
            command.start();
            const qint64 took = cancelAfter(dlg.jobs(), int(point));
            if (took < 0) {
                dlg.jobs().waitUntilIdle();
                command.undo();
                continue;
            }
            worst = std::max(worst, took);
            ++cancelled;
            if (dlg.statisticsWindow())
                dlg.statisticsWindow()->close();
            if (const WindowState after = state(); !(after == before)) {
                ++changed;
                std::printf("%-12s after the cancel at %lld ms: %d rows (were %d), first %s (was %s), last %s (was %s), "
                            "working file %s, %s\n",
                            command.name, static_cast<long long>(point), after.rows, before.rows,
                            qPrintable(after.firstCell), qPrintable(before.firstCell), qPrintable(after.lastCell),
                            qPrintable(before.lastCell),
                            after.workingInode == before.workingInode ? "the same" : "replaced",
                            qPrintable(after.entries == before.entries ? QStringLiteral("the same files")
                                                                       : after.entries.join(u' ')));
            }
            command.undo();
        }
        std::printf("%-12s whole %7.3f s   cancel: longest %4lld ms over %d cancels%s\n", command.name,
                    double(wholeMs) / 1000.0, static_cast<long long>(worst), cancelled,
                    changed ? qPrintable(QStringLiteral(", the window CHANGED after %1").arg(changed))
                            : ", window as before each time");
        std::fflush(stdout);
    }
    // A cancelled copy's work may go on after the window is back, and
    // removes its temporary file when it ends: none may stay.
    QElapsedTimer sinceLast;
    sinceLast.start();
    QStringList left;
    do {
        left = QDir(bench.dir.path()).entryList({ QStringLiteral(".*.part") }, QDir::Files | QDir::Hidden);
        if (!left.isEmpty())
            QThread::msleep(100);
    } while (!left.isEmpty() && sinceLast.elapsed() < 120000);
    std::printf("temporary copies left behind: %lld (after %.1f s)\n", static_cast<long long>(left.size()),
                double(sinceLast.elapsed()) / 1000.0);
    return left.isEmpty() ? 0 : 1;
}
