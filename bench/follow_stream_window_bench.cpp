// Follow Stream through the main window's own command, in-process: from the
// command to the window's first full screen of lines (the stream still being
// read), to the end of the pass, and Save As of end A's bytes to OUT.
//
//   follow_stream_window_bench CAPTURE OUT     (make CAPTURE with follow_stream_bench --generate)
#include "anonymous_peak.h"
#include "bench_dialog.h"
#include "ui/command_ids.h"
#include "ui/follow_stream_window.h"
#include "ui/job_runner.h"
#include "ui/sort_list_ctrl.h"
#include "ui/stream_lines_view.h"

#include <QApplication>
#include <QComboBox>

#include <chrono>
#include <cstdio>

namespace {
using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: follow_stream_window_bench CAPTURE OUT\n");
        return 2;
    }
    AnonymousPeak anonymous;
    BenchDialog bench(QString::fromLocal8Bit(argv[1]));
    bench.dlg->show();
    bench.dlg->RebuildEventList();
    bench.dlg->jobs().waitUntilIdle();
    bench.dlg->eventList()->selectRow(0);

    const auto start = Clock::now();
    bench.dlg->onCommand(ids::ID_FOLLOW_STREAM);
    FollowStreamWindow *window = bench.dlg->findChild<FollowStreamWindow *>();
    if (!window) {
        std::fprintf(stderr, "no Follow Stream window\n");
        return 2;
    }
    double firstScreen = -1;
    while (firstScreen < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const auto lines = window->linesView()->shownLines();
        if (int(lines.size()) >= window->linesView()->linesPerPage() || window->isComplete())
            firstScreen = secondsSince(start);
    }
    bench.dlg->jobs().waitUntilIdle();
    const double wholePass = secondsSince(start);

    auto &prompter = static_cast<ScriptedPrompter &>(Prompter::current());
    prompter.messages.clear(); // the start-up's word on the empty interface table
    prompter.paths = { QString::fromLocal8Bit(argv[2]) };
    const auto saveStart = Clock::now();
    window->saveAs();
    bench.dlg->jobs().waitUntilIdle();
    const double save = secondsSince(saveStart);
    if (!prompter.messages.empty()) {
        std::fprintf(stderr, "Save As failed: %s\n",
            prompter.messages.back().text.toLocal8Bit().constData());
        return 2;
    }
    std::printf("window_first_screen_s\t%.4f\t(%d lines)\n", firstScreen,
        window->linesView()->linesPerPage());
    std::printf("window_whole_pass_s\t%.3f\n", wholePass);
    std::printf("window_save_as_s\t%.3f\n", save);
    std::printf("peak_anonymous_mb\t%ld\n", anonymous.peakMegabytes());
    return 0;
}
