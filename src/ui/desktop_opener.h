// The seam through which the main dialog hands a file to another program: the
// desktop's handler for the file's type, or a program started with
// arguments. Tests install a recording opener instead of starting anything.
#pragma once

#include "files/desktop_launch.h"

#include <QString>

#include <memory>

class DesktopOpener
{
public:
    virtual ~DesktopOpener() = default;

    // Opens the local file with the desktop's handler for its type; false
    // when the desktop reports that nothing could be started.
    virtual bool openWithDesktop(const QString &path) = 0;
    // Starts the browser program of launch as a detached process, without a
    // shell; false when it could not start.
    virtual bool startBrowser(const files::BrowserLaunch &launch, const QString &workingFolder) = 0;

    // The opener in use: the real desktop unless a test installed another.
    static DesktopOpener &current();
    // Null goes back to the real desktop.
    static void install(std::unique_ptr<DesktopOpener> opener);
};

class SystemDesktopOpener : public DesktopOpener
{
public:
    bool openWithDesktop(const QString &path) override;
    bool startBrowser(const files::BrowserLaunch &launch, const QString &workingFolder) override;
};
