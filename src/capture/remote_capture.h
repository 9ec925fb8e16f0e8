// A capture on another host: the system's ssh runs tcpdump there, and a
// thread here checks the capture stream it sends back record by record and
// writes it to the working file through the same checked writer as a local
// capture, reporting to the session as the local helper does. Nothing here
// runs a shell or holds capture rights; the remote side's own rights apply.
#pragma once

#include "capture/capture_limits.h"
#include "capture/helper_process.h"
#include "capture/remote_command.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace capture {

// The ssh that remote captures run: kSshProgram unless setSshProgramPath()
// gave another (tests stand in a program that plays the remote side).
std::string sshProgramPath();
void setSshProgramPath(const std::string &path);

// How much of ssh's standard error is kept for the message: the last bytes.
inline constexpr std::size_t kRemoteErrorTail = 4096;

// ssh's standard error as a message shows it: valid UTF-8, line ends "\r\n",
// no control characters but tabs, "..." in front when the start was cut.
std::string remoteErrorText(const std::string &bytes, bool cut);

class RemoteCapture final : public CaptureSource
{
public:
    // Starts program (sshProgramPath()) with sshArguments() and the caller's
    // environment (its agent and ~/.ssh apply), input from /dev/null, and a
    // thread that writes the stream's records to outputDescriptor (a regular
    // file open for reading and writing; it is copied, the caller keeps it).
    RemoteCapture(const RemoteTarget &target, const std::string &interface,
        const std::string &filter, int outputDescriptor, std::string program = sshProgramPath(),
        const CaptureLimits &limits = {}, int ringFolder = -1);
    // Kills ssh and waits for the thread if waitForEnd() did not.
    ~RemoteCapture() override;
    RemoteCapture(const RemoteCapture &) = delete;
    RemoteCapture &operator=(const RemoteCapture &) = delete;

    bool started() const { return m_pid > 0; }
    int startError() const { return m_startError; }
    const std::string &program() const { return m_program; }

    int reportDescriptor() const override { return m_reportRead; }
    void askToEnd() override; // SIGTERM to ssh: the stream ends after its last whole record
    void forceEnd() override; // SIGKILL to ssh, and the thread stops waiting for its output
    std::string waitForEnd() override;
    std::string unexpectedEndMessage(const std::string &reason, bool unreadable) const override;

private:
    void pump(int output, int stream, int errors, int report);
    void sendSignal(int number);

    std::string m_program;
    std::string m_hostText;
    pid_t m_pid = -1;
    int m_startError = 0;
    int m_reportRead = -1;
    int m_wake = -1;
    std::thread m_thread;
    bool m_joined = false;
    std::atomic<bool> m_asked { false };
    const CaptureLimits m_limits;
    int m_ringFolder = -1; // a ring's folder (a copy of the caller's descriptor), or -1
    std::mutex m_pidMutex; // a reaped pid is never signalled
    bool m_reaped = false;

    // Written by the thread, read after it was joined.
    int m_status = 0; // ssh's wait status
    bool m_headerSeen = false;
    bool m_endedInsideRecord = false;
    std::string m_streamError; // why the stream is not a capture
    std::string m_errorTail; // the last kRemoteErrorTail bytes of ssh's standard error
    bool m_errorCut = false;
};

} // namespace capture
