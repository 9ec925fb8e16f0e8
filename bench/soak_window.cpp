// soak_window: a long capture through the real main dialog (offscreen) with
// live rows on, for bench/soak.sh.
//
//   soak_window INTERFACE SECONDS [--remote [USER@]HOST[:PORT] REMOTE_INTERFACE]
//
// RING=N/M in the environment captures into a ring of N MB in files of M MB;
// the ring files' total in the working folder is then sampled every 10 s
// (ring-mb, and its largest, ring-mb-max, at the end).
// Run inside the namespace that owns INTERFACE (for --remote, INTERFACE is
// ignored). Starts the capture, runs SECONDS, then Stop, and waits for the
// list. Every 10 s prints a line with the elapsed time, the packet count, the
// resident memory of the window and of its capture helper (MB), and the
// longest gap between ticks of a 10 ms timer on the UI thread in that
// period (how long the window could not answer). At the end:
//   result in-file=N rows=N kernel-received=N kernel-dropped=N
//          window-rss-1min=MB window-rss-end=MB helper-rss-1min=MB helper-rss-end=MB
//          longest-stall-ms=N stalls-over-100ms=N
#include "bench_dialog.h"
#include "capture/capture_limits_store.h"
#include "capture/capture_session.h"
#include "capture/helper_process.h"
#include "capture/interface_discovery.h"
#include "eventlist/event_list_model.h"
#include "ui/command_ids.h"
#include "ui/job_runner.h"
#include "ui/live_rows.h"
#include "ui/remote_capture_dialog.h"
#include "ui/tidewell_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

double residentMegabytes(pid_t pid)
{
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0, resident = 0;
    if (!(statm >> pages >> resident))
        return 0;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The capture helper, ssh for a remote capture: a child of this process.
pid_t captureChild(const char *name)
{
    DIR *proc = opendir("/proc");
    if (!proc)
        return -1;
    pid_t found = -1;
    while (dirent *entry = readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        int parent = 0;
        char state = 0;
        std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent);
        if (parent == getpid() && comm == name) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool remote = argc == 6 && std::strcmp(argv[3], "--remote") == 0;
    if (argc != 3 && !remote) {
        std::fprintf(stderr, "usage: %s INTERFACE SECONDS [--remote HOST REMOTE_INTERFACE]\n", argv[0]);
        return 2;
    }
    const QString interface = QString::fromLocal8Bit(argv[1]);
    const int seconds = std::atoi(argv[2]);

    capture::setCaptureHelperPath(BRINDLE_CAPTURE_HELPER);
    QTemporaryDir dir;
    settings::useFile(dir.filePath(QStringLiteral("settings.ini")));
    Prompter::install(std::make_unique<ScriptedPrompter>());
    const std::string base = dir.path().toStdString() + "/";
    if (const char *ring = std::getenv("RING")) {
        capture::CaptureLimits limits;
        unsigned long long whole = 0, each = 0;
        if (std::sscanf(ring, "%llu/%llu", &whole, &each) != 2) {
            std::fprintf(stderr, "RING=N/M\n");
            return 2;
        }
        limits.ringMegabytes = whole;
        limits.ringFileMegabytes = each;
        capture::saveCaptureLimits(settings::store(), limits);
    }
    const std::string folder = dir.path().toStdString();
    const auto ringMegabytes = [&folder] {
        double total = 0;
        if (DIR *d = opendir(folder.c_str())) {
            while (dirent *entry = readdir(d)) {
                if (std::strncmp(entry->d_name, "pcapture-ring-", 14) != 0)
                    continue;
                struct stat st {};
                if (stat((folder + "/" + entry->d_name).c_str(), &st) == 0)
                    total += double(st.st_size);
            }
            closedir(d);
        }
        return total / 1e6;
    };
    double ringMost = 0;
    CTidewellDlg dlg(files::WorkingPaths { base, base + "pkttmp.html", base + "pcapture.cap" },
        capture::discoverInterfaces().table);
    dlg.resize(1000, 700);
    dlg.show();
    if (!liveRowsEnabled())
        dlg.onCommand(ids::ID_LIVE_ROWS);

    if (remote) {
        settings::store().setValue(QStringLiteral("RemoteCapture/Host"), QString::fromLocal8Bit(argv[4]));
        settings::store().setValue(QStringLiteral("RemoteCapture/Interface"), QString::fromLocal8Bit(argv[5]));
        setModalDialogRunner([](QDialog &dialog) {
            dialog.accept();
            return dialog.result();
        });
        dlg.onCommand(ids::ID_REMOTE_CAPTURE);
        setModalDialogRunner({});
    } else {
        auto *combo = qobject_cast<QComboBox *>(dlg.control(ids::IDC_INTERFACE));
        const int line = combo->findText(interface, Qt::MatchStartsWith);
        if (line < 0) {
            std::fprintf(stderr, "interface %s is not listed\n", argv[1]);
            return 1;
        }
        combo->setCurrentIndex(line);
        dlg.onCommand(ids::IDC_START_STOP);
    }

    QElapsedTimer wall;
    wall.start();
    while (!dlg.isCapturing() && wall.elapsed() < 15000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!dlg.isCapturing()) {
        if (auto *scripted = dynamic_cast<ScriptedPrompter *>(&Prompter::current()))
            std::fprintf(stderr, "%s\n", qPrintable(scripted->lastMessage()));
        std::fprintf(stderr, "the capture did not start\n");
        return 1;
    }
    std::printf("capturing\n");
    std::fflush(stdout);

    // The 10 ms tick: the longest gap in each period, and overall.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QElapsedTimer sinceTick;
    qint64 periodLongest = 0, longest = 0;
    long over100 = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        periodLongest = std::max(periodLongest, gap);
        longest = std::max(longest, gap);
        if (gap > 100)
            ++over100;
    });
    sinceTick.start();
    tick.start();

    const char *childName = remote ? "ssh" : "brindle-capture";
    double windowAtMinute = 0, helperAtMinute = 0, helperLast = 0;
    QElapsedTimer capture;
    capture.start();
    qint64 nextReport = 10000;
    while (capture.elapsed() < qint64(seconds) * 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (capture.elapsed() >= nextReport) {
            const pid_t helper = captureChild(childName);
            helperLast = helper > 0 ? residentMegabytes(helper) : helperLast;
            const double window = residentMegabytes(getpid());
            const double ring = ringMegabytes();
            ringMost = std::max(ringMost, ring);
            if (nextReport == 60000 || (seconds < 60 && windowAtMinute == 0)) {
                windowAtMinute = window;
                helperAtMinute = helperLast;
            }
            std::printf("t=%4llds packets=%llu window-rss=%.1f helper-rss=%.1f longest-gap-ms=%lld ring-mb=%.1f\n",
                static_cast<long long>(nextReport / 1000),
                static_cast<unsigned long long>(dlg.captureSession().packetCount()), window, helperLast,
                static_cast<long long>(periodLongest), ring);
            std::fflush(stdout);
            periodLongest = 0;
            nextReport += 10000;
        }
    }
    const double windowEnd = residentMegabytes(getpid());
    const pid_t helper = captureChild(childName);
    const double helperEnd = helper > 0 ? residentMegabytes(helper) : helperLast;

    dlg.onCommand(ids::IDC_START_STOP);
    wall.restart();
    while ((dlg.captureSession().isActive() || dlg.jobs().isBusy() || wall.elapsed() < 2500) && wall.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    dlg.jobs().waitUntilIdle();
    tick.stop();
    const capture::CaptureStatistics stats = dlg.captureSession().statistics();
    const int rows = dlg.eventModel()->isHintRowShown() ? 0 : dlg.eventModel()->rowCount();
    std::printf("result in-file=%llu rows=%d kernel-received=%u kernel-dropped=%u "
                "window-rss-1min=%.1f window-rss-end=%.1f helper-rss-1min=%.1f helper-rss-end=%.1f "
                "longest-stall-ms=%lld stalls-over-100ms=%ld captured=%llu ring-mb-max=%.1f\n",
        static_cast<unsigned long long>(stats.packetsWritten), rows, stats.received, stats.dropped, windowAtMinute,
        windowEnd, helperAtMinute, helperEnd, static_cast<long long>(longest), over100,
        static_cast<unsigned long long>(stats.ring ? stats.captured : stats.packetsWritten), ringMost);
    std::fflush(stdout);
    // The packets are the bench's, not to keep.
    if (auto *scripted = dynamic_cast<ScriptedPrompter *>(&Prompter::current()))
        scripted->unscriptedSaveChoice = SaveChoice::Discard;
    return 0;
}
