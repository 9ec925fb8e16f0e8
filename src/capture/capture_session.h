// One live capture at a time: finds the chosen interface's device, opens the
// working capture file and starts the capture helper (brindle-capture), which
// alone holds the capture rights, opens the device, applies the filter
// expression and writes every packet to that file until asked to stop. A
// thread of the session reads the helper's reports; everything in them is
// checked before it is believed.
//
// A CaptureSession lives on the user-interface thread and is used from there;
// only requestStop(), isCapturing() and packetCount() may be called from any
// thread. Its signals are emitted on the thread the session lives on, so
// slots connected to them may touch widgets directly.
//
// Typical use by the main dialog:
//   Start:  validate, take the settings over, Clear, then start(request).
//   Stop:   requestStop(), then rebuild the event list 2000 ms later, or at
//           finished() if the thread takes longer to close the file.
//   Exit:   stopAndWait() before the working capture file is deleted.
//   Commands that read or change the working capture file refuse while
//   isCapturing() is true (texts in capture_messages.h).
#pragma once

#include "capture/capture_control_states.h"
#include "capture/capture_limits.h"
#include "capture/capture_settings.h"
#include "capture/disk_guard.h"
#include "capture/helper_protocol.h"
#include "capture/remote_command.h"
#include "capture/working_folder.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace capture {

class CaptureSource;

// What Start hands to the capture thread; nothing in it changes while it runs.
struct CaptureRequest
{
    // The selected interface line's adapter index, -1 when none is selected.
    int adapterIndex = -1;
    // That adapter's name and IPv4 text (InterfaceEntry); the capture device
    // is the one with exactly this name.
    std::string adapterName;
    std::string adapterIpv4Text;
    // The settings as taken over from the controls at Start.
    CaptureSettings settings;
    // The working capture file, created (or emptied) when the capture begins.
    FilePlace workingCapture { std::string() };
    // Where the capture stops by itself (none by default).
    CaptureLimits limits;
    // Set: capture on another host over ssh instead (the adapter fields are
    // not used; the settings give the filter when it asks for them).
    std::optional<RemoteCaptureRequest> remote;
};

// Kernel figures for the last capture, taken just before the device closed.
struct CaptureStatistics
{
    bool valid = false; // false when the capture never reached its read loop
    std::uint64_t packetsWritten = 0; // packets the working file holds
    bool kernelFiguresKnown = false; // pcap_stats answered
    std::uint32_t received = 0; // pcap_stats ps_recv
    std::uint32_t dropped = 0; // ps_drop: the ring was full
    std::uint32_t interfaceDropped = 0; // ps_ifdrop
    int writeError = 0; // errno of the write, flush or close that failed; 0 if none
    // The capture ended without the helper closing it as asked (it died or
    // sent nonsense); the file was cut back to its whole records.
    bool sourceLost = false;
    // A ring: the packets captured in all (packetsWritten are those kept).
    bool ring = false;
    std::uint64_t captured = 0;
};

class CaptureSession : public QObject
{
    Q_OBJECT
public:
    // How often, at most, the counter text is refreshed during a capture.
    static constexpr int kCounterIntervalMs = 50;

    explicit CaptureSession(QObject *parent = nullptr);
    // Stops a running capture and waits for its thread.
    ~CaptureSession() override;

    // Starts a capture thread. False, doing nothing, while an earlier one has
    // not finished (from start() until finished() was emitted).
    bool start(const CaptureRequest &request);

    // Asks the running capture to stop; never waits. The helper is told at
    // once, writes what the kernel had already received for it (at most one
    // read timeout's worth), closes the file, and finished() follows.
    // Harmless when nothing runs.
    void requestStop();

    // requestStop(), then waits for the thread to end (about a second at most)
    // and emits finished() before returning.
    void stopAndWait();

    // The capture-running marker: true from the moment the device is open and
    // filtered until the thread closes the file.
    bool isCapturing() const { return m_capturing.load(std::memory_order_acquire); }
    // True from start() until finished() was emitted.
    bool isActive() const { return m_active; }
    CapturePhase phase() const;

    std::uint64_t packetCount() const { return m_packets.load(std::memory_order_relaxed); }
    // The last capture's figures; read after finished().
    CaptureStatistics statistics() const { return m_statistics; }

    // "%d packets", or "%d packets (%d dropped)" when dropped is not 0; with
    // a ring "%d packets (kept %d)" (and ", %d dropped" inside the brackets).
    static QString packetCountText(std::uint64_t count, std::uint64_t dropped = 0,
                                   std::optional<std::uint64_t> kept = std::nullopt);
    // The counter's tooltip: what was received and where packets were dropped.
    static QString statisticsToolTip(
        std::uint64_t received, std::uint64_t kernelDropped, std::uint64_t interfaceDropped);

    // Live rows: the helper hands what it wrote to the file at least every
    // 100 ms, so that readers see whole records up to flushedBytes().
    // The records, and the file bytes they end at, that the helper reports
    // in the working file; 0 until the first flush of a capture. Readers
    // still check them against the file.
    std::uint64_t flushedRecords() const { return m_flushedRecords.load(std::memory_order_acquire); }
    std::uint64_t flushedBytes() const { return m_flushedBytes.load(std::memory_order_acquire); }

    // With a ring the records go to its files, not the working file: live
    // rows read its newest file, which lies beside the working file.
    struct RingPosition
    {
        std::uint64_t file = 0; // its number; 0 until the first report
        std::uint64_t bytes = 0; // the bytes of it that end in flushed whole records
    };
    bool capturesIntoRing() const { return m_ring.load(std::memory_order_relaxed); }
    RingPosition ringPosition() const;

signals:
    // A failure to show the user (a message box with an OK button).
    void failureMessage(const QString &text);
    // The marker was just set: the dialog empties the event list.
    void captureStarted();
    // The counter text and its tooltip (empty until the kernel's figures are
    // known): "0 packets" at captureStarted(), then at most every
    // kCounterIntervalMs while they change, and the final figures at the end.
    void packetCountChanged(const QString &text, const QString &toolTip);
    // The thread has ended and the file is closed. captured is false when the
    // capture failed before its read loop (no rebuild is due then).
    void finished(bool captured);
    // Right after finished(): writing the working file failed (errno error),
    // which ended the capture; the file keeps the packets written before.
    // (A capture whose helper was lost gets a failureMessage() there instead.)
    void writeFailed(int error);
    // Once per capture, at a counter tick: the working file's disk is down
    // to its reserve (bytes); the window stops the capture as Stop does.
    void diskNearlyFull(quint64 reserve);

private:
    // What the messages about a capture source need to name.
    struct Launch
    {
        std::string program;
        CaptureLimits limits;
        std::string deviceName; // the remote interface for a remote capture
        std::string deviceDescription;
        std::uint32_t interfaceAddress = 0;
        std::string filter;
        std::optional<RemoteTarget> remoteTarget; // set: a capture on another host
        int ringFolder = -1; // with a ring: the working folder, where its files go
    };
    // Where the source's reports have got to.
    struct Progress
    {
        bool opened = false;
        bool ended = false;
        bool failed = false; // a failure was reported (and shown)
        bool unreadable = false; // it said something that is not a report in its place
        int file = -1; // the working file, which the counts must fit
        helper::CaptureCounts counts; // the last counts believed
    };
    void run(CaptureRequest request, unsigned generation);
    bool prepareLaunch(const CaptureRequest &request, Launch &launch);
    // The source for launch, writing to file; null after posting why it could not start.
    std::unique_ptr<CaptureSource> startSource(const Launch &launch, int file);
    void follow(CaptureSource &source, const Launch &launch, unsigned generation, Progress &progress);
    bool apply(const helper::Report &report, const Launch &launch, unsigned generation,
        Progress &progress);
    void postFailure(const std::string &text);
    void onCaptureStarted(unsigned generation);
    void onThreadEnded(unsigned generation, bool captured);
    void showCount();
    QString currentToolTip() const;

    std::thread m_thread;
    bool m_active = false;
    unsigned m_generation = 0;
    std::atomic<bool> m_stopRequested { false };
    std::atomic<bool> m_capturing { false };
    std::atomic<std::uint64_t> m_packets { 0 };
    // pcap_stats as the thread last read them during the capture.
    std::atomic<bool> m_kernelFiguresKnown { false };
    std::atomic<std::uint32_t> m_received { 0 };
    std::atomic<std::uint32_t> m_kernelDropped { 0 };
    std::atomic<std::uint32_t> m_interfaceDropped { 0 };
    std::atomic<std::uint64_t> m_flushedRecords { 0 };
    std::atomic<std::uint64_t> m_flushedBytes { 0 };
    std::atomic<bool> m_ring { false };
    std::atomic<std::uint64_t> m_kept { 0 };
    mutable std::mutex m_ringPositionMutex;
    RingPosition m_ringPosition;
    // Written by requestStop() to wake the thread that follows the helper.
    int m_wake = -1;
    CaptureStatistics m_statistics;
    QTimer m_counterTimer;
    QString m_lostMessage; // shown after finished() when the source was lost
    DiskGuard m_diskGuard;
    bool m_diskGuardTripped = false;
    QString m_shownText;
    QString m_shownToolTip;
};

} // namespace capture
