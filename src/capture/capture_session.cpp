#include "capture/capture_session.h"

#include "capture/capture_file.h"
#include "capture/capture_messages.h"
#include "capture/filter_expression.h"
#include "capture/helper_process.h"
#include "capture/helper_protocol.h"
#include "capture/interface_discovery.h"
#include "capture/ipv4_address.h"
#include "capture/live_device.h"
#include "capture/remote_capture.h"
#include "capture/ring_files.h"
#include "capture/savefile_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace capture {

namespace {
using Clock = std::chrono::steady_clock;
// A helper asked to stop writes what the kernel still holds for it (at most
// a read timeout's worth) and closes the file; one that takes much longer
// than that is not going to.
constexpr auto kStopGrace = std::chrono::seconds(5);
// After SIGKILL, how long the report stream is read on for what was in it.
constexpr auto kKillGrace = std::chrono::seconds(2);
// Reads of what an ended source left in its stream: a pipe's worth, many
// times over; anything still writing to it then is not the source.
constexpr std::size_t kReadsAfterExit = 256;

// The working file this session created, when a capture that never started
// left it empty: as before the helper, a failed start leaves no file.
void removeIfLeftEmpty(int descriptor, const FilePlace &place)
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    if (fstat(descriptor, &held) == 0
        && fstatat(place.folder, place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_size == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        unlinkat(place.folder, place.name.c_str(), 0);
}

// The records the event list will find in the working file, counted as it
// counts them. The list opens the file by name; this is the same file, the
// one the session holds open.
std::uint64_t recordsAsListed(int descriptor)
{
    const std::shared_ptr<const CaptureFile> file
        = CaptureFile::open("/proc/self/fd/" + std::to_string(descriptor), nullptr);
    return file ? file->countRecords() : 0;
}
} // namespace

// The eventfd is non-blocking so that start() can drain it even when its count is zero. If it
// cannot be created, m_wake is -1, and the code that reads, writes, polls or closes it tests for
// that.
CaptureSession::CaptureSession(QObject *parent)
    : QObject(parent)
    , m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_counterTimer.setInterval(kCounterIntervalMs);
    connect(&m_counterTimer, &QTimer::timeout, this, &CaptureSession::showCount);
}

CaptureSession::~CaptureSession()
{
    // The worker polls m_wake and uses this object's members, so it must be joined before the
    // descriptor is closed and the members go away. No finished() is emitted on this path; Qt
    // discards queued calls to a destroyed object.
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_wake >= 0)
        ::close(m_wake);
}

CaptureSession::RingPosition CaptureSession::ringPosition() const
{
    std::lock_guard<std::mutex> lock(m_ringPositionMutex);
    return m_ringPosition;
}

QString CaptureSession::packetCountText(std::uint64_t count, std::uint64_t dropped,
                                       std::optional<std::uint64_t> kept)
{
    if (kept) {
        QString text = QStringLiteral("%1 packets (kept %2").arg(qulonglong(count)).arg(qulonglong(*kept));
        if (dropped != 0)
            text += QStringLiteral(", %1 dropped").arg(qulonglong(dropped));
        return text + QLatin1Char(')');
    }
    if (dropped == 0)
        return QStringLiteral("%1 packets").arg(qulonglong(count));
    return QStringLiteral("%1 packets (%2 dropped)")
        .arg(qulonglong(count))
        .arg(qulonglong(dropped));
}

QString CaptureSession::statisticsToolTip(
    std::uint64_t received, std::uint64_t kernelDropped, std::uint64_t interfaceDropped)
{
    return QStringLiteral("Received: %1, dropped by the kernel: %2, dropped by the interface: %3")
        .arg(qulonglong(received))
        .arg(qulonglong(kernelDropped))
        .arg(qulonglong(interfaceDropped));
}

CapturePhase CaptureSession::phase() const
{
    if (!m_active)
        return CapturePhase::Idle;
    // Tested before isCapturing() because the capturing marker stays set while a stopped capture
    // is still closing its file; the other order would show Capturing during that time.
    if (m_stopRequested.load(std::memory_order_acquire))
        return CapturePhase::Stopping;
    return isCapturing() ? CapturePhase::Capturing : CapturePhase::Starting;
}

bool CaptureSession::start(const CaptureRequest &request)
{
    if (m_active)
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_active = true;
    ++m_generation;
    m_stopRequested.store(false, std::memory_order_release);
    m_packets.store(0, std::memory_order_relaxed);
    m_kernelFiguresKnown.store(false, std::memory_order_relaxed);
    m_received.store(0, std::memory_order_relaxed);
    m_kernelDropped.store(0, std::memory_order_relaxed);
    m_interfaceDropped.store(0, std::memory_order_relaxed);
    m_flushedRecords.store(0, std::memory_order_relaxed);
    m_flushedBytes.store(0, std::memory_order_relaxed);
    m_ring.store(request.limits.ring(), std::memory_order_relaxed);
    m_kept.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(m_ringPositionMutex);
        m_ringPosition = {};
    }
    m_shownText.clear();
    m_shownToolTip.clear();
    m_statistics = {};
    m_lostMessage.clear();
    std::uint64_t stale = 0;
    if (m_wake >= 0)
        (void)::read(m_wake, &stale, sizeof stale);
    m_diskGuard = DiskGuard(request.workingCapture.shown);
    m_diskGuardTripped = false;
    m_thread = std::thread(&CaptureSession::run, this, request, m_generation);
    return true;
}

void CaptureSession::requestStop()
{
    // The flag is set before the wake-up is written, so that a follow() woken by the descriptor
    // finds the flag at the top of its next pass.
    m_stopRequested.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    if (m_wake >= 0)
        (void)::write(m_wake, &one, sizeof one);
}

void CaptureSession::stopAndWait()
{
    if (!m_active)
        return;
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
    // The thread's own end notice is still queued; finish here instead.
    onThreadEnded(m_generation, m_statistics.valid);
}

void CaptureSession::postFailure(const std::string &text)
{
    const QString message = QString::fromStdString(text);
    // Called from the worker, so the signal has to be queued to the session's thread. run() queues
    // its end notice after this one, so when the event loop delivers both, the message comes
    // before finished().
    QMetaObject::invokeMethod(
        this, [this, message] { emit failureMessage(message); }, Qt::QueuedConnection);
}

void CaptureSession::run(CaptureRequest request, unsigned generation)
{
    bool captured = false;
    int file = -1;
    int ringFolder = -1;
    do {
        Launch launch;
        if (!prepareLaunch(request, launch))
            break;
        if (request.limits.ring()) {
            // The ring's files lie beside the working file.
            const FilePlace &place = request.workingCapture;
            const std::string parent = std::filesystem::path(place.name).parent_path().string();
            ringFolder = place.inFolder()
                ? fcntl(place.folder, F_DUPFD_CLOEXEC, 0)
                : ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (ringFolder < 0)
                break;
            launch.ringFolder = ringFolder;
        }
        // A working file that cannot be created ends the capture without a message.
        int openError = 0;
        file = openWorkingFile(request.workingCapture, &openError);
        if (file < 0)
            break;
        // Held until the helper, which shares this open file, has closed it
        // too: a start after this window died waits for the helper to finish
        // the file. A lock refused leaves only that wait out.
        (void)flock(file, LOCK_EX | LOCK_NB);
        const std::unique_ptr<CaptureSource> source = startSource(launch, file);
        if (!source)
            break;
        Progress progress;
        progress.file = file;
        follow(*source, launch, generation, progress);
        const std::string endReason = source->waitForEnd();
        if (progress.failed)
            break;
        if (!progress.opened) {
            // A Stop that came first ended it as asked; otherwise it ended
            // before it could say why: a crash, refused arguments, or (far
            // away) ssh or tcpdump failing.
            if (m_stopRequested.load(std::memory_order_acquire) && !progress.unreadable)
                break;
            postFailure(source->unexpectedEndMessage(endReason, progress.unreadable));
            break;
        }
        captured = true;
        m_statistics.valid = true;
        if (ringFolder >= 0) {
            // On Stop the files the ring kept, in order, become the working file.
            m_statistics.ring = true;
            m_statistics.captured = progress.counts.written;
            if (!joinRingFiles(ringFolder, file) && m_statistics.writeError == 0)
                m_statistics.writeError = errno != 0 ? errno : EIO;
        }
        if (!progress.ended) {
            // Whatever it was doing when it went, the file keeps only whole
            // records, and the count is what the file holds.
            m_statistics.sourceLost = true;
            m_lostMessage = QString::fromStdString(
                source->unexpectedEndMessage(endReason, progress.unreadable));
            const WholeRecords whole = countWholeRecords(file);
            if (whole.end > 0)
                (void)ftruncate(file, off_t(whole.end));
        }
        // The count shown from now on is what the event list will find.
        m_statistics.packetsWritten = recordsAsListed(file);
        m_packets.store(m_statistics.packetsWritten, std::memory_order_relaxed);
        m_statistics.kernelFiguresKnown = m_kernelFiguresKnown.load(std::memory_order_acquire);
        m_statistics.received = m_received.load(std::memory_order_relaxed);
        m_statistics.dropped = m_kernelDropped.load(std::memory_order_relaxed);
        m_statistics.interfaceDropped = m_interfaceDropped.load(std::memory_order_relaxed);
    } while (false);

    if (file >= 0) {
        if (!captured)
            removeIfLeftEmpty(file, request.workingCapture);
        ::close(file);
    }
    if (ringFolder >= 0) {
        if (!captured)
            removeRingFiles(ringFolder);
        ::close(ringFolder);
    }
    m_capturing.store(false, std::memory_order_release);
    QMetaObject::invokeMethod(
        this, [this, generation, captured] { onThreadEnded(generation, captured); },
        Qt::QueuedConnection);
}

// What the source needs before the working file is made: the local device
// that matches the chosen interface, or the remote host. False after
// posting why there is none.
bool CaptureSession::prepareLaunch(const CaptureRequest &request, Launch &launch)
{
    launch.limits = request.limits;
    if (request.remote) {
        const RemoteCaptureRequest &remote = *request.remote;
        std::string problem;
        launch.remoteTarget = parseRemoteTarget(remote.target, &problem);
        if (!launch.remoteTarget) {
            postFailure(messages::formatMessage(messages::kRemoteTargetInvalid, { remote.target, problem }));
            return false;
        }
        if (remote.interface.empty()) {
            postFailure(std::string(messages::kRemoteInterfaceMissing));
            return false;
        }
        launch.program = sshProgramPath();
        launch.deviceName = remote.interface;
        if (remote.useCaptureFilters) {
            // The local interface's address means nothing over there.
            CaptureSettings settings = request.settings;
            settings.localIpsOnly = 0;
            launch.filter = buildFilterExpression(settings, 0xFFFFFFFFu);
        }
        return true;
    }
    if (request.adapterIndex < 0) {
        postFailure(std::string(messages::kInterfaceSelectionProblem));
        return false;
    }
    std::vector<CaptureDevice> devices;
    std::string error;
    if (!captureDevices(devices, error)) {
        postFailure(messages::formatMessage(messages::kDeviceListFailedAtCapture, { error }));
        return false;
    }
    const int deviceIndex = findCaptureDevice(request.adapterName, devices);
    if (deviceIndex < 0) {
        postFailure(std::string(messages::kNoDeviceForInterface));
        return false;
    }
    const CaptureDevice &device = devices[std::size_t(deviceIndex)];
    launch.program = captureHelperPath();
    launch.deviceName = device.name;
    launch.deviceDescription = deviceDescriptionText(device);
    launch.interfaceAddress = ipv4FromText(request.adapterIpv4Text);
    launch.filter = buildFilterExpression(request.settings, launch.interfaceAddress);
    return true;
}

std::unique_ptr<CaptureSource> CaptureSession::startSource(const Launch &launch, int file)
{
    if (launch.remoteTarget) {
        auto remote = std::make_unique<RemoteCapture>(
            *launch.remoteTarget, launch.deviceName, launch.filter, file, launch.program, launch.limits,
            launch.ringFolder);
        if (!remote->started()) {
            postFailure(messages::formatMessage(
                messages::kSshStartFailed, { launch.program, std::strerror(remote->startError()) }));
            return nullptr;
        }
        return remote;
    }
    helper::HelperArguments arguments;
    arguments.device = launch.deviceName;
    arguments.filter = launch.filter;
    arguments.snapshotLength = kSnapshotLength;
    arguments.bufferBytes = kCaptureBufferBytes;
    arguments.limits = launch.limits;
    arguments.ringFolderDescriptor = launch.ringFolder;
    auto helperProcess = std::make_unique<HelperProcess>(launch.program, arguments, file);
    if (!helperProcess->started()) {
        postFailure(messages::formatMessage(messages::kHelperStartFailed,
            { launch.program, std::strerror(helperProcess->startError()) }));
        return nullptr;
    }
    return helperProcess;
}

// Reads the source's reports until its stream ends or its process does,
// asking it to end at a stop request and ending it by force when it does
// not, or when it says something that is not a report in its place. Every
// wait is bounded once it was asked to end: something the source left
// behind may hold the stream open for ever.
void CaptureSession::follow(
    CaptureSource &source, const Launch &launch, unsigned generation, Progress &progress)
{
    helper::ReportLineSplitter splitter;
    bool asked = false;
    bool forced = false;
    Clock::time_point forceAt;
    Clock::time_point giveUpAt;
    const auto force = [&] {
        source.forceEnd();
        forced = asked = true;
        giveUpAt = Clock::now() + kKillGrace;
    };
    // One read; false at the end of the stream.
    const auto readReports = [&] {
        char buffer[4096];
        const ssize_t got = ::read(source.reportDescriptor(), buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
        if (got <= 0)
            return false;
        if (progress.unreadable)
            return true; // what follows nonsense is not believed either
        std::vector<std::string> lines;
        splitter.feed(buffer, std::size_t(got), lines);
        bool understood = !splitter.bad();
        for (const std::string &line : lines) {
            if (!understood)
                break;
            const std::optional<helper::Report> report = helper::parseReport(line);
            understood = report && apply(*report, launch, generation, progress);
        }
        if (!understood) {
            progress.unreadable = true;
            force();
        }
        return true;
    };
    for (;;) {
        if (!asked && m_stopRequested.load(std::memory_order_acquire)) {
            source.askToEnd();
            asked = true;
            forceAt = Clock::now() + kStopGrace;
        }
        if (asked && !forced && Clock::now() >= forceAt)
            force();
        const auto now = Clock::now();
        if (forced && now >= giveUpAt)
            break;
        int timeout = -1;
        if (asked)
            timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                          (forced ? giveUpAt : forceAt) - now)
                              .count())
                + 1;
        // Once asked, the wake-up stays readable; only the source matters then.
        pollfd ready[3] = { { source.reportDescriptor(), POLLIN, 0 },
            { source.exitDescriptor(), POLLIN, 0 }, { asked ? -1 : m_wake, POLLIN, 0 } };
        const int count = poll(ready, 3, timeout);
        if (count < 0 && errno != EINTR)
            break;
        if (count <= 0)
            continue;
        if (ready[1].revents) {
            // It has ended: what it wrote before is all in the stream, which
            // is read to its end or to what is there now (whatever holds the
            // stream open is not waited for).
            std::size_t reads = 0;
            for (pollfd more { source.reportDescriptor(), POLLIN, 0 };
                 reads < kReadsAfterExit && poll(&more, 1, 0) > 0 && readReports(); ++reads) { }
            break;
        }
        if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) && !readReports())
            break;
    }
    // A stream that ends mid-line did not end as a capture should.
    if (splitter.pending())
        progress.ended = false;
}

// False when the report has no place at this point of a capture.
bool CaptureSession::apply(
    const helper::Report &report, const Launch &launch, unsigned generation, Progress &progress)
{
    using helper::FailureKind;
    using helper::ReportKind;
    if (progress.ended || progress.failed)
        return false;
    switch (report.kind) {
    case ReportKind::Opened:
        if (progress.opened)
            return false;
        progress.opened = true;
        m_capturing.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(
            this, [this, generation] { onCaptureStarted(generation); }, Qt::QueuedConnection);
        return true;
    case ReportKind::Counts: {
        if (!progress.opened)
            return false;
        const helper::CaptureCounts &c = report.counts;
        // Counts are believed only as far as the file bears them out.
        struct stat file
        {
        };
        if (fstat(progress.file, &file) != 0
            || !helper::countsCanFollow(
                progress.counts, c, std::uint64_t(file.st_size), m_statistics.writeError != 0))
            return false;
        progress.counts = c;
        m_packets.store(c.written, std::memory_order_relaxed);
        m_kept.store(c.kept, std::memory_order_relaxed);
        if (c.ring) {
            std::lock_guard<std::mutex> lock(m_ringPositionMutex);
            m_ringPosition = { c.ringFile, c.ringFileBytes };
        }
        m_flushedBytes.store(c.flushedBytes, std::memory_order_release);
        m_flushedRecords.store(c.flushedRecords, std::memory_order_release);
        if (c.kernelKnown) {
            // 32-bit, as parseReport() checked.
            m_received.store(std::uint32_t(c.received), std::memory_order_relaxed);
            m_kernelDropped.store(std::uint32_t(c.kernelDropped), std::memory_order_relaxed);
            m_interfaceDropped.store(std::uint32_t(c.interfaceDropped), std::memory_order_relaxed);
            m_kernelFiguresKnown.store(true, std::memory_order_release);
        }
        return true;
    }
    case ReportKind::WriteError:
        if (!progress.opened || m_statistics.writeError != 0)
            return false;
        m_statistics.writeError = report.error;
        return true;
    case ReportKind::Ended:
        if (!progress.opened)
            return false;
        progress.ended = true;
        return true;
    case ReportKind::Failed:
        break;
    }
    // Only the file can fail once the device is open.
    if (progress.opened != (report.failure == FailureKind::Output))
        return false;
    progress.failed = true;
    switch (report.failure) {
    case FailureKind::Devices:
        postFailure(messages::formatMessage(messages::kDeviceListFailedAtCapture, { report.text }));
        break;
    case FailureKind::Device:
        postFailure(std::string(messages::kNoDeviceForInterface));
        break;
    case FailureKind::Refused:
        postFailure(messages::formatMessage(messages::kHelperRefusedDevice, { report.text }));
        break;
    case FailureKind::Open: {
        std::string text = messages::formatMessage(messages::kOpenFailed,
            { launch.deviceDescription, launch.deviceName, ipv4Text(launch.interfaceAddress),
                report.text, report.secondText });
        if (report.permissionDenied)
            text += messages::captureRightsAdvice(launch.program);
        postFailure(text);
        break;
    }
    case FailureKind::FilterCompile:
        postFailure(std::string(messages::kFilterCompileFailed));
        break;
    case FailureKind::FilterSet:
        postFailure(std::string(messages::kFilterSetFailed));
        break;
    case FailureKind::Rights:
        postFailure(messages::formatMessage(messages::kHelperKeptRights, { report.text }));
        break;
    case FailureKind::Output:
        // A working file that cannot be written ends the capture without a message.
        break;
    }
    return true;
}

void CaptureSession::onCaptureStarted(unsigned generation)
{
    // stopAndWait() may have finished the capture while this notice was queued. Going on would
    // announce a capture that is over and start the counter timer after onThreadEnded() had
    // stopped it.
    if (generation != m_generation || !m_active)
        return;
    emit captureStarted();
    m_shownText = packetCountText(0);
    m_shownToolTip.clear();
    emit packetCountChanged(m_shownText, m_shownToolTip);
    m_counterTimer.start();
}

QString CaptureSession::currentToolTip() const
{
    if (!m_kernelFiguresKnown.load(std::memory_order_acquire))
        return QString();
    return statisticsToolTip(m_received.load(std::memory_order_relaxed),
        m_kernelDropped.load(std::memory_order_relaxed),
        m_interfaceDropped.load(std::memory_order_relaxed));
}

void CaptureSession::showCount()
{
    if (!m_diskGuardTripped && m_diskGuard.check()) {
        m_diskGuardTripped = true;
        emit diskNearlyFull(m_diskGuard.reserve());
    }
    const std::uint64_t dropped = std::uint64_t(m_kernelDropped.load(std::memory_order_relaxed))
        + m_interfaceDropped.load(std::memory_order_relaxed);
    const QString text = m_ring.load(std::memory_order_relaxed)
        ? packetCountText(packetCount(), dropped, m_kept.load(std::memory_order_relaxed))
        : packetCountText(packetCount(), dropped);
    const QString toolTip = currentToolTip();
    if (text == m_shownText && toolTip == m_shownToolTip)
        return;
    m_shownText = text;
    m_shownToolTip = toolTip;
    emit packetCountChanged(text, toolTip);
}

void CaptureSession::onThreadEnded(unsigned generation, bool captured)
{
    if (generation != m_generation || !m_active)
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_counterTimer.stop();
    m_active = false;
    const CaptureStatistics stats = m_statistics;
    if (captured) {
        const std::uint64_t dropped = std::uint64_t(stats.dropped) + stats.interfaceDropped;
        m_shownText = stats.ring ? packetCountText(stats.captured, dropped, stats.packetsWritten)
                                 : packetCountText(stats.packetsWritten, dropped);
        m_shownToolTip = stats.kernelFiguresKnown
            ? statisticsToolTip(stats.received, stats.dropped, stats.interfaceDropped)
            : QString();
        emit packetCountChanged(m_shownText, m_shownToolTip);
    }
    emit finished(captured);
    if (captured && stats.writeError != 0)
        emit writeFailed(stats.writeError);
    if (captured && stats.sourceLost)
        emit failureMessage(m_lostMessage);
}

} // namespace capture
