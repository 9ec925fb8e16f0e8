// Bench driver for a capture as the window runs it: CaptureSession starting
// the capture helper (brindle-capture, built beside Brindle), no filter,
// until SIGINT or SIGTERM, then prints
//   frames-written kernel-received kernel-dropped
// Also: capture_record --count FILE prints the number of packets in FILE.
//
//   capture_record INTERFACE FILE
//   capture_record --remote [USER@]HOST[:PORT] REMOTE_INTERFACE FILE
//
// Run it inside the namespace that owns INTERFACE. With --remote the capture
// runs on HOST over ssh as "Capture on a Remote Host..." runs it (the kernel
// figures are then unknown: 0 0); its messages go to standard error.
#include "capture/capture_file.h"
#include "capture/capture_session.h"
#include "capture/helper_process.h"
#include "capture/interface_discovery.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<bool> g_stop { false };

void onSignal(int)
{
    g_stop = true;
}

int countPackets(const char *path)
{
    std::string error;
    auto file = capture::CaptureFile::open(path, &error);
    if (!file) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%zu\n", file->recordOffsets().size());
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0)
        return countPackets(argv[2]);
    const bool remote = argc == 5 && std::strcmp(argv[1], "--remote") == 0;
    if (argc != 3 && !remote) {
        std::fprintf(stderr, "usage: %s INTERFACE FILE | --remote HOST INTERFACE FILE | --count FILE\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    capture::CaptureRequest request;
    if (remote) {
        request.remote = capture::RemoteCaptureRequest { argv[2], argv[3], false };
        request.workingCapture = argv[4];
    } else {
        const capture::DiscoveryResult found = capture::discoverInterfaces();
        for (const capture::InterfaceLine &line : capture::interfaceLines(found.table)) {
            const capture::InterfaceEntry *entry = found.table.adapter(line.adapterIndex);
            if (entry->adapterName == argv[1]) {
                request.adapterIndex = line.adapterIndex;
                request.adapterName = entry->adapterName;
                request.adapterIpv4Text = entry->ipv4Text;
            }
        }
        request.workingCapture = argv[2];
    }

    capture::setCaptureHelperPath(BRINDLE_CAPTURE_HELPER);
    capture::CaptureSession session;
    int status = 0;
    QObject::connect(&session, &capture::CaptureSession::failureMessage, [&](const QString &text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        status = 1;
    });
    QObject::connect(&session, &capture::CaptureSession::finished, [&](bool) {
        const capture::CaptureStatistics stats = session.statistics();
        std::printf("%llu %u %u\n", (unsigned long long)stats.packetsWritten, stats.received,
            stats.dropped);
        app.exit(status);
    });
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, [&] {
        if (g_stop.exchange(false))
            session.requestStop();
    });
    stopWatch.start(50);
    session.start(request);
    return app.exec();
}
