// expression_filter_bench: "Filter with an Expression..." on a large capture,
// in-process, through the main dialog's own command, with the list sorted
// by Comments first (as users sort, then narrow), hot cache.
//
//   expression_filter_bench CAPTURE [EXPRESSION [TEXT]]
//
// Prints, for the expression filter and for the text filter on the same
// sorted list, the best wall time of three runs until the kept rows are in
// the list, the processor time, the rows kept and the peak resident memory
// that is not file pages (RssAnon) during the run. expression_bench.sh runs
// it beside tcpdump for the ratios.
#include "anonymous_peak.h"
#include "bench_dialog.h"
#include "eventlist/event_list_model.h"
#include "ui/command_ids.h"
#include "ui/job_runner.h"
#include "ui/sort_list_ctrl.h"

#include <QApplication>
#include <QHeaderView>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

double processorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || !QFile::exists(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: expression_filter_bench CAPTURE [EXPRESSION [TEXT]]\n");
        return 2;
    }
    const QString expression
        = QString::fromLocal8Bit(argc > 2 ? argv[2] : "net 10.0.0.0/16 and port 80");
    const QString text = QString::fromLocal8Bit(argc > 3 ? argv[3] : "neighbor solicitation");
    DesktopOpener::install(std::make_unique<NoBrowser>());
    BenchDialog bench(QString::fromLocal8Bit(argv[1]));
    CTidewellDlg &dlg = *bench.dlg;
    EventListModel *model = dlg.eventModel();
    CSortListCtrl *list = dlg.eventList();
    AnonymousPeak peak;

    dlg.RebuildEventList();
    dlg.jobs().waitUntilIdle();
    dlg.jobs().waitUntilQuietDone();
    const int rows = model->rowCount();
    std::printf("rows %d\n", rows);
    // Sorted by Comments: the packets are visited out of row order.
    emit list->horizontalHeader()->sectionClicked(5);
    dlg.jobs().waitUntilIdle();
    dlg.jobs().waitUntilQuietDone();
    const std::vector<std::uint32_t> sorted = model->rowOrder();

    const auto measure = [&](const char *name, int command, const QString &typed) {
        double best = 1e9;
        double bestCpu = 0;
        long anonPeak = 0;
        int kept = 0;
        for (int run = 0; run < 3; ++run) {
            list->showRows(sorted);
            dlg.jobs().waitUntilQuietDone();
            bench.typed = typed;
            peak.resetMegabytes();
            const double cpuStart = processorSeconds();
            const auto start = std::chrono::steady_clock::now();
            dlg.onCommand(command);
            dlg.jobs().waitUntilIdle();
            const double wall
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double cpu = processorSeconds() - cpuStart;
            anonPeak = std::max(anonPeak, peak.resetMegabytes());
            if (wall < best) {
                best = wall;
                bestCpu = cpu;
            }
            kept = model->rowCount();
        }
        std::printf("%-18s %7.3f s wall %7.3f s cpu  kept %d of %d rows  anon peak %ld MB  # %s\n",
            name, best, bestCpu, kept, rows, anonPeak, qPrintable(typed));
        std::fflush(stdout);
    };
    measure("expression filter", ids::ID_FILTER_EXPRESSION, expression);
    measure("text filter", ids::ID_POST_FILTER, text);
    return 0;
}
