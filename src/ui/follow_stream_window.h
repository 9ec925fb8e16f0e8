// The "Follow Stream" window: what the two ends of one packet's
// conversation sent each other, the TCP directions reassembled, in the
// order it was sent, each end in its own colour; as text, as a hex dump or
// as the raw bytes of one end; "Save As..." writes one end's bytes exactly.
//
// Modeless, like the statistics window (Escape closes it, its size and place
// are kept in the settings). The chunks are found by a job of the main
// window's runner, one pass over the capture; the first screen shows as
// soon as its chunks are known, the rest is made as the user scrolls.
#pragma once

#include "capture/capture_file.h"
#include "streams/stream_index.h"
#include "streams/stream_pager.h"

#include "ui/own_window.h"

#include <memory>
#include <optional>
#include <vector>

class JobRunner;
class QComboBox;
class QLabel;
class QPushButton;
class StreamLinesView;

class FollowStreamWindow : public OwnWindow
{
    Q_OBJECT
public:
    static constexpr char kTitle[] = "Follow Stream";
    static constexpr char kLayoutSection[] = "FollowStreamWindow";
    static constexpr char kViewLabel[] = "Show:";
    static constexpr char kTextView[] = "Text";
    static constexpr char kHexView[] = "Hex Dump";
    static constexpr char kRawView[] = "Raw";
    static constexpr char kEndLabel[] = "End:";
    static constexpr char kSaveAs[] = "Save As...";
    static constexpr char kSaveTitle[] = "Save Stream As";
    static constexpr char kAllFiles[] = "All Files (*)";
    static constexpr char kClose[] = "Close";
    static constexpr char kReading[] = "Reading the capture...";
    // After the ends, when Cancel stopped the pass: what is shown is the start.
    static constexpr char kStopped[] = " (stopped before the end of the capture)";
    static constexpr char kUnreadable[]
        = "A packet of the stream could not be read again; nothing was saved.";
    // Neither TCP nor UDP: shown by the main window instead of opening this one.
    static constexpr char kNotTcpOrUdp[] = "Follow Stream needs a TCP or UDP packet.";
    static constexpr int kFirstWidth = 900;
    static constexpr int kFirstHeight = 640;

    FollowStreamWindow(std::shared_ptr<const capture::CaptureFile> file, std::uint32_t packet,
        JobRunner &jobs, QWidget *parent);

    // Starts the job that finds the stream; false (after saying why) when refused.
    bool start();

    bool isComplete() const { return m_progress.complete; }
    bool wasStopped() const { return m_stopped; }
    const std::vector<streams::StreamChunk> &chunks() const { return m_chunks; }
    const streams::StreamEnds &ends() const { return m_progress.ends; }
    StreamLinesView *linesView() const { return m_lines; }
    QComboBox *viewBox() const { return m_viewBox; }
    QComboBox *endBox() const { return m_endBox; }
    // The "A: address:port" and "B: ..." label.
    QString endsText() const;

    // "Save As...": the chosen end's bytes into a file the user names.
    void saveAs();

private:
    void takeNewChunks();
    void rebuildPager();
    std::optional<streams::Direction> shownEnd() const;

    std::shared_ptr<const capture::CaptureFile> m_file;
    std::uint32_t m_packet;
    JobRunner &m_jobs;
    std::shared_ptr<streams::StreamIndex> m_index;
    streams::StreamIndex::Progress m_progress;
    std::uint32_t m_generation = 0;
    bool m_stopped = false;
    std::vector<streams::StreamChunk> m_chunks;
    std::shared_ptr<streams::StreamPager> m_pager;
    StreamLinesView *m_lines = nullptr;
    QLabel *m_endsLabel = nullptr;
    QComboBox *m_viewBox = nullptr;
    QComboBox *m_endBox = nullptr;
    QPushButton *m_saveButton = nullptr;
};
