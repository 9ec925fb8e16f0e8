#include "capture/helper/capture_helper.h"

#include "capture/helper/capability_drop.h"
#include "capture/helper/device_policy.h"
#include "capture/helper_protocol.h"
#include "capture/live_device.h"
#include "capture/ring_files.h"
#include "capture/savefile_format.h"
#include "capture/savefile_writer.h"

#include <pcap/pcap.h>

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace capture::helper {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kCountsInterval = std::chrono::milliseconds(50);
// The live rows read the file up to what was last flushed.
constexpr auto kFlushInterval = std::chrono::milliseconds(100);
// How long a failing read waits before trying again, so that a device that
// went away does not spin.
constexpr auto kReadErrorPause = std::chrono::milliseconds(100);
// After a stop, how long to wait beyond the read timeout for the kernel to
// hand over the frames it had already received.
constexpr auto kDrainMargin = std::chrono::milliseconds(100);
// A report pipe that stays full this long means the window stopped reading.
constexpr auto kReportStallLimit = std::chrono::seconds(5);

volatile sig_atomic_t g_stopRequested = 0;

void onStopSignal(int)
{
    g_stopRequested = 1;
}

// Reports go to the window; when it is gone, or has stopped reading, there
// is no one to capture for. The pipe never blocks: while the capabilities
// are held nothing waits on the window at all, and afterwards a full pipe is
// waited on for a while only.
class Reporter
{
public:
    explicit Reporter(int descriptor)
        : m_descriptor(descriptor)
    { }
    void rightsDropped() { m_mayWait = true; }
    void send(const Report &report)
    {
        const std::string line = formatReport(report);
        const auto giveUpAt = Clock::now() + kReportStallLimit;
        std::size_t done = 0;
        while (done < line.size() && !m_lost) {
            const ssize_t n = ::write(m_descriptor, line.data() + done, line.size() - done);
            if (n > 0)
                done += std::size_t(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else if (n < 0 && errno == EAGAIN && m_mayWait && waitForRoom(giveUpAt))
                continue;
            else
                m_lost = true;
        }
    }
    void fail(FailureKind kind, std::string text = {}, int error = 0)
    {
        Report report;
        report.kind = ReportKind::Failed;
        report.failure = kind;
        report.text = std::move(text);
        report.error = error;
        send(report);
    }
    bool lost() const { return m_lost; }
    int descriptor() const { return m_descriptor; }
    // The window closed its end of the pipe (poll said so).
    void readerGone() { m_lost = true; }

private:
    bool waitForRoom(Clock::time_point giveUpAt) const
    {
        for (;;) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd room { m_descriptor, POLLOUT, 0 };
            const int ready = poll(&room, 1, int(left.count()));
            if (ready > 0)
                return (room.revents & POLLOUT) && !(room.revents & (POLLERR | POLLHUP | POLLNVAL));
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    int m_descriptor;
    bool m_mayWait = false;
    bool m_lost = false;
};

bool isPipeForWriting(int descriptor)
{
    struct stat st
    {
    };
    const int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(descriptor, &st) == 0
        && S_ISFIFO(st.st_mode);
}

// Only a device libpcap lists is opened. False with *listFailed set when the
// list itself failed or was empty (libpcap's text in *error); *flags are
// libpcap's PCAP_IF_* bits for the device.
bool deviceIsListed(
    const std::string &device, bool *listFailed, std::string *error, std::uint32_t *flags)
{
    pcap_if_t *devices = nullptr;
    char errorBuffer[PCAP_ERRBUF_SIZE] = {};
    *listFailed = pcap_findalldevs(&devices, errorBuffer) != 0 || !devices;
    if (*listFailed) {
        *error = errorBuffer;
        return false;
    }
    bool listed = false;
    for (const pcap_if_t *d = devices; d && !listed; d = d->next) {
        listed = device == d->name;
        if (listed)
            *flags = d->flags;
    }
    pcap_freealldevs(devices);
    return listed;
}

class CaptureLoop
{
public:
    // ring: set when the records go to a ring of files instead of writer's file.
    CaptureLoop(pcap_t *handle, SavefileWriter &writer, RingFiles *ring, Reporter &reporter,
                const CaptureLimits &limits)
        : m_handle(handle)
        , m_writer(writer)
        , m_ring(ring)
        , m_reporter(reporter)
        , m_limits(limits, Clock::now())
    { }

    void run()
    {
        readUntilStopped();
        // Also when the window is gone: what the kernel took belongs in the
        // file, which the next start offers to keep. A limit ends the file
        // where it is.
        if (!failed() && !m_limits.reached())
            drainReceived();
        if (m_ring)
            m_ring->close();
        m_writer.close();
        // The failure first: the counts after it may take back records it cut off.
        if (failed()) {
            Report report;
            report.kind = ReportKind::WriteError;
            report.error = m_ring && m_ring->failed() ? m_ring->error() : m_writer.error();
            m_reporter.send(report);
        }
        readKernelFigures();
        sendCounts();
    }

private:
    bool stopping() const { return g_stopRequested != 0 || m_reporter.lost() || m_limits.reached(); }

    void write(const pcap_pkthdr *header, const u_char *data)
    {
        if (!m_limits.admits(records(), m_capturedBytes, header->caplen))
            return;
        if (m_ring ? m_ring->write(header, data) : m_writer.write(header, data))
            m_capturedBytes += savefile::kRecordHeaderSize + header->caplen;
    }
    std::uint64_t records() const { return m_ring ? m_ring->captured() : m_writer.records(); }
    bool failed() const { return m_writer.failed() || (m_ring && m_ring->failed()); }

    void readKernelFigures()
    {
        pcap_stat kernel {};
        if (pcap_stats(m_handle, &kernel) != 0)
            return;
        m_counts.kernelKnown = true;
        m_counts.received = kernel.ps_recv;
        m_counts.kernelDropped = kernel.ps_drop;
        m_counts.interfaceDropped = kernel.ps_ifdrop;
    }

    void flush()
    {
        if (m_ring)
            m_ring->flush();
        else if (m_writer.records() != m_writer.flushedRecords())
            m_writer.flush();
    }

    void sendCounts()
    {
        m_counts.written = records();
        m_counts.flushedRecords = std::min(m_writer.flushedRecords(), m_counts.written);
        m_counts.flushedBytes = m_writer.flushedBytes();
        if (m_ring) {
            // The working file takes the ring's files only at the end.
            m_counts.ring = true;
            m_counts.kept = m_ring->kept();
            m_counts.ringFile = m_ring->newestFile();
            m_counts.ringFileBytes = m_ring->newestFlushedBytes();
            m_counts.flushedRecords = 0;
            m_counts.flushedBytes = 0;
        }
        if (m_counts == m_sent)
            return;
        Report report;
        report.kind = ReportKind::Counts;
        report.counts = m_counts;
        m_reporter.send(report);
        m_sent = m_counts;
    }

    // A write failure ends the capture as a stop does, minus the drain: the
    // file can take no more.
    //
    // The reads do not block: libpcap's blocking read waits for the next
    // block of frames without limit, and the loop must also wake to flush for
    // the live rows, to report and to see a stop. Both timed steps are per
    // time, not per packet, so a flood costs one clock read per packet.
    void readUntilStopped()
    {
        auto nextCounts = Clock::now() + kCountsInterval;
        auto nextFlush = Clock::now() + kFlushInterval;
        char error[PCAP_ERRBUF_SIZE];
        const bool nonblocking = pcap_setnonblock(m_handle, 1, error) == 0;
        const int descriptor = pcap_get_selectable_fd(m_handle);
        while (!stopping() && !failed()) {
            pcap_pkthdr *header = nullptr;
            const u_char *data = nullptr;
            const int result = pcap_next_ex(m_handle, &header, &data);
            if (result == 1)
                write(header, data);
            else if (result == PCAP_ERROR)
                std::this_thread::sleep_for(kReadErrorPause);
            const bool idle = result != 1;
            if (idle) {
                flush();
                nextFlush = Clock::now() + kFlushInterval;
            }
            if (idle && nonblocking && descriptor >= 0) {
                // The report pipe is watched too: a window that died while
                // nothing was to be reported ends the capture as well.
                pollfd ready[2] = { { descriptor, POLLIN, 0 }, { m_reporter.descriptor(), 0, 0 } };
                if (poll(ready, 2, int(kCountsInterval.count())) > 0
                    && (ready[1].revents & (POLLERR | POLLHUP | POLLNVAL)))
                    m_reporter.readerGone();
            }
            const auto now = Clock::now();
            m_limits.timeIsUp(now);
            if (now >= nextFlush) {
                flush();
                nextFlush = now + kFlushInterval;
            }
            if (now >= nextCounts) {
                readKernelFigures();
                sendCounts();
                nextCounts = now + kCountsInterval;
            }
        }
    }

    // The kernel hands frames over in blocks that it releases when full or
    // when the read timeout expires, so at a stop the frames of the last
    // second may still sit in a block of its own. They were received before
    // the stop, so they belong in the file: read on until every frame the
    // kernel took for us has been written, for at most one read timeout.
    void drainReceived()
    {
        pcap_stat kernel {};
        if (pcap_stats(m_handle, &kernel) != 0)
            return;
        // ps_recv counts every frame that passed the filter, the dropped ones too.
        const std::uint32_t kept = kernel.ps_recv - kernel.ps_drop;
        char error[PCAP_ERRBUF_SIZE];
        if (pcap_setnonblock(m_handle, 1, error) != 0)
            return;
        const int descriptor = pcap_get_selectable_fd(m_handle);
        const auto deadline
            = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs) + kDrainMargin;
        while (std::uint32_t(records()) != kept && !failed() && !m_limits.reached()) {
            pcap_pkthdr *header = nullptr;
            const u_char *data = nullptr;
            if (pcap_next_ex(m_handle, &header, &data) == 1) {
                write(header, data);
                continue;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            if (descriptor < 0) {
                std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
                continue;
            }
            pollfd ready { descriptor, POLLIN, 0 };
            poll(&ready, 1, int(left.count()));
        }
    }

    pcap_t *m_handle;
    SavefileWriter &m_writer;
    RingFiles *m_ring;
    std::uint64_t m_capturedBytes = savefile::kFileHeaderSize;
    Reporter &m_reporter;
    LimitKeeper m_limits;
    CaptureCounts m_counts;
    CaptureCounts m_sent;
};

void installSignals()
{
    struct sigaction stop
    {
    };
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    // No SA_RESTART: a stop must wake the poll at once.
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Everything up to the read loop; the handle is open, filtered and the
// capabilities are gone when it returns one.
pcap_t *openFilteredDevice(const HelperArguments &arguments, Reporter &reporter)
{
    std::string error;
    // Opening some of what libpcap offers takes it from its owner: those
    // are refused before anything is opened.
    std::string refusal = refusalByName(arguments.device);
    if (!refusal.empty()) {
        reporter.fail(FailureKind::Refused, refusal);
        return nullptr;
    }
    bool listFailed = false;
    std::uint32_t flags = 0;
    if (!deviceIsListed(arguments.device, &listFailed, &error, &flags)) {
        if (listFailed)
            reporter.fail(FailureKind::Devices, error);
        else
            reporter.fail(FailureKind::Device);
        return nullptr;
    }
    refusal = refusalByKind(arguments.device, flags, if_nametoindex(arguments.device.c_str()) != 0);
    if (!refusal.empty()) {
        reporter.fail(FailureKind::Refused, refusal);
        return nullptr;
    }
    LiveOpenError promiscuousError;
    LiveOpenError plainError;
    pcap_t *handle = openLiveDevice(arguments.device, true, &promiscuousError,
        arguments.snapshotLength, arguments.bufferBytes);
    if (!handle)
        handle = openLiveDevice(arguments.device, false, &plainError, arguments.snapshotLength,
            arguments.bufferBytes);
    if (!handle) {
        Report report;
        report.kind = ReportKind::Failed;
        report.failure = FailureKind::Open;
        report.permissionDenied = promiscuousError.permissionDenied || plainError.permissionDenied;
        report.text = promiscuousError.text;
        report.secondText = plainError.text;
        reporter.send(report);
        return nullptr;
    }
    // Before any packet is read: Ethernet frames only, as the window lists.
    refusal = refusalByLinkType(arguments.device, pcap_datalink(handle));
    if (!refusal.empty()) {
        reporter.fail(FailureKind::Refused, refusal);
        pcap_close(handle);
        return nullptr;
    }
    if (!arguments.filter.empty()) {
        bpf_program program {};
        if (pcap_compile(handle, &program, arguments.filter.c_str(), 1, 0) < 0) {
            reporter.fail(FailureKind::FilterCompile, pcap_geterr(handle));
            pcap_close(handle);
            return nullptr;
        }
        // pcap_setfilter keeps its own copy of the program.
        const bool set = pcap_setfilter(handle, &program) >= 0;
        pcap_freecode(&program);
        if (!set) {
            reporter.fail(FailureKind::FilterSet, pcap_geterr(handle));
            pcap_close(handle);
            return nullptr;
        }
    }
    if (!dropAllCapabilities(&error)) {
        reporter.fail(FailureKind::Rights, error);
        pcap_close(handle);
        return nullptr;
    }
    const std::optional<std::uint64_t> effective = effectiveCapabilitiesOf(0);
    if (!effective || *effective != 0) {
        reporter.fail(FailureKind::Rights, "capabilities still effective after the drop");
        pcap_close(handle);
        return nullptr;
    }
    reporter.rightsDropped();
    return handle;
}
} // namespace

int runCaptureHelper(int argc, char **argv)
{
    // Nothing from the caller's environment steers this program.
    clearenv();
    installSignals();
    // Ends with the window's capture thread; a window gone before this line
    // leaves the helper a child of another process.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
    if (getppid() != parent)
        return 1;

    std::string error;
    const std::optional<HelperArguments> arguments = parseHelperArguments(argc, argv, &error);
    if (!arguments) {
        std::fprintf(stderr, "%s: %s\n", kHelperProgramName, error.c_str());
        return 2;
    }
    if (!isPipeForWriting(arguments->reportDescriptor)) {
        std::fprintf(stderr, "%s: --report-fd is not a pipe open for writing\n", kHelperProgramName);
        return 2;
    }
    // A window that stops reading must never hold this process in a write.
    const int reportFlags = fcntl(arguments->reportDescriptor, F_GETFL);
    if (reportFlags < 0
        || fcntl(arguments->reportDescriptor, F_SETFL, reportFlags | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "%s: --report-fd: %s\n", kHelperProgramName, std::strerror(errno));
        return 2;
    }
    Reporter reporter(arguments->reportDescriptor);
    if (!isWritableRegularFile(arguments->outputDescriptor)) {
        reporter.fail(FailureKind::Output, {}, EINVAL);
        return 1;
    }

    pcap_t *handle = openFilteredDevice(*arguments, reporter);
    if (!handle)
        return 1;
    reporter.send(reportOf(ReportKind::Opened));

    int openError = 0;
    const std::unique_ptr<SavefileWriter> writer
        = SavefileWriter::adopt(handle, arguments->outputDescriptor, &openError);
    if (!writer) {
        reporter.fail(FailureKind::Output, {}, openError);
        pcap_close(handle);
        return 1;
    }
    std::unique_ptr<RingFiles> ring;
    if (arguments->ringFolderDescriptor >= 0) {
        struct stat folder {};
        int ringError = ENOTDIR;
        if (fstat(arguments->ringFolderDescriptor, &folder) == 0 && S_ISDIR(folder.st_mode))
            ring = RingFiles::start(handle, arguments->ringFolderDescriptor, "(the working folder)",
                                    arguments->limits, &ringError);
        if (!ring) {
            reporter.fail(FailureKind::Output, {}, ringError);
            pcap_close(handle);
            return 1;
        }
    }
    CaptureLoop(handle, *writer, ring.get(), reporter, arguments->limits).run();
    pcap_close(handle);
    reporter.send(reportOf(ReportKind::Ended));
    // Lost: the window went away or stopped reading, and the capture with it.
    return reporter.lost() ? 1 : 0;
}

} // namespace capture::helper
