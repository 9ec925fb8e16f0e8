// Starting another program (a browser, the desktop's opener) and learning
// whether it did its work, without a shell and without blocking the caller.
//
// The desktop's opener ("xdg-open") and the browser wrappers return as soon as
// they have handed the file or address over, with a non-zero status when
// nothing could take it. A program that is still running after a few seconds
// is a program that took over (a browser in the foreground): it counts as
// started, and is still reaped when it ends.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace files {

enum class LaunchStatus {
    Succeeded, // exited with status 0, or still running after the hand-over time
    NotStarted, // could not be started; code is the errno
    Failed, // exited with a non-zero status (code) or by a signal (code 128 + signal)
};

struct LaunchOutcome
{
    LaunchStatus status = LaunchStatus::NotStarted;
    int code = 0;
    bool succeeded() const { return status == LaunchStatus::Succeeded; }
};

using LaunchHandler = std::function<void(const LaunchOutcome &outcome)>;

// How long a started program may run before it counts as started.
inline constexpr int kLaunchHandOverMs = 5000;

// The desktop's opener for files and addresses.
inline constexpr char kDesktopOpenerProgram[] = "xdg-open";

// Starts program (a path, or a name looked up in PATH) with arguments, in
// workingFolder (empty: the current folder), with no descriptor of this
// process but the three standard ones. done runs once, later, on the calling
// thread's event loop, with the outcome; not at all when context is gone by then.
void launchProgram(const QString &program, const QStringList &arguments, const QString &workingFolder,
    QObject *context, LaunchHandler done);

} // namespace files
