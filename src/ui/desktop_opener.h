// The seam through which the main dialog hands a file to another program: the
// desktop's handler for the file's type, or a program started with
// arguments. Both report later, on the event loop, whether the program did
// its work; tests install a recording opener instead of starting anything.
#pragma once

#include "files/desktop_launch.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;

class DesktopOpener
{
public:
    // true when the program took the file; not called once context is gone.
    using Done = std::function<void(bool opened)>;

    virtual ~DesktopOpener() = default;

    // Opens the local file with the desktop's handler for its type.
    virtual void openWithDesktop(const QString &path, QObject *context, Done done) = 0;
    // Starts the browser program of launch, without a shell, in workingFolder.
    virtual void startBrowser(
        const files::BrowserLaunch &launch, const QString &workingFolder, QObject *context, Done done)
        = 0;

    // The opener in use: the real desktop unless a test installed another.
    static DesktopOpener &current();
    // Null goes back to the real desktop.
    static void install(std::unique_ptr<DesktopOpener> opener);
};

class SystemDesktopOpener : public DesktopOpener
{
public:
    void openWithDesktop(const QString &path, QObject *context, Done done) override;
    void startBrowser(const files::BrowserLaunch &launch, const QString &workingFolder, QObject *context,
        Done done) override;
};
