#include "ui/desktop_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
std::unique_ptr<DesktopOpener> &slot()
{
    static std::unique_ptr<DesktopOpener> opener = std::make_unique<SystemDesktopOpener>();
    return opener;
}
} // namespace

DesktopOpener &DesktopOpener::current()
{
    return *slot();
}

void DesktopOpener::install(std::unique_ptr<DesktopOpener> opener)
{
    slot() = opener ? std::move(opener) : std::make_unique<SystemDesktopOpener>();
}

bool SystemDesktopOpener::openWithDesktop(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool SystemDesktopOpener::startBrowser(
    const files::BrowserLaunch &launch, const QString &workingFolder)
{
    return files::startBrowserProgram(launch, workingFolder);
}
