#include "capture/helper_process.h"
#include "capture/spawn_argv.h"

#include "capture/capture_messages.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

namespace capture {

namespace {
std::mutex g_pathMutex;
std::string g_pathOverride;

// The descriptor numbers the helper gets.
constexpr int kChildOutput = 3;
constexpr int kChildReport = 4;
constexpr int kChildRingFolder = 5;
// Copies are made above these first, so that placing them cannot overwrite
// one with the other.
constexpr int kAboveChildDescriptors = 10;

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

std::string statusText(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? std::string()
                                        : "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "ended with status " + std::to_string(status);
}
} // namespace

std::string captureHelperPath()
{
    {
        std::lock_guard lock(g_pathMutex);
        if (!g_pathOverride.empty())
            return g_pathOverride;
    }
    std::error_code error;
    // The link names the running binary, so the result does not depend on the working directory.
    // If it cannot be read, the bare name is returned, which posix_spawn() takes as relative to
    // the working directory.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return helper::kHelperProgramName;
    return (self.parent_path() / helper::kHelperProgramName).string();
}

void setCaptureHelperPath(const std::string &path)
{
    std::lock_guard lock(g_pathMutex);
    g_pathOverride = path;
}

HelperProcess::HelperProcess(
    const std::string &program, helper::HelperArguments arguments, int outputDescriptor)
{
    int report[2] = { -1, -1 };
    if (pipe2(report, O_CLOEXEC) != 0) {
        m_startError = errno;
        return;
    }
    int output = fcntl(outputDescriptor, F_DUPFD_CLOEXEC, kAboveChildDescriptors);
    int reportWrite = fcntl(report[1], F_DUPFD_CLOEXEC, kAboveChildDescriptors);
    const bool ring = arguments.ringFolderDescriptor >= 0;
    int ringFolder = ring ? fcntl(arguments.ringFolderDescriptor, F_DUPFD_CLOEXEC, kAboveChildDescriptors) : -1;
    closeIfOpen(report[1]);
    m_reportRead = report[0];
    if (output < 0 || reportWrite < 0 || (ring && ringFolder < 0)) {
        m_startError = errno;
        closeIfOpen(output);
        closeIfOpen(reportWrite);
        closeIfOpen(ringFolder);
        return;
    }

    arguments.outputDescriptor = kChildOutput;
    arguments.reportDescriptor = kChildReport;
    if (ring)
        arguments.ringFolderDescriptor = kChildRingFolder;
    std::vector<std::string> words = helper::helperArgumentList(arguments);
    words.insert(words.begin(), program);
    std::vector<char *> argv = spawnArgv(words);
    char *environment[] = { nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on the copy, and only on it.
    posix_spawn_file_actions_adddup2(&actions, output, kChildOutput);
    posix_spawn_file_actions_adddup2(&actions, reportWrite, kChildReport);
    if (ring)
        posix_spawn_file_actions_adddup2(&actions, ringFolder, kChildRingFolder);
    posix_spawn_file_actions_addclosefrom_np(&actions, (ring ? kChildRingFolder : kChildReport) + 1);
    // The helper's own signal handling starts from a clean slate, whatever
    // this process blocks or ignores.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : { SIGTERM, SIGINT, SIGPIPE, SIGHUP })
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int result
        = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeIfOpen(output);
    closeIfOpen(reportWrite);
    closeIfOpen(ringFolder);
    if (result != 0) {
        m_startError = result;
        closeIfOpen(m_reportRead);
        return;
    }
    m_pid = pid;
    // The pid is ours until reaped, so the descriptor is the helper's.
    m_exitWatch = int(syscall(SYS_pidfd_open, pid, 0));
    if (m_exitWatch >= 0)
        (void)fcntl(m_exitWatch, F_SETFD, FD_CLOEXEC);
    const int flags = fcntl(m_reportRead, F_GETFL);
    if (flags >= 0)
        (void)fcntl(m_reportRead, F_SETFL, flags | O_NONBLOCK);
}

HelperProcess::~HelperProcess()
{
    if (started() && !m_reaped) {
        forceEnd();
        int status = 0;
        std::string problem;
        if (endsWithin(kEndGraceMs))
            reap(&status, &problem);
    }
    closeIfOpen(m_reportRead);
    closeIfOpen(m_exitWatch);
}

void HelperProcess::askToEnd()
{
    if (started() && !m_reaped)
        ::kill(m_pid, SIGTERM);
}

void HelperProcess::forceEnd()
{
    if (started() && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        m_killed = true;
    }
}

bool HelperProcess::endsWithin(int milliseconds) const
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        siginfo_t info {};
        const int result = waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0 && info.si_pid == m_pid)
            return true;
        if (result != 0 && errno != EINTR)
            return true; // nothing to wait for; reap() says why
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        if (m_exitWatch >= 0) {
            pollfd ended { m_exitWatch, POLLIN, 0 };
            (void)poll(&ended, 1, int(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
}

bool HelperProcess::reap(int *status, std::string *problem)
{
    pid_t done;
    do
        done = waitpid(m_pid, status, WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == 0)
        return false;
    m_reaped = true;
    if (done < 0) {
        *problem = std::string("not waited for: ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::string HelperProcess::waitForEnd()
{
    if (!started() || m_reaped)
        return {};
    // The signals sent here: a death by one of them was this wait's doing.
    // (Its stream may end a moment before it has exited, and a signal then
    // changes nothing.)
    bool terminated = false;
    bool killed = false;
    if (!m_killed && !endsWithin(0)) {
        askToEnd();
        terminated = true;
        if (!endsWithin(kEndGraceMs)) {
            forceEnd();
            killed = true;
        }
    }
    // Past SIGKILL only a process stuck in the kernel lingers; it is left.
    if (!endsWithin(kEndGraceMs))
        return std::string(messages::kHelperKeptRunning) + ", and could not be ended";
    int status = 0;
    std::string problem;
    if (!reap(&status, &problem))
        return problem.empty() ? std::string(messages::kHelperKeptRunning) : problem;
    if (WIFSIGNALED(status)
        && ((terminated && WTERMSIG(status) == SIGTERM) || (killed && WTERMSIG(status) == SIGKILL)))
        return std::string(messages::kHelperKeptRunning);
    return statusText(status);
}

std::string HelperProcess::unexpectedEndMessage(const std::string &reason, bool unreadable) const
{
    // An empty reason means a normal exit nobody asked for, so it is spelled out here; unreadable
    // takes precedence over any reason.
    return messages::formatMessage(messages::kHelperEndedUnexpectedly,
        { unreadable ? std::string(messages::kHelperUnreadableReport)
                     : reason.empty() ? std::string("exit status 0") : reason });
}

} // namespace capture
