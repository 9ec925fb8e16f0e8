/*
 * Chooses between the desktop's handler and a configured program for opening the report, and
 * supplies the path, file check and notices a launch needs; nothing is started here.
 */
#include "files/desktop_launch.h"

#include "files/file_messages.h"

#include <QFileInfo>
#include <QSettings>

namespace files {

namespace {
constexpr char kBrowserProgramKey[] = "LauncherSetup/httpExePath";
} // namespace

QString browserProgramSetting(const QSettings &settings)
{
    return settings.value(kBrowserProgramKey, QString()).toString();
}

BrowserLaunch chooseReportBrowser(const QString &browserProgram, const QString &reportPath)
{
    BrowserLaunch launch;
    // The defaults go back unchanged, with no arguments, so the caller must use its own
    // reportPath.
    if (browserProgram.isEmpty())
        return launch;
    launch.useDesktopHandler = false;
    launch.program = browserProgram;
    launch.arguments = QStringList { pathForAnotherProgram(reportPath) };
    return launch;
}

QString pathForAnotherProgram(const QString &path)
{
    // Resolved against this process's current folder: in /tmp, "-x/r.html" becomes
    // "/tmp/-x/r.html".
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

Notice browserLaunchFailedNotice()
{
    return plainNotice(messages::kBrowserLaunchFailed);
}

bool externalAnalyzerCanOpen(const QString &workingCapturePath)
{
    const QFileInfo info(workingCapturePath);
    // isFile follows links: a link to a regular file passes, a folder doesn't.
    return info.isFile() && info.isReadable();
}

Notice externalAnalyzerFailedNotice()
{
    return plainNotice(messages::kExternalAnalyzerFailed);
}

} // namespace files
