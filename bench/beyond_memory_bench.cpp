// beyond_memory_bench: the list tools on a capture larger than the memory
// the program may use, through the main dialog's own commands (offscreen),
// with the list sorted by Comments first. Run by beyond_memory.sh inside a
// memory control group, which also times `cat FILE` for the ratios.
//
//   beyond_memory_bench CAPTURE [LIMIT_SECONDS [STEPS]]
//
// Steps, in this order: rebuild (always), sort by Comments, the post-capture
// filter and the expression filter (after each the sorted list is shown
// again), Find through to the last row
// (a text no row holds), Find
// of a match within the first thousand rows, the statistics, the
// conversations, the HTML report and Copy All Rows (last: its text is held in
// memory whole). STEPS names some of them (sort,filter,expression,find-last,
// find-first-thousand,statistics,conversations,report,
// copy-all; default all), so a run the memory limit ended can go on from
// the step after. A step still running after LIMIT_SECONDS (default 600) is
// cancelled and said so.
// Every step prints one line, for the script to read:
//   step NAME SECONDS anon-peak MB [gave-up cancel-ms MS] # detail
// where anon-peak is the largest resident memory that is not file pages
// (RssAnon), sampled every 10 ms through the step.
#include "anonymous_peak.h"
#include "bench_dialog.h"
#include "eventlist/event_list_model.h"
#include "files/report_pages.h"
#include "ui/capture_statistics_window.h"
#include "ui/conversations_window.h"
#include "ui/command_ids.h"
#include "ui/desktop_opener.h"
#include "ui/job_runner.h"
#include "ui/sort_list_ctrl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace {

constexpr int kCommentsColumn = 5;

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || !QFile::exists(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: beyond_memory_bench CAPTURE [LIMIT_SECONDS]\n");
        return 2;
    }
    const QString capture = QString::fromLocal8Bit(argv[1]);
    const int limitSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 600;
    const QStringList steps = QString::fromLocal8Bit(argc > 3 ? argv[3] : "sort,filter,expression,find-last,find-first-thousand,"
                                                                         "statistics,conversations,report,copy-all")
                                  .split(u',');
    DesktopOpener::install(std::make_unique<NoBrowser>());
    BenchDialog bench(capture);
    CTidewellDlg &dlg = *bench.dlg;
    EventListModel *model = dlg.eventModel();
    CSortListCtrl *list = dlg.eventList();
    AnonymousPeak peak;
    peak.resetMegabytes();

    // One command as a job, until its result is in the list or the limit is up.
    const auto step = [&](const char *name, const std::function<void()> &start,
                          const std::function<QString()> &detail) {
        if (std::strcmp(name, "rebuild") != 0 && !steps.contains(QString::fromLatin1(name)))
            return;
        std::printf("starting %s\n", name); // the last such line names a step the limit ended
        std::fflush(stdout);
        bool gaveUp = false;
        QElapsedTimer sinceCancel;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] {
            if (!dlg.jobs().isBusy())
                return;
            gaveUp = true;
            sinceCancel.start();
            dlg.jobs().cancel();
        });
        QElapsedTimer wall;
        wall.start();
        limit.start(limitSeconds * 1000);
        start();
        dlg.jobs().waitUntilIdle();
        const double seconds = double(wall.nsecsElapsed()) * 1e-9;
        limit.stop();
        std::printf("step %s %.3f anon-peak %ld", name, seconds, peak.resetMegabytes());
        if (gaveUp)
            std::printf(" gave-up cancel-ms %lld", static_cast<long long>(sinceCancel.elapsed()));
        std::printf(" # %s\n", qPrintable(detail()));
        std::fflush(stdout);
    };

    step("rebuild", [&] { dlg.RebuildEventList(); }, [&] { return QStringLiteral("%1 rows").arg(model->rowCount()); });
    const int rows = model->rowCount();
    if (rows < 1000)
        return 2;
    {
        // The columns' widths over every row: quiet work after the rebuild that
        // nobody waits for, timed alone so that it does not run under the next step.
        QElapsedTimer wall;
        wall.start();
        dlg.jobs().waitUntilQuietDone();
        std::printf("step widths %.3f anon-peak %ld # quiet work after the rebuild, not waited for\n",
            double(wall.nsecsElapsed()) * 1e-9, peak.resetMegabytes());
        std::fflush(stdout);
    }
    step("sort", [&] { emit list->horizontalHeader()->sectionClicked(kCommentsColumn); },
         [&] { return QStringLiteral("row 0 = %1").arg(model->cellString(0, kCommentsColumn)); });
    const std::vector<std::uint32_t> sorted = model->rowOrder();

    bench.typed = QStringLiteral("neighbor solicitation"); // about one frame in a hundred
    step("filter", [&] { dlg.onCommand(ids::ID_POST_FILTER); },
         [&] { return QStringLiteral("kept %1 of %2 rows").arg(model->rowCount()).arg(rows); });
    list->showRows(sorted);

    // A filter expression on addresses and ports (about one frame in fourteen).
    bench.typed = QStringLiteral("net 10.0.0.0/16 and port 80");
    step("expression", [&] { dlg.onCommand(ids::ID_FILTER_EXPRESSION); },
         [&] { return QStringLiteral("kept %1 of %2 rows").arg(model->rowCount()).arg(rows); });
    list->showRows(sorted);

    // A text no row holds: Find reads every row, as far as a match in the
    // last row would take it (a packet number may stand in other cells too).
    bench.typed = QStringLiteral("no row holds this text");
    step("find-last", [&] { dlg.onCommand(ids::ID_FIND_ANY_COLUMN); },
         [&] { return QStringLiteral("selected row %1 of %2 (-1: not found)").arg(dlg.selectedRow()).arg(rows); });
    list->clearSelection();
    bench.typed = model->cellString(500, 0);
    step("find-first-thousand", [&] { dlg.onCommand(ids::ID_FIND_ANY_COLUMN); },
         [&] { return QStringLiteral("text %1, selected row %2").arg(bench.typed).arg(dlg.selectedRow()); });

    step("statistics", [&] { dlg.onCommand(ids::ID_SHOW_STATISTICS); },
         [&] { return QStringLiteral("window %1").arg(dlg.statisticsWindow() ? "shown" : "missing"); });
    if (dlg.statisticsWindow())
        dlg.statisticsWindow()->close();

    // The conversations and endpoints of the sorted list, applications detected.
    step("conversations", [&] { dlg.onCommand(ids::ID_SHOW_CONVERSATIONS); }, [&] {
        const ConversationsWindow *window = dlg.conversationsWindow();
        return window && window->table()
            ? QStringLiteral("%1 conversations").arg(window->table()->conversations.size())
            : QStringLiteral("window missing");
    });
    if (dlg.conversationsWindow())
        dlg.conversationsWindow()->close();

    const std::string report = bench.dir.filePath(QStringLiteral("pkttmp.html")).toStdString();
    // Every page: the first, and pkttmp-2.html onwards.
    const auto reportBytes = [&] {
        qint64 bytes = 0;
        for (const QFileInfo &page : QDir(bench.dir.path()).entryInfoList({ QStringLiteral("pkttmp*.html") }, QDir::Files))
            bytes += page.size();
        return bytes;
    };
    step("report", [&] { dlg.onCommand(ids::ID_VIEW_REPORT); },
         [&] { return QStringLiteral("%1 bytes").arg(reportBytes()); });
    files::removeReportPages(report); // as large as the capture: not kept on the disk meanwhile

    step("copy-all", [&] { dlg.onCommand(ids::ID_COPY_ALL); },
         [&] { return QStringLiteral("on the clipboard"); });
    return 0;
}
