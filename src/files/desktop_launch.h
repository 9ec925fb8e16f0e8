// Choosing the web browser for the report and checking the working capture
// file before the desktop opens it in the external analyser. The programs are
// started by program_launch.h, through the user interface's DesktopOpener.
#pragma once

#include "files/outcome.h"

#include <QString>
#include <QStringList>

class QSettings;

namespace files {

// "httpExePath" of section "LauncherSetup"; empty when not set.
QString browserProgramSetting(const QSettings &settings);

struct BrowserLaunch
{
    bool useDesktopHandler = true; // open reportPath with the desktop's handler for HTML
    QString program; // otherwise start this program...
    QStringList arguments; // ...with the report path as its single argument
};

BrowserLaunch chooseReportBrowser(const QString &browserProgram, const QString &reportPath);

// path as another program must get it: absolute, so that it names the same
// file in that program's folder and never reads as an option ("-x dir/...").
QString pathForAnotherProgram(const QString &path);

// "Failed to launch Web browser.", for a failed start or a failed desktop handler.
Notice browserLaunchFailedNotice();

// The desktop can't open a working capture file that isn't there (after
// Clear); the user interface shows the notice without trying.
bool externalAnalyzerCanOpen(const QString &workingCapturePath);
Notice externalAnalyzerFailedNotice();

} // namespace files
