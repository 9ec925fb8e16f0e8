#include "files/program_launch.h"
#include "capture/spawn_argv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace files {

namespace {

constexpr int kPollMs = 50;
constexpr int kSlowPollMs = 1000; // after the hand-over, only to reap it

// Watches one started child: reports its outcome once, and reaps it whenever it ends.
class ChildWatch : public QObject
{
public:
    ChildWatch(pid_t pid, QObject *context, LaunchHandler done)
        : m_pid(pid), m_context(context), m_done(std::move(done))
    {
        m_age.start();
        m_poll.setInterval(kPollMs);
        connect(&m_poll, &QTimer::timeout, this, &ChildWatch::check);
        m_poll.start();
    }

private:
    void check()
    {
        int status = 0;
        // WNOHANG gives 0 while the child runs, so a tick never holds up the event loop.
        const pid_t ended = waitpid(m_pid, &status, WNOHANG);
        if (ended == m_pid) {
            // An exit passes its own status on; a child ended by signal 9 gives 137.
            if (WIFEXITED(status))
                report({ WEXITSTATUS(status) == 0 ? LaunchStatus::Succeeded : LaunchStatus::Failed,
                    WEXITSTATUS(status) });
            else
                report({ LaunchStatus::Failed, 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0) });
            finish();
            return;
        }
        if (ended < 0 && errno != EINTR) {
            // Reaped elsewhere (SIGCHLD ignored): it started, its end is unknown.
            report({ LaunchStatus::Succeeded, 0 });
            finish();
            return;
        }
        // The first tick at 5000 ms or later reports success. An exit after that is only reaped:
        // even a non-zero status no longer reaches done.
        if (!m_reported && m_age.elapsed() >= kLaunchHandOverMs) {
            report({ LaunchStatus::Succeeded, 0 });
            m_poll.setInterval(kSlowPollMs);
        }
    }

    void report(const LaunchOutcome &outcome)
    {
        if (m_reported)
            return;
        // Set even when context is gone, so the outcome counts as delivered and later ticks don't
        // try again.
        m_reported = true;
        if (m_context && m_done)
            m_done(outcome);
    }

    void finish()
    {
        m_poll.stop();
        // This runs inside m_poll's own timeout signal, so the timer must outlive the call.
        deleteLater();
    }

    pid_t m_pid;
    // Turns null when the context is destroyed; the watch itself goes on, as the child still has
    // to be reaped.
    QPointer<QObject> m_context;
    LaunchHandler m_done;
    QTimer m_poll;
    QElapsedTimer m_age;
    bool m_reported = false;
};

// The program's path: as given when it names a folder, else found in PATH.
QString resolveProgram(const QString &program)
{
    if (program.contains(QLatin1Char('/')))
        return program;
    return QStandardPaths::findExecutable(program);
}

void reportLater(QObject *context, LaunchHandler done, LaunchOutcome outcome)
{
    // Without a context nothing is reported, the same as in ChildWatch::report.
    if (!context)
        return;
    // Always asynchronous, so callers see one order of events.
    QTimer::singleShot(0, context, [done = std::move(done), outcome] {
        if (done)
            done(outcome);
    });
}

} // namespace

void launchProgram(const QString &program, const QStringList &arguments, const QString &workingFolder,
    QObject *context, LaunchHandler done)
{
    const QString path = resolveProgram(program);
    if (path.isEmpty()) {
        reportLater(context, std::move(done), { LaunchStatus::NotStarted, ENOENT });
        return;
    }
    std::vector<QByteArray> words;
    words.push_back(QFile::encodeName(path));
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv = capture::spawnArgv(words);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray folder = QFile::encodeName(workingFolder);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    // A live capture's packet socket and the working files stay here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        reportLater(context, std::move(done), { LaunchStatus::NotStarted, error });
        return;
    }
    new ChildWatch(pid, context, std::move(done));
}

} // namespace files
