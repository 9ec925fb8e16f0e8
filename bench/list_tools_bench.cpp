// list_tools_bench: times the event list tools on a large capture, in-process,
// through the main dialog's own commands.
//
//   list_tools_bench [CAPTURE [FILTER_TEXT [STEPS]]]
//
// CAPTURE defaults to /tmp/bench/m1.pcap (make it with gen_capture 1000000).
// Measures: sorting by each column (first and second click), then a sort by
// Comments, and on that sorted list and again in file order: Find First and
// F3 to the last row, Find of a match near the top, the statistics, the
// post-capture filter with a text that keeps about one row in a hundred and
// the statistics of the rows it kept; with "report" and "copy" in STEPS, the
// HTML report and Copy All Rows. STEPS picks some of them, e.g.
// "sort:5,find,filter,stats" (the load and the sort by Comments always run;
// "sort" alone sorts every column). "value" (or "value:1") sorts the number,
// time and address columns by text and by value in turn, side by side, with
// the ratio. Prints one line per
// figure (wall time until the result is in the list, and the process's processor time: the jobs use
// both cores) and the peak resident memory. "time:first", "time:previous" or
// "time:reference" in STEPS shows the times in that form from the start (the
// reference then is the middle row).
#include "anonymous_peak.h"
#include "bench_dialog.h"
#include "ui/command_ids.h"
#include "ui/desktop_opener.h"
#include "eventlist/event_list_model.h"
#include "ui/find_dialog.h"
#include "ui/job_runner.h"
#include "eventlist/list_text_search.h"
#include "eventlist/row_statistics.h"
#include "ui/mru_combo_box.h"
#include "ui/post_capture_filtering.h"
#include "ui/prompter.h"
#include "ui/sort_list_ctrl.h"
#include "ui/tidewell_dlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <ctime>
#include <functional>
#include <numeric>
#include <optional>

namespace {

struct Timing
{
    double wall; // elapsed seconds
    double cpu; // seconds of this process's processor time: the machine may be shared
};

double processorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

AnonymousPeak &anonymousPeak()
{
    static AnonymousPeak peak;
    return peak;
}

Timing seconds(const std::function<void()> &work)
{
    anonymousPeak().resetMegabytes();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processorSeconds();
    work();
    return { std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        processorSeconds() - cpuStart };
}

void report(const char *what, Timing elapsed, const QString &detail = QString())
{
    std::printf("%-56s %7.3f s wall %7.3f s cpu  anon peak %5ld MB%s%s\n", what, elapsed.wall, elapsed.cpu,
        anonymousPeak().peakMegabytes(), detail.isEmpty() ? "" : "  ", qPrintable(detail));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString capture
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/bench/m1.pcap");
    // About one frame in a hundred is a neighbour solicitation.
    const QString filterText
        = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("neighbor solicitation");
    const QString steps
        = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("find,filter,stats");
    const auto wanted = [&steps](const QString &step) { return steps.split(u',').contains(step); };
    const auto sortWanted = [&](int column) {
        return wanted(QStringLiteral("sort")) || wanted(QStringLiteral("sort:%1").arg(column));
    };
    if (!QFile::exists(capture)) {
        std::fprintf(stderr, "no capture at %s (make it with gen_capture 1000000 FILE)\n",
            qPrintable(capture));
        return 2;
    }

    DesktopOpener::install(std::make_unique<NoBrowser>());
    BenchDialog bench(capture);
    CTidewellDlg &dlg = *bench.dlg;
    QString &typed = bench.typed;
    CSortListCtrl *list = dlg.eventList();
    EventListModel *model = dlg.eventModel();

    // Each command runs as a job; a figure is the time until its result is in the list.
    const auto andWait = [&](const std::function<void()> &start) {
        return [&dlg, start] {
            start();
            dlg.jobs().waitUntilIdle();
        };
    };
    const Timing load = seconds(andWait([&] { dlg.RebuildEventList(); }));
    report("load (rebuild the event list)", load, QStringLiteral("%1 rows").arg(model->rowCount()));
    const int rows = model->rowCount();
    if (rows < 2)
        return 2;
    if (wanted(QStringLiteral("time:first")))
        dlg.onCommand(ids::ID_TIME_SINCE_FIRST);
    if (wanted(QStringLiteral("time:previous")))
        dlg.onCommand(ids::ID_TIME_SINCE_PREVIOUS);
    if (wanted(QStringLiteral("time:reference"))) {
        list->selectRow(rows / 2);
        dlg.onCommand(ids::ID_SET_TIME_REFERENCE);
    }

    QHeaderView *header = list->horizontalHeader();
    for (int column = 0; column < model->columnCount(); ++column) {
        if (!sortWanted(column))
            continue;
        const QByteArray name
            = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toLatin1();
        const Timing up = seconds(andWait([&] { emit header->sectionClicked(column); }));
        report(qPrintable(QStringLiteral("sort ascending: %1").arg(QString::fromLatin1(name))), up,
            QStringLiteral("row 0 = %1").arg(model->cellString(0, column)));
        const Timing down = seconds(andWait([&] { emit header->sectionClicked(column); }));
        report(qPrintable(QStringLiteral("sort descending: %1").arg(QString::fromLatin1(name))),
            down, QStringLiteral("row 0 = %1").arg(model->cellString(0, column)));
    }

    // The tools run twice: on the list sorted by Comments (as users sort
    // first and then search), and on the list in file order.
    const auto runTools = [&](const char *order, bool inFileOrder) {
        const QString prefix = QString::fromLatin1(order) + QStringLiteral(": ");
        const auto label = [&](const char *what) { return (prefix + QString::fromLatin1(what)).toLatin1(); };
        const std::vector<std::uint32_t> shown = model->rowOrder();
        // In file order the last row's number is held by that row alone; in
        // another order, a text no row holds costs the same as a match in the last row.
        const QString lastNumber = model->cellString(rows - 1, 0);
        const QString needleText
            = inFileOrder ? lastNumber : QStringLiteral("no row holds this text");
        const std::string needle = needleText.toStdString();
        const std::size_t holders = listsearch::packetsOfRowsContaining(model->snapshot(), needle).size();
        if (wanted(QStringLiteral("find"))) {
            typed = needleText;
            const Timing findFirst = seconds(andWait([&] { dlg.onCommand(ids::ID_FIND_ANY_COLUMN); }));
            report(label("find first, every row read").constData(), findFirst,
                QStringLiteral("text \"%1\", rows holding it %2, selected %3")
                    .arg(needleText)
                    .arg(holders)
                    .arg(dlg.selectedRow()));
            list->clearSelection();
            const Timing findNext = seconds(andWait([&] { dlg.onCommand(ids::ID_FIND_NEXT); }));
            report(label("F3, every row read").constData(), findNext,
                QStringLiteral("selected %1").arg(dlg.selectedRow()));
            // A match in the first rows is found without reading the rest.
            typed = model->cellString(rows / 2000, 0);
            const Timing findNear = seconds(andWait([&] { dlg.onCommand(ids::ID_FIND_ANY_COLUMN); }));
            report(label("find first, match near the top").constData(), findNear,
                QStringLiteral("text %1, selected %2").arg(typed).arg(dlg.selectedRow()));
        }
        if (wanted(QStringLiteral("stats"))) {
            std::optional<files::CaptureStatistics> stats;
            const Timing counted = seconds([&] { stats = statisticsOfRows(model->snapshot()); });
            report(label("statistics").constData(), counted,
                QStringLiteral("%1 packets").arg(stats ? stats->total.packets : 0));
        }
        if (wanted(QStringLiteral("filter"))) {
            typed = filterText;
            const Timing filter = seconds(andWait([&] { dlg.onCommand(ids::ID_POST_FILTER); }));
            report(label("post-capture filter").constData(), filter,
                QStringLiteral("text \"%1\" kept %2 of %3 rows")
                    .arg(filterText)
                    .arg(model->rowCount())
                    .arg(rows));
            if (wanted(QStringLiteral("stats"))) {
                std::optional<files::CaptureStatistics> stats;
                const Timing counted = seconds([&] { stats = statisticsOfRows(model->snapshot()); });
                report(label("statistics of the filtered rows").constData(), counted,
                    QStringLiteral("%1 packets").arg(stats ? stats->total.packets : 0));
            }
            list->showRows(shown);
        }
        if (wanted(QStringLiteral("report"))) {
            const QString page = bench.dir.filePath(QStringLiteral("pkttmp.html"));
            const Timing written = seconds(andWait([&] { dlg.onCommand(ids::ID_VIEW_REPORT); }));
            report(label("HTML report").constData(), written,
                QStringLiteral("%1 bytes").arg(QFileInfo(page).size()));
            QFile::remove(page);
        }
        if (wanted(QStringLiteral("copy"))) {
            const Timing copied = seconds(andWait([&] { dlg.onCommand(ids::ID_COPY_ALL); }));
            const QMimeData *data = QApplication::clipboard()->mimeData();
            report(label("Copy All Rows").constData(), copied,
                QStringLiteral("%1 bytes on the clipboard")
                    .arg(data ? data->data(QStringLiteral("text/plain;charset=utf-8")).size() : 0));
            QApplication::clipboard()->clear();
        }
    };

    // Sorted by Comments, ascending: clicked until the mark says so.
    Timing comments {};
    for (int click = 0; click < 3 && !(list->sortedColumn() == 5 && list->sortAscending()); ++click)
        comments = seconds(andWait([&] { emit header->sectionClicked(5); }));
    report("sort ascending: Comments (before the tools)", comments,
        QStringLiteral("row 0 = %1").arg(model->cellString(0, 5)));
    runTools("sorted by Comments", false);

    // Text and value sorts of the same column in turn, so that both see the same machine.
    for (int column = 0; column < model->columnCount(); ++column) {
        if (!wanted(QStringLiteral("value")) && !wanted(QStringLiteral("value:%1").arg(column)))
            continue;
        const QString name = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        Timing byText[2];
        Timing byValue[2];
        for (const bool value : { false, true }) {
            setSortByValueEnabled(value);
            if (list->sortedColumn() == column) { // the first click must sort ascending
                emit header->sectionClicked((column + 1) % model->columnCount());
                dlg.jobs().waitUntilIdle();
            }
            for (int click = 0; click < 2; ++click) {
                const Timing t = seconds(andWait([&] { emit header->sectionClicked(column); }));
                (value ? byValue : byText)[click] = t;
                report(qPrintable(QStringLiteral("sort %1 by %2: %3")
                                      .arg(click == 0 ? QStringLiteral("ascending") : QStringLiteral("descending"))
                                      .arg(value ? QStringLiteral("value") : QStringLiteral("text"))
                                      .arg(name)),
                    t, QStringLiteral("row 0 = %1").arg(model->cellString(0, column)));
            }
        }
        std::printf("ratio value/text, %s: ascending %.2f, descending %.2f\n", qPrintable(name),
            byValue[0].wall / byText[0].wall, byValue[1].wall / byText[1].wall);
    }
    setSortByValueEnabled(false);

    std::vector<std::uint32_t> fileOrder(std::size_t(rows), 0);
    std::iota(fileOrder.begin(), fileOrder.end(), 0u);
    list->showRows(fileOrder);
    runTools("file order", true);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory %ld MB (file pages included)\n", usage.ru_maxrss / 1024);
    return 0;
}
