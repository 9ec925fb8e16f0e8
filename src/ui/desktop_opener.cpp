/*
 * Hands files to other programs through one replaceable opener held for the whole process. Callers
 * reach it through current(); the system opener launches a program and reduces the outcome to the
 * bool that Done takes.
 */
#include "ui/desktop_opener.h"

#include "files/program_launch.h"

namespace {
std::unique_ptr<DesktopOpener> &slot()
{
    static std::unique_ptr<DesktopOpener> opener = std::make_unique<SystemDesktopOpener>();
    return opener;
}

// done must not be empty, as calling an empty std::function throws.
files::LaunchHandler reportingOpened(DesktopOpener::Done done)
{
    return [done = std::move(done)](const files::LaunchOutcome &outcome) { done(outcome.succeeded()); };
}
} // namespace

DesktopOpener &DesktopOpener::current()
{
    return *slot();
}

// Destroys the previous opener, so a reference kept from current() dangles after this call.
void DesktopOpener::install(std::unique_ptr<DesktopOpener> opener)
{
    slot() = opener ? std::move(opener) : std::make_unique<SystemDesktopOpener>();
}

void SystemDesktopOpener::openWithDesktop(const QString &path, QObject *context, Done done)
{
    files::launchProgram(QString::fromLatin1(files::kDesktopOpenerProgram), { files::pathForAnotherProgram(path) },
        QString(), context,
        reportingOpened(std::move(done)));
}

void SystemDesktopOpener::startBrowser(
    const files::BrowserLaunch &launch, const QString &workingFolder, QObject *context, Done done)
{
    files::launchProgram(launch.program, launch.arguments, workingFolder, context,
        reportingOpened(std::move(done)));
}
