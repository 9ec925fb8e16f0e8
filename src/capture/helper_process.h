// The window's side of the capture helper: where it lives, starting it, and
// asking it to end. The session reads its reports from reportDescriptor().
#pragma once

#include "capture/helper_protocol.h"

#include <string>
#include <sys/types.h>

namespace capture {

// Something that captures for the session and tells it how it goes in
// report lines (helper_protocol.h) on a descriptor: the local helper, or a
// capture on another host over ssh (remote_capture.h).
class CaptureSource
{
public:
    virtual ~CaptureSource() = default;
    // The read end of the report stream, non-blocking; its end means the
    // source has ended, or will be ended (waitForEnd()).
    virtual int reportDescriptor() const = 0;
    // Readable once the source's own process has ended, though something it
    // left behind may still hold the report stream open; -1 when there is
    // no such process to watch.
    virtual int exitDescriptor() const { return -1; }
    // Asks for a clean end (the file ends with whole records); never waits.
    virtual void askToEnd() = 0;
    // Ends it at once, for a source that does not answer.
    virtual void forceEnd() = 0;
    // Waits, for a bounded time, for it to be gone, ending it when it is
    // still there. Empty when it ended as a capture should, else why it did
    // not ("killed by signal 9", "exit status 2").
    virtual std::string waitForEnd() = 0;
    // What to tell the user when it ended without being asked to, after
    // waitForEnd(): reason is what that returned; unreadable says it sent
    // something that is not a report in its place.
    virtual std::string unexpectedEndMessage(const std::string &reason, bool unreadable) const = 0;
};

// brindle-capture beside the running program (no PATH lookup), or the path
// that setCaptureHelperPath() gave.
std::string captureHelperPath();
// For programs that do not live beside the helper (tests, benches).
void setCaptureHelperPath(const std::string &path);

class HelperProcess final : public CaptureSource
{
public:
    // Starts program with arguments (their descriptor fields are set here)
    // and an empty environment. It gets only: /dev/null as input and output,
    // the caller's standard error, outputDescriptor as descriptor 3 and the
    // report pipe's write end as 4. started() says whether that worked;
    // startError() is the errno of the failure.
    HelperProcess(const std::string &program, helper::HelperArguments arguments, int outputDescriptor);
    // Kills and reaps a helper that waitForEnd() did not reap.
    ~HelperProcess() override;

    // How long waitForEnd() lets a helper whose report stream has ended go
    // on after SIGTERM, and after SIGKILL, before it stops waiting.
    static constexpr int kEndGraceMs = 2000;
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    bool started() const { return m_pid > 0; }
    int startError() const { return m_startError; }
    pid_t pid() const { return m_pid; }

    int reportDescriptor() const override { return m_reportRead; }
    int exitDescriptor() const override { return m_exitWatch; }
    void askToEnd() override; // SIGTERM
    void forceEnd() override; // SIGKILL
    // The helper ends with its report stream, so one still there is ended:
    // SIGTERM, SIGKILL kEndGraceMs later, and kEndGraceMs more to go.
    std::string waitForEnd() override;
    std::string unexpectedEndMessage(const std::string &reason, bool unreadable) const override;

private:
    // Waits up to milliseconds for the helper to end, without reaping it.
    bool endsWithin(int milliseconds) const;
    // Reaps an ended helper: false while it runs, or with *problem when it
    // cannot be waited for.
    bool reap(int *status, std::string *problem);

    pid_t m_pid = -1;
    bool m_reaped = false;
    bool m_killed = false; // SIGKILL sent
    int m_reportRead = -1;
    int m_exitWatch = -1; // pidfd of the helper
    int m_startError = 0;
};

} // namespace capture
