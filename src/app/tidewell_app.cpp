#include "app/tidewell_app.h"

#include "app/accelerator_filter.h"
#include "app/app_paths.h"
#include "app/single_instance.h"
#include "capture/interface_discovery.h"
#include "ui/prompter.h"
#include "ui/tidewell_dlg.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = { -1, -1 };

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &byte, 1);
}

// SIGINT, SIGTERM and SIGHUP end the dialog like Escape, so the exit
// processing still stops the capture and deletes the working files.
void routeTerminationSignals(QObject *owner, QDialog *dialog)
{
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, dialog, [dialog] {
        char buffer[16];
        while (read(g_signalPipe[0], buffer, sizeof buffer) > 0) { }
        dialog->reject();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction(signal, &action, nullptr);
}
} // namespace

struct CTidewellApp::State
{
    QApplication application;
    State(int &argc, char **argv) : application(argc, argv) { }
};

CTidewellApp::CTidewellApp(int &argc, char **argv) : m_state(std::make_unique<State>(argc, argv))
{
    QApplication::setOrganizationName(QStringLiteral("QZTR"));
}

CTidewellApp::~CTidewellApp() = default;

int CTidewellApp::run()
{
    const app::EnvironmentLookup environment = app::processEnvironment();
    const files::WorkingPaths paths
            = app::workingPaths(QCoreApplication::applicationFilePath().toStdString(), environment);

    // The guard stands before the stale files are removed, so a second start
    // leaves the running instance's working files alone.
    app::SingleInstanceGuard guard(app::privateUserDirectory(environment) + "/instance.lock");
    if (!guard.acquired())
        return 0;

    std::remove(paths.reportPath.c_str());
    std::remove(paths.workingCapturePath.c_str());

    const capture::DiscoveryResult discovery = capture::discoverInterfaces();
    for (const QString &message : discovery.messages)
        Prompter::current().message(nullptr, message);

    int status = 0;
    {
        CTidewellDlg dialog(paths, discovery.table);
        AcceleratorFilter accelerator;
        accelerator.setTarget(&dialog);
        QApplication::instance()->installEventFilter(&accelerator);
        routeTerminationSignals(&dialog, &dialog);
        dialog.show();
        dialog.exec();
        QApplication::instance()->removeEventFilter(&accelerator);
        // Leaving this scope stops a running capture and waits for its thread.
    }

    // Exit processing: an unsaved capture is gone once the program ends.
    std::remove(paths.reportPath.c_str());
    std::remove(paths.workingCapturePath.c_str());
    return status;
}
