#include "capture/capture_session.h"

#include "capture/capture_messages.h"
#include "capture/filter_expression.h"
#include "capture/interface_discovery.h"
#include "capture/ipv4_address.h"
#include "capture/live_device.h"
#include "capture/savefile_writer.h"

#include <pcap/pcap.h>

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace capture {

namespace {
using Clock = std::chrono::steady_clock;
// How long a failing read waits before trying again, so that a device that
// went away does not spin the thread.
constexpr auto kReadErrorPause = std::chrono::milliseconds(100);
// After a stop, how long to wait beyond the read timeout for the kernel to
// hand over the frames it had already received.
constexpr auto kDrainMargin = std::chrono::milliseconds(100);
} // namespace

CaptureSession::CaptureSession(QObject *parent)
    : QObject(parent)
{
    m_counterTimer.setInterval(kCounterIntervalMs);
    connect(&m_counterTimer, &QTimer::timeout, this, &CaptureSession::showCount);
}

CaptureSession::~CaptureSession()
{
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
}

QString CaptureSession::packetCountText(std::uint64_t count, std::uint64_t dropped)
{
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
    m_shownText.clear();
    m_shownToolTip.clear();
    m_statistics = {};
    m_diskGuard = DiskGuard(request.workingCapturePath);
    m_diskGuardTripped = false;
    m_thread = std::thread(&CaptureSession::run, this, request, m_generation);
    return true;
}

void CaptureSession::requestStop()
{
    m_stopRequested.store(true, std::memory_order_release);
    std::lock_guard lock(m_handleMutex);
    if (m_handle)
        pcap_breakloop(m_handle);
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

void CaptureSession::publishHandle(pcap_t *handle)
{
    std::lock_guard lock(m_handleMutex);
    m_handle = handle;
    if (handle && m_stopRequested.load(std::memory_order_acquire))
        pcap_breakloop(handle);
}

void CaptureSession::postFailure(const std::string &text)
{
    const QString message = QString::fromStdString(text);
    QMetaObject::invokeMethod(
        this, [this, message] { emit failureMessage(message); }, Qt::QueuedConnection);
}

void CaptureSession::run(CaptureRequest request, unsigned generation)
{
    pcap_t *handle = nullptr;
    bool captured = false;
    do {
        if (request.adapterIndex < 0) {
            postFailure(std::string(messages::kInterfaceSelectionProblem));
            break;
        }
        std::vector<CaptureDevice> devices;
        std::string error;
        if (!captureDevices(devices, error)) {
            postFailure(messages::formatMessage(messages::kDeviceListFailedAtCapture, { error }));
            break;
        }
        const int deviceIndex = findCaptureDevice(request.adapterName, devices);
        if (deviceIndex < 0) {
            postFailure(std::string(messages::kNoDeviceForInterface));
            break;
        }
        const CaptureDevice &device = devices[std::size_t(deviceIndex)];
        const std::uint32_t interfaceAddress = ipv4FromText(request.adapterIpv4Text);

        LiveOpenError promiscuousError;
        LiveOpenError plainError;
        handle = openLiveDevice(device.name, true, &promiscuousError);
        if (!handle)
            handle = openLiveDevice(device.name, false, &plainError);
        if (!handle) {
            std::string text = messages::formatMessage(messages::kOpenFailed,
                { deviceDescriptionText(device), device.name, ipv4Text(interfaceAddress),
                    promiscuousError.text, plainError.text });
            if (promiscuousError.permissionDenied || plainError.permissionDenied)
                text += messages::captureRightsAdvice(messages::runningExecutablePath());
            postFailure(text);
            break;
        }
        publishHandle(handle);

        std::string filterMessage;
        if (!applyFilterExpression(handle,
                buildFilterExpression(request.settings, interfaceAddress), &filterMessage)) {
            postFailure(filterMessage);
            break;
        }

        m_capturing.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(
            this, [this, generation] { onCaptureStarted(generation); }, Qt::QueuedConnection);

        // The Part's design shows nothing when the file cannot be created.
        int openError = 0;
        const std::unique_ptr<SavefileWriter> writer
            = SavefileWriter::open(handle, request.workingCapturePath, &openError);
        if (!writer)
            break;
        readUntilStopped(handle, *writer);
        writer->close();
        // After a failure the file holds fewer packets than were read.
        m_packets.store(writer->records(), std::memory_order_relaxed);
        m_statistics.packetsWritten = writer->records();
        m_statistics.writeError = writer->error();
        m_statistics.valid = true;
        captured = true;
    } while (false);

    publishHandle(nullptr);
    if (handle)
        pcap_close(handle);
    m_capturing.store(false, std::memory_order_release);
    QMetaObject::invokeMethod(
        this, [this, generation, captured] { onThreadEnded(generation, captured); },
        Qt::QueuedConnection);
}

void CaptureSession::writePacket(
    SavefileWriter &writer, const void *header, const unsigned char *data)
{
    if (!writer.write(static_cast<const pcap_pkthdr *>(header), data))
        return;
    // Only this thread writes the count, so a plain store is enough.
    m_packets.store(m_packets.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void CaptureSession::publishKernelFigures(pcap_t *handle)
{
    pcap_stat kernel {};
    if (pcap_stats(handle, &kernel) != 0)
        return;
    m_received.store(kernel.ps_recv, std::memory_order_relaxed);
    m_kernelDropped.store(kernel.ps_drop, std::memory_order_relaxed);
    m_interfaceDropped.store(kernel.ps_ifdrop, std::memory_order_relaxed);
    m_kernelFiguresKnown.store(true, std::memory_order_release);
}

void CaptureSession::publishFlushed(SavefileWriter &writer)
{
    if (!writer.flush())
        return;
    m_flushedBytes.store(writer.flushedBytes(), std::memory_order_release);
    m_flushedRecords.store(writer.flushedRecords(), std::memory_order_release);
}

// A write failure ends the capture as a stop does, minus the drain: the file
// can take no more.
//
// The reads do not block: libpcap's blocking read waits for the next block of
// frames without limit, and the thread must also wake to hand what it wrote
// to the live rows, to read the kernel's figures and to see a stop.
void CaptureSession::readUntilStopped(pcap_t *handle, SavefileWriter &writer)
{
    const auto figuresInterval = std::chrono::milliseconds(kCounterIntervalMs);
    const auto flushInterval = std::chrono::milliseconds(kLiveFlushIntervalMs);
    auto nextFigures = Clock::now() + figuresInterval;
    auto nextFlush = Clock::now() + flushInterval;
    char error[PCAP_ERRBUF_SIZE];
    const bool nonblocking = pcap_setnonblock(handle, 1, error) == 0;
    const int descriptor = pcap_get_selectable_fd(handle);
    while (!m_stopRequested.load(std::memory_order_acquire) && !writer.failed()) {
        pcap_pkthdr *header = nullptr;
        const u_char *data = nullptr;
        const int result = pcap_next_ex(handle, &header, &data);
        if (result == 1)
            writePacket(writer, header, data);
        else if (result == PCAP_ERROR)
            std::this_thread::sleep_for(kReadErrorPause);
        const bool idle = result != 1;
        if (idle && m_liveFlush.load(std::memory_order_relaxed)
            && writer.records() != m_flushedRecords.load(std::memory_order_relaxed)) {
            publishFlushed(writer);
            nextFlush = Clock::now() + flushInterval;
        }
        if (idle && nonblocking && descriptor >= 0) {
            pollfd ready { descriptor, POLLIN, 0 };
            poll(&ready, 1, kCounterIntervalMs);
        }

        // Both checks are per time, not per packet, so a flood costs one
        // clock read per packet and nothing more.
        const auto now = Clock::now();
        if (now >= nextFigures) {
            publishKernelFigures(handle);
            nextFigures = now + figuresInterval;
        }
        if (m_liveFlush.load(std::memory_order_relaxed) && now >= nextFlush) {
            publishFlushed(writer);
            nextFlush = now + flushInterval;
        }
    }
    if (!writer.failed())
        drainReceived(handle, writer);
    publishFlushed(writer);

    pcap_stat kernel {};
    if (pcap_stats(handle, &kernel) == 0) {
        m_statistics.kernelFiguresKnown = true;
        m_statistics.received = kernel.ps_recv;
        m_statistics.dropped = kernel.ps_drop;
        m_statistics.interfaceDropped = kernel.ps_ifdrop;
    }
}

// The kernel hands frames over in blocks that it releases when full or when
// the read timeout expires, so at a stop the frames of the last second may
// still sit in a block of its own. They were received before the stop, so
// they belong in the file: read on until every frame the kernel took for us
// has been written, for at most one read timeout.
void CaptureSession::drainReceived(pcap_t *handle, SavefileWriter &writer)
{
    pcap_stat kernel {};
    if (pcap_stats(handle, &kernel) != 0)
        return;
    // ps_recv counts every frame that passed the filter, the dropped ones too.
    const std::uint32_t kept = kernel.ps_recv - kernel.ps_drop;
    char error[PCAP_ERRBUF_SIZE];
    if (pcap_setnonblock(handle, 1, error) != 0)
        return;
    const int descriptor = pcap_get_selectable_fd(handle);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs) + kDrainMargin;
    while (std::uint32_t(packetCount()) != kept && !writer.failed()) {
        pcap_pkthdr *header = nullptr;
        const u_char *data = nullptr;
        if (pcap_next_ex(handle, &header, &data) == 1) {
            writePacket(writer, header, data);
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

void CaptureSession::onCaptureStarted(unsigned generation)
{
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
    const QString text = packetCountText(packetCount(), dropped);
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
        m_shownText = packetCountText(stats.packetsWritten, dropped);
        m_shownToolTip = stats.kernelFiguresKnown
            ? statisticsToolTip(stats.received, stats.dropped, stats.interfaceDropped)
            : QString();
        emit packetCountChanged(m_shownText, m_shownToolTip);
    }
    emit finished(captured);
    if (captured && stats.writeError != 0)
        emit writeFailed(stats.writeError);
}

} // namespace capture
