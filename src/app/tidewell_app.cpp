#include "app/tidewell_app.h"

#include "app/accelerator_filter.h"
#include "app/app_paths.h"
#include "app/single_instance.h"
#include "app/termination_route.h"
#include "app/working_files_lock.h"
#include "capture/interface_discovery.h"
#include "ui/prompter.h"
#include "ui/tidewell_dlg.h"

#include <QApplication>
#include <cstdio>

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

    // Signals end the program through the exit processing from here on, also
    // while the start-up messages are shown.
    TerminationRoute termination;

    // The guard stands before the stale files are removed, so a second start
    // leaves the running instance's working files alone.
    app::SingleInstanceGuard guard;
    if (!guard.acquired())
        return 0;
    // Files that another live instance holds (one that started without the
    // guard) are its own: neither removed nor used.
    app::WorkingFilesLock workingFiles(app::workingFilesLockPlace(paths));
    if (workingFiles.heldElsewhere())
        return 0;

    capture::removeFile(paths.report());
    capture::removeFile(paths.workingCapture());

    const capture::DiscoveryResult discovery = capture::discoverInterfaces();
    for (const QString &message : discovery.messages) {
        if (!termination.requested())
            Prompter::current().message(nullptr, message);
    }

    int status = 0;
    if (!termination.requested()) {
        CTidewellDlg dialog(paths, discovery.table);
        termination.setMainDialog(&dialog);
        AcceleratorFilter accelerator;
        accelerator.setTarget(&dialog);
        QApplication::instance()->installEventFilter(&accelerator);
        if (!termination.requested()) {
            dialog.show();
            dialog.exec();
        }
        QApplication::instance()->removeEventFilter(&accelerator);
        // Leaving this scope stops a running capture and waits for its thread.
    }

    // Exit processing: an unsaved capture is gone once the program ends.
    capture::removeFile(paths.report());
    capture::removeFile(paths.workingCapture());
    return status;
}
