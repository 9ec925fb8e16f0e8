#include "capture/remote_capture.h"
#include "capture/spawn_argv.h"

#include "capture/capture_messages.h"
#include "capture/helper_protocol.h"
#include "capture/pcap_stream.h"
#include "capture/ring_files.h"
#include "capture/savefile_format.h"
#include "capture/savefile_writer.h"

#include <pcap/pcap.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

extern char **environ;

namespace capture {

namespace {
using Clock = std::chrono::steady_clock;
// As the local helper: counts for the counter, flushes for the live rows.
constexpr auto kCountsInterval = std::chrono::milliseconds(50);
constexpr auto kFlushInterval = std::chrono::milliseconds(100);
constexpr std::size_t kReadBytes = 256 * 1024;
constexpr int kStreamPipeBytes = 1024 * 1024; // the usual pipe-max-size

std::mutex g_programMutex;
std::string g_programOverride;

void closeIfOpen(int &fd)
{
    // Setting the descriptor to -1 makes a second call harmless, so the clean-up lists below may
    // name descriptors that were never opened or are already closed.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reports go into a pipe the session reads; it may have gone.
void sendReport(int descriptor, const helper::Report &report)
{
    const std::string line = helper::formatReport(report);
    std::size_t done = 0;
    while (done < line.size()) {
        // A write may take only part of the line, so the loop continues from where it stopped. An
        // interrupted write is tried again; any other failure drops the rest of the report.
        const ssize_t n = ::write(descriptor, line.data() + done, line.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else if (!(n < 0 && errno == EINTR))
            return;
    }
}

std::string exitText(int status)
{
    if (WIFSIGNALED(status))
        return "ssh was killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status);
}
} // namespace

std::string sshProgramPath()
{
    std::lock_guard lock(g_programMutex);
    // Returns a copy made under the lock, so a later setSshProgramPath() cannot change it in the
    // caller's hands.
    return g_programOverride.empty() ? std::string(kSshProgram) : g_programOverride;
}

void setSshProgramPath(const std::string &path)
{
    std::lock_guard lock(g_programMutex);
    g_programOverride = path;
}

std::string remoteErrorText(const std::string &bytes, bool cut)
{
    std::string text = cut ? "..." : "";
    // Complete UTF-8 sequences pass; any other byte from 0x80 up becomes '?'.
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Line ends become CR LF. A CR in the input is dropped further down, so a remote CR LF
        // does not turn into CR CR LF.
        if (c == '\n') {
            text += "\r\n";
            ++i;
        } else if (c == '\t' || (c >= 0x20 && c < 0x7f)) {
            text += char(c);
            ++i;
        } else if (c >= 0xc2 && c <= 0xf4) {
            // The lead byte gives the length: 0xC3 starts two bytes, 0xE2 three and 0xF0 four.
            // Bytes that cannot lead, such as 0x80 or 0xFF, fall to the last branch.
            const std::size_t length = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
            bool whole = i + length <= bytes.size();
            for (std::size_t k = 1; whole && k < length; ++k)
                whole = (static_cast<unsigned char>(bytes[i + k]) & 0xc0) == 0x80;
            if (whole) {
                text.append(bytes, i, length);
                i += length;
            } else {
                // Only the lead byte is replaced and the next one is judged by itself, so 0xC3
                // followed by 'A' gives "?A". This also covers a sequence cut off at the end of
                // the text.
                text += '?';
                ++i;
            }
        } else {
            if (c != '\r')
                text += '?';
            ++i;
        }
    }
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    return text;
}

RemoteCapture::RemoteCapture(const RemoteTarget &target, const std::string &interface,
    const std::string &filter, int outputDescriptor, std::string program, const CaptureLimits &limits,
    int ringFolder)
    : m_program(std::move(program))
    , m_hostText(target.host)
    , m_limits(limits)
{
    if (ringFolder >= 0 && limits.ring())
        m_ringFolder = fcntl(ringFolder, F_DUPFD_CLOEXEC, 0);
    int stream[2] = { -1, -1 };
    int errors[2] = { -1, -1 };
    int report[2] = { -1, -1 };
    int output = fcntl(outputDescriptor, F_DUPFD_CLOEXEC, 0);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (output < 0 || m_wake < 0 || pipe2(stream, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0
        || pipe2(report, O_CLOEXEC) != 0) {
        m_startError = errno;
        for (int *fd :
            { &output, &stream[0], &stream[1], &errors[0], &errors[1], &report[0], &report[1] })
            closeIfOpen(*fd);
        return;
    }
    m_reportRead = report[0];
    // ssh stops reading the network while this pipe is full, and tcpdump's
    // ring over there fills meanwhile: a larger pipe rides out the moments
    // this side is not scheduled. Best effort; the default still works.
    (void)fcntl(stream[0], F_SETPIPE_SZ, kStreamPipeBytes);

    std::vector<std::string> words = sshArguments(target, interface, filter);
    words.insert(words.begin(), "ssh");
    std::vector<char *> argv = spawnArgv(words);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, stream[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int number : { SIGTERM, SIGINT, SIGPIPE, SIGHUP })
        sigaddset(&defaults, number);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int result
        = posix_spawn(&pid, m_program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeIfOpen(stream[1]);
    closeIfOpen(errors[1]);
    if (result != 0) {
        m_startError = result;
        for (int *fd : { &output, &stream[0], &errors[0], &report[1], &m_reportRead })
            closeIfOpen(*fd);
        return;
    }
    m_pid = pid;
    m_thread = std::thread(&RemoteCapture::pump, this, output, stream[0], errors[0], report[1]);
}

RemoteCapture::~RemoteCapture()
{
    if (started() && !m_joined) {
        forceEnd();
        waitForEnd();
    }
    closeIfOpen(m_reportRead);
    closeIfOpen(m_wake);
    closeIfOpen(m_ringFolder);
}

void RemoteCapture::sendSignal(int number)
{
    // pump() reaps ssh under the same mutex, so the pid cannot pass to another process between the
    // test and the kill.
    std::lock_guard lock(m_pidMutex);
    if (started() && !m_reaped)
        ::kill(m_pid, number);
}

void RemoteCapture::askToEnd()
{
    // Stored before the signal goes out, so that pump() finds the flag set when the stream ends
    // because of it.
    m_asked.store(true, std::memory_order_release);
    sendSignal(SIGTERM);
}

void RemoteCapture::forceEnd()
{
    m_asked.store(true, std::memory_order_release);
    sendSignal(SIGKILL);
    // Killing ssh may not be enough: a process it started can still hold the pipes open. The
    // eventfd wakes poll() in pump() and ends its loop regardless.
    const std::uint64_t one = 1;
    if (m_wake >= 0)
        (void)::write(m_wake, &one, sizeof one);
}

std::string RemoteCapture::waitForEnd()
{
    if (!started() || m_joined)
        return {};
    m_thread.join();
    m_joined = true;
    // After a requested end the exit status only reflects the signal, so it is not reported. A
    // stream that was not a capture still is.
    if (m_asked.load(std::memory_order_acquire) && m_streamError.empty())
        return {};
    return exitText(m_status);
}

std::string RemoteCapture::unexpectedEndMessage(const std::string &reason, bool unreadable) const
{
    std::string cause;
    // A bad stream comes first because pump() itself then ended ssh, so the exit status would say
    // nothing about the cause.
    if (!m_streamError.empty()) {
        cause = "it sent something that is not an Ethernet capture: " + m_streamError;
    } else if (unreadable) {
        cause = std::string(messages::kHelperUnreadableReport);
    } else if (!m_headerSeen) {
        // ssh passes on the remote command's exit status and uses 255 for its own failures; 126
        // and 127 are the shell's codes. A death by signal gives -1 and reaches the last branch,
        // where the reason or exitText() names the signal.
        const int code = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
        if (code == 255)
            cause = "ssh could not connect or log in (exit status 255)";
        else if (code == 127)
            cause = "tcpdump was not found on the remote host (exit status 127)";
        else if (code == 126)
            cause = "tcpdump could not be run on the remote host (exit status 126)";
        else if (code == 0)
            cause = "the remote command ended before sending a capture (exit status 0)";
        else
            cause = "the remote command failed (" + (reason.empty() ? exitText(m_status) : reason)
                + ")";
    } else {
        cause = m_endedInsideRecord ? "the stream ended inside a record (" : "the stream ended (";
        cause += exitText(m_status) + ")";
    }
    const std::string output = remoteErrorText(m_errorTail, m_errorCut);
    const std::string errorBlock
        = output.empty() ? std::string() : std::string(messages::kRemoteErrorOutput) + output;
    return messages::formatMessage(
        m_headerSeen ? messages::kRemoteCaptureEnded : messages::kRemoteCaptureFailed,
        { m_hostText, cause, errorBlock });
}

// Reads ssh's output and its standard error until both end (or forceEnd()),
// writing each checked record; then reaps ssh and sends the last reports.
void RemoteCapture::pump(int output, int stream, int errors, int report)
{
    PcapStreamParser parser;
    pcap_t *dead = nullptr;
    std::unique_ptr<SavefileWriter> writer;
    std::unique_ptr<RingFiles> ring; // with a ring, the records go there
    bool opened = false;
    bool outputFailed = false;
    helper::CaptureCounts sent;
    std::vector<unsigned char> buffer(kReadBytes);
    // A limit reached ends the capture as a stop does, the record not written.
    LimitKeeper limits(m_limits, Clock::now());
    std::uint64_t capturedBytes = savefile::kFileHeaderSize;

    const auto open = [&] {
        opened = true;
        sendReport(report, helper::reportOf(helper::ReportKind::Opened));
        int error = 0;
        dead = pcap_open_dead(DLT_EN10MB, int(parser.snapshotLength()));
        if (dead) {
            writer = SavefileWriter::adopt(dead, output, &error);
            output = -1; // adopted, also on failure
            if (writer && m_ringFolder >= 0) {
                ring = RingFiles::start(dead, m_ringFolder, "(the working folder)", m_limits, &error);
                if (!ring)
                    writer.reset();
            }
        } else {
            error = ENOMEM;
        }
        if (!writer) {
            outputFailed = true;
            helper::Report failure;
            failure.kind = helper::ReportKind::Failed;
            failure.failure = helper::FailureKind::Output;
            failure.error = error > 0 && error < 4096 ? error : EIO;
            sendReport(report, failure);
            sendSignal(SIGTERM);
        }
    };
    const auto sendCounts = [&] {
        if (!writer)
            return;
        helper::CaptureCounts counts;
        counts.written = writer->records();
        counts.flushedRecords = std::min(writer->flushedRecords(), counts.written);
        counts.flushedBytes = writer->flushedBytes();
        if (ring) {
            // The working file takes the ring's files only at the end.
            counts = {};
            counts.written = ring->captured();
            counts.ring = true;
            counts.kept = ring->kept();
            counts.ringFile = ring->newestFile();
            counts.ringFileBytes = ring->newestFlushedBytes();
        }
        if (counts == sent)
            return;
        helper::Report line;
        line.kind = helper::ReportKind::Counts;
        line.counts = counts;
        sendReport(report, line);
        sent = counts;
    };
    const PcapStreamParser::RecordSink write = [&](const StreamRecord &record) {
        if (!opened)
            open();
        if (!writer || writer->failed())
            return false;
        if (!limits.admits(ring ? ring->captured() : writer->records(), ring ? capturedBytes : writer->bytes(),
                           record.capturedLength)) {
            sendSignal(SIGTERM);
            return false;
        }
        pcap_pkthdr header {};
        header.ts.tv_sec = record.seconds;
        header.ts.tv_usec = suseconds_t(record.microseconds);
        header.caplen = record.capturedLength;
        header.len = record.originalLength;
        if (!(ring ? ring->write(&header, record.data) : writer->write(&header, record.data))) {
            sendSignal(SIGTERM); // the file takes no more; the capture ends as a stop ends it
            return false;
        }
        capturedBytes += savefile::kRecordHeaderSize + record.capturedLength;
        return true;
    };

    auto nextCounts = Clock::now() + kCountsInterval;
    auto nextFlush = Clock::now() + kFlushInterval;
    bool forced = false;
    bool streamDone = false; // bad, or no more room: the rest is not read
    while ((stream >= 0 || errors >= 0) && !forced) {
        pollfd ready[3] = { { stream, POLLIN, 0 }, { errors, POLLIN, 0 }, { m_wake, POLLIN, 0 } };
        const auto untilTick = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min(nextCounts, nextFlush) - Clock::now());
        const int count = poll(ready, 3, int(std::max<long long>(untilTick.count(), 0)));
        if (count < 0 && errno != EINTR)
            break;
        if (count > 0 && (ready[2].revents & POLLIN)) {
            forced = true;
            break;
        }
        if (count > 0 && stream >= 0 && (ready[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::read(stream, buffer.data(), buffer.size());
            if (got > 0 && !streamDone) {
                const bool fine = parser.feed(buffer.data(), std::size_t(got), write);
                if (parser.headerSeen() && !opened)
                    open();
                if (!fine || outputFailed) {
                    streamDone = true;
                    if (!parser.error().empty()) {
                        m_streamError = parser.error();
                        sendSignal(SIGTERM);
                    }
                }
            } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                closeIfOpen(stream);
            }
        }
        if (count > 0 && errors >= 0 && (ready[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char chunk[4096];
            const ssize_t got = ::read(errors, chunk, sizeof chunk);
            if (got > 0) {
                m_errorTail.append(chunk, std::size_t(got));
                if (m_errorTail.size() > kRemoteErrorTail) {
                    m_errorTail.erase(0, m_errorTail.size() - kRemoteErrorTail);
                    m_errorCut = true;
                }
            } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                closeIfOpen(errors);
            }
        }
        const auto now = Clock::now();
        if (!limits.reached() && limits.timeIsUp(now)) {
            sendSignal(SIGTERM);
            streamDone = true;
        }
        if (now >= nextFlush) {
            if (ring ? !ring->flush()
                     : writer && writer->records() != writer->flushedRecords() && !writer->flush()) {
                // The file takes no more; the capture ends as a stop ends it.
                sendSignal(SIGTERM);
                streamDone = true;
            }
            nextFlush = now + kFlushInterval;
        }
        if (now >= nextCounts) {
            sendCounts();
            nextCounts = now + kCountsInterval;
        }
    }
    closeIfOpen(stream);
    closeIfOpen(errors);
    m_headerSeen = parser.headerSeen();
    m_endedInsideRecord = parser.error().empty() && parser.pendingBytes() > 0;

    // Waited for without reaping first, so that a signal sent meanwhile can
    // never reach another process that got the pid.
    siginfo_t info {};
    while (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) { }
    {
        std::lock_guard lock(m_pidMutex);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_status = status;
        m_reaped = true;
    }

    if (!opened && parser.headerSeen() && m_streamError.empty())
        open();
    if (ring)
        ring->close();
    if (writer)
        writer->close();
    // The failure first: the counts after it may take back records it cut off.
    const bool writeFailed = (writer && writer->failed()) || (ring && ring->failed());
    if (writeFailed) {
        const int cause = ring && ring->failed() ? ring->error() : writer->error();
        helper::Report failure;
        failure.kind = helper::ReportKind::WriteError;
        failure.error = cause > 0 && cause < 4096 ? cause : EIO;
        sendReport(report, failure);
    }
    if (writer)
        sendCounts();
    if (dead)
        pcap_close(dead);
    closeIfOpen(output);
    // Ended as a capture should: asked to, or because the file took no more.
    const bool asked = m_asked.load(std::memory_order_acquire);
    if (opened && !outputFailed && m_streamError.empty() && (asked || writeFailed || limits.reached()))
        sendReport(report, helper::reportOf(helper::ReportKind::Ended));
    ::close(report);
}

} // namespace capture
