#include "capture/capture_session.h"

#include "capture/capture_messages.h"
#include "capture/filter_expression.h"
#include "capture/interface_discovery.h"
#include "capture/ipv4_address.h"
#include "capture/live_device.h"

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

QString CaptureSession::packetCountText(std::uint64_t count)
{
    return QStringLiteral("%1 packets").arg(qulonglong(count));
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
    m_shownCount = 0;
    m_statistics = {};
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

        std::string promiscuousError;
        std::string plainError;
        handle = openLiveDevice(device.name, true, &promiscuousError);
        if (!handle)
            handle = openLiveDevice(device.name, false, &plainError);
        if (!handle) {
            postFailure(messages::formatMessage(messages::kOpenFailed,
                { deviceDescriptionText(device), device.name, ipv4Text(interfaceAddress),
                    promiscuousError, plainError }));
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

        pcap_dumper_t *writer = openSavefileWriter(handle, request.workingCapturePath);
        if (!writer)
            break;
        captured = readUntilStopped(handle, writer);
        pcap_dump_close(writer);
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
    pcap_dumper_t *writer, const void *header, const unsigned char *data)
{
    pcap_dump(reinterpret_cast<u_char *>(writer), static_cast<const pcap_pkthdr *>(header), data);
    // Only this thread writes the count, so a plain store is enough.
    m_packets.store(m_packets.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool CaptureSession::readUntilStopped(pcap_t *handle, pcap_dumper_t *writer)
{
    while (!m_stopRequested.load(std::memory_order_acquire)) {
        pcap_pkthdr *header = nullptr;
        const u_char *data = nullptr;
        const int result = pcap_next_ex(handle, &header, &data);
        if (result == 1)
            writePacket(writer, header, data);
        else if (result == PCAP_ERROR)
            std::this_thread::sleep_for(kReadErrorPause);
        // 0 (timeout) and PCAP_ERROR_BREAK (woken by a stop) just loop.
    }
    drainReceived(handle, writer);
    pcap_dump_flush(writer);

    pcap_stat kernel {};
    m_statistics.packetsWritten = packetCount();
    if (pcap_stats(handle, &kernel) == 0) {
        m_statistics.received = kernel.ps_recv;
        m_statistics.dropped = kernel.ps_drop;
        m_statistics.interfaceDropped = kernel.ps_ifdrop;
    }
    m_statistics.valid = true;
    return true;
}

// The kernel hands frames over in blocks that it releases when full or when
// the read timeout expires, so at a stop the frames of the last second may
// still sit in a block of its own. They were received before the stop, so
// they belong in the file: read on until every frame the kernel took for us
// has been written, for at most one read timeout.
void CaptureSession::drainReceived(pcap_t *handle, pcap_dumper_t *writer)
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
    while (std::uint32_t(packetCount()) != kept) {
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
    m_shownCount = 0;
    emit packetCountChanged(packetCountText(0));
    m_counterTimer.start();
}

void CaptureSession::showCount()
{
    const std::uint64_t count = packetCount();
    if (count == m_shownCount)
        return;
    m_shownCount = count;
    emit packetCountChanged(packetCountText(count));
}

void CaptureSession::onThreadEnded(unsigned generation, bool captured)
{
    if (generation != m_generation || !m_active)
        return;
    if (m_thread.joinable())
        m_thread.join();
    m_counterTimer.stop();
    m_active = false;
    if (captured) {
        m_shownCount = packetCount();
        emit packetCountChanged(packetCountText(m_shownCount));
    }
    emit finished(captured);
}

} // namespace capture
