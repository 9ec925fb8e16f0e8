#include "app/tidewell_app.h"

#include "app/accelerator_filter.h"
#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/handover_listener.h"
#include "app/left_capture_offer.h"
#include "app/single_instance.h"
#include "app/termination_route.h"
#include "app/working_files_lock.h"
#include "capture/interface_discovery.h"
#include "files/capture_recovery.h"
#include "files/report_pages.h"
#include "ui/prompter.h"
#include "ui/tidewell_dlg.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {
// What a later start says on standard error when the running instance did not answer.
const char kNotTakenLine[] = "Brindle: the running Brindle did not take %s\n";
const char kNoAnswerLine[] = "Brindle: another Brindle runs but does not answer\n";
} // namespace

struct CTidewellApp::State
{
    QApplication application;
    // argv as the bytes it came as, once the toolkit took its own options:
    // a file name need not be text.
    std::vector<std::string> arguments;
    State(int &argc, char **argv) : application(argc, argv), arguments(argv, argv + argc) { }
};

CTidewellApp::CTidewellApp(int &argc, char **argv) : m_state(std::make_unique<State>(argc, argv))
{
    QApplication::setOrganizationName(QStringLiteral("QZTR"));
}

CTidewellApp::~CTidewellApp() = default;

int CTidewellApp::run()
{
    app::refuseUnknownOptions(m_state->application);
    const app::EnvironmentLookup environment = app::processEnvironment();
    const files::WorkingPaths paths
            = app::workingPaths(QCoreApplication::applicationFilePath().toStdString(), environment);

    // Signals end the program through the exit processing from here on, also
    // while the start-up messages are shown.
    TerminationRoute termination;

    const std::string captureFile = app::captureFileArgument(m_state->arguments, app::absolutePath("."));

    // The guard stands before the stale files are removed, so a second start
    // leaves the running instance's working files alone. A file it was given
    // goes to the running window instead, which asks its question; one that
    // does not answer gets no second window over its files.
    app::SingleInstanceGuard guard(app::openInstanceFolder(environment));
    if (!guard.acquired()) {
        if (app::handOverToRunningInstance(*guard.folder(), captureFile))
            return 0;
        if (captureFile.empty())
            std::fputs(kNoAnswerLine, stderr);
        else
            std::fprintf(stderr, kNotTakenLine, captureFile.c_str());
        return 1;
    }
    // Files that another live instance holds (one that started without the
    // guard) are its own: neither removed nor used.
    app::WorkingFilesLock workingFiles(app::workingFilesLockPlace(paths));
    if (workingFiles.heldElsewhere())
        return 0;

    files::removeReportPages(paths.report());
    // The working capture of a run that ended without its exit processing is
    // offered once the window runs; anything else there goes as before.
    const std::optional<files::LeftCapture> leftCapture = files::inspectLeftCapture(paths.workingCapture());
    if (!leftCapture)
        capture::removeFile(paths.workingCapture());

    // Later starts are heard from here on; a file handed over before the
    // window exists is loaded in place of the one given to this start.
    std::string fileToLoad = captureFile;
    app::HandoverListener handover(guard.listeningDescriptor());
    const QMetaObject::Connection early = QObject::connect(
            &handover, &app::HandoverListener::pathHandedOver, [&fileToLoad](const std::string &path) { fileToLoad = path; });

    const capture::DiscoveryResult discovery = capture::discoverInterfaces();
    for (const QString &message : discovery.messages) {
        if (!termination.requested())
            Prompter::current().message(nullptr, message);
    }

    int status = 0;
    // A program told to end by a signal (the desktop session ending, say)
    // asks nothing: unsaved packets stay in the working file, which the next
    // start offers to keep.
    bool keepWorkingCapture = false;
    if (!termination.requested()) {
        CTidewellDlg dialog(paths, discovery.table);
        QObject::disconnect(early);
        termination.setMainDialog(&dialog);
        dialog.setEndingUnasked([&termination] { return termination.requested(); });
        AcceleratorFilter accelerator;
        accelerator.setTarget(&dialog);
        QApplication::instance()->installEventFilter(&accelerator);
        QObject::connect(&handover, &app::HandoverListener::pathHandedOver, &dialog,
                         [&dialog](const std::string &path) { dialog.openCaptureFromDesktop(path); });
        if (!termination.requested()) {
            dialog.show();
            if (leftCapture) {
                QTimer::singleShot(0, &dialog, [&dialog, &termination, &paths, &leftCapture] {
                    app::offerLeftCapture(dialog, *leftCapture, paths.workingCapture(),
                                          [&termination] { return termination.requested(); });
                });
            }
            // Loaded once the window runs, so its messages have a window.
            if (!fileToLoad.empty())
                QTimer::singleShot(0, &dialog, [&dialog, &fileToLoad] { dialog.openCaptureFromDesktop(fileToLoad); });
            dialog.exec();
        }
        QApplication::instance()->removeEventFilter(&accelerator);
        keepWorkingCapture = termination.requested() && dialog.hasUnsavedPackets();
        // Leaving this scope stops a running capture and waits for its thread.
    }

    // Exit processing: a capture the user chose not to save is gone once the program ends.
    files::removeReportPages(paths.report());
    if (!keepWorkingCapture)
        capture::removeFile(paths.workingCapture());
    return status;
}
