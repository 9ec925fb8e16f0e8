// The main window: capture controls, the event list and its context menu,
// the capture file buttons, and the routing of every command by its id.
//
// The command handlers live in several files, one per family:
//   tidewell_dlg.cpp            layout, start-up, routing, resizing, list basics
//   tidewell_dlg_capture.cpp    Start/Stop, settings, the rebuild timer
//   tidewell_dlg_files.cpp      clear, save, load, refresh, export, report, clipboard
//   tidewell_dlg_packets.cpp    packet viewer and find in packets
//   tidewell_dlg_listtools.cpp  find in the list, post-capture filter, About
//   tidewell_dlg_statistics.cpp the capture statistics window
//   tidewell_dlg_status.cpp     the title, the list's label and its hint row
#pragma once

#include "capture/capture_session.h"
#include "capture/capture_settings.h"
#include "capture/interface_matching.h"
#include "files/working_paths.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSizeGrip;
class CSortListCtrl;
class CaptureStatisticsWindow;
class ConversationsWindow;
class EventListModel;
class IpAddressEdit;
class JobRunner;
class LiveRowFeeder;
class MainMenuBar;

namespace capture {
class FilterProgram;
class JobProgress;
}

namespace files {
struct Outcome;
struct PreparedLoad;
struct PreparedSave;
}

class CTidewellDlg : public QDialog
{
    Q_OBJECT
public:
    CTidewellDlg(const files::WorkingPaths &paths, const capture::InterfaceTable &interfaces,
                 QWidget *parent = nullptr);
    ~CTidewellDlg() override;

    // Runs a menu command, button or accelerator by its id, as the window system would deliver it.
    void onCommand(int id);

    // The control with the given id (see command_ids.h), or null.
    QWidget *control(int id) const;
    CSortListCtrl *eventList() const { return m_list; }
    MainMenuBar *mainMenuBar() const { return m_menuBar; }
    EventListModel *eventModel() const { return m_model; }
    capture::CaptureSession &captureSession() { return m_session; }
    // The one runner of long operations; commands that touch the list or the
    // working file are refused while it is busy.
    JobRunner &jobs() const { return *m_jobs; }
    const files::WorkingPaths &paths() const { return m_paths; }

    // The capture-running marker.
    bool isCapturing() const { return m_session.isCapturing() || m_markerHeldForTests; }
    // Tests hold the marker to check the refusals without a live capture,
    // which needs a network device of its own.
    void holdCaptureMarkerForTests(bool on) { m_markerHeldForTests = on; }
    // Tests shorten the wait between Stop and the rebuild to have it fall
    // while the capture thread still closes the file.
    void setRebuildDelayForTests(int milliseconds) { m_rebuildDelayMs = milliseconds; }
    // The selected row of the event list, or -1.
    int selectedRow() const;

    // What the packet counter shows while the list is rebuilt: the capture's
    // own count is kept, or "%d packets" follows the rows as they arrive.
    enum class RebuildCounter { Keep, CountRows };
    // Appends one row per packet of the working capture file, as a job: rows
    // arrive in batches while the index is built; a cancel keeps the rows so
    // far and says so. Called while another job runs, it starts after it.
    void RebuildEventList(RebuildCounter counter = RebuildCounter::Keep);
    // Each column as wide as the larger of its header and its contents.
    void autosizeColumns();
    void fitColumnsToEveryRow();
    // Where the Menu key and Shift+F10 open the list's context menu: below
    // the selected row (scrolled into view), or at the list's top when none
    // is selected. The menu itself may move to stay on the screen.
    QPoint keyboardMenuPlace();

    // Loads a capture file named from outside: on the command line, dropped on
    // the window, or handed over by a later start. Checked as a file another
    // process names (absolute, a regular file, a capture's extension), and
    // Load's question is asked when a capture is shown. While another dialog
    // or a job holds the window, the file waits for it (the last one named).
    void openCaptureFromDesktop(const std::string &path);

    // Narrows the shown rows to those whose packets match expression, in
    // their order, as a job; the expression goes into the filter's history,
    // where the dialog offers it for editing. A bad expression, or a
    // running capture, is refused with its message and changes nothing.
    // False when refused.
    bool filterWithExpression(const QString &expression);

    // True while the working capture holds packets that no saved file holds:
    // captured (or kept after a crash) since the last Save As or Load, or
    // the file they were loaded from or saved to is gone.
    bool hasUnsavedPackets() const;
    // The window ends without asking about unsaved packets while this says
    // so (the program was told to end by a signal).
    void setEndingUnasked(std::function<bool()> ending) { m_endingUnasked = std::move(ending); }
    // Shows the working capture, kept from a run that ended without saving
    // it, as the working capture of this run: its rows, and unsaved.
    void showRecoveredCapture();

    // The capture settings as the controls hold them now (no validation).
    const capture::CaptureSettings &captureSettings() const { return m_settings; }

public slots:
    void reject() override; // Escape and the close box: stop a capture, save nothing
    void done(int result) override; // every ending: the window's layout is remembered

protected:
    bool event(QEvent *event) override;
    // The Menu key on a control without a menu of its own opens the list's menu.
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // A capture file dragged from the desktop (tidewell_dlg_files.cpp).
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Layout and start-up.
    void createControls();
    void initialise();
    void fillInterfaceCombo();
    QSize listMargins() const; // the list's right and bottom margins in pixels
    void anchorEventList();
    void placeSizeGrip();
    void recordMinimumSize();
    // The window's place, size and column widths of the last run, where they still fit.
    void restoreLayout();
    void saveLayout();
    // Right click: over a selected row, or anywhere in a list without rows.
    void showContextMenu(const QPoint &globalPosition);
    void showContextMenuFromKeyboard();
    void runContextMenu(const QPoint &globalPosition);
    // The capture settings the filter controls show now; the port stays the
    // last valid one while its text is not.
    capture::CaptureSettings settingsShownByControls() const;
    // The chosen interface's IPv4 address; 255.255.255.255 when there is none.
    std::uint32_t chosenInterfaceAddress() const;
    // The "Capture Filtering" group's tooltip: the filter a capture would compile now.
    void updateFilterTooltip();
    std::string captureFilterShown() const; // that filter

    // tidewell_dlg_capture.cpp
    void loadSettings();
    bool takeOverSettings(); // validation; false after showing its message
    void saveSettings();
    void applyFilterControlRules();
    void onStartStop();
    void onRemoteCapture(); // "Capture on a Remote Host..."
    void onCaptureExpression(); // "Capture Filter Expression..."
    void onCaptureLimits(); // "Capture Limits...": for the next capture
    // Clears the list and the working file and starts request's capture.
    void startCapture(capture::CaptureRequest request);
    void onCloseButton();
    void stopCapture();
    void onCaptureStarted();
    void onCaptureFinished(bool captured);
    void applyCaptureControlStates();
    void onRebuildTimer();
    void rebuildAfterCapture();
    void onCaptureWriteFailed(int error);
    void onDiskNearlyFull(quint64 reserve);
    void showDiskGuardStop();
    void onLiveRowsCommand(); // "Show Packets While Capturing"
    LiveRowFeeder &liveRows();
    // The counter box as a command sets it; the capture's tooltip goes.
    void setCounterText(const QString &text);
    // The counter box during and after a capture, with the kernel's figures as tooltip.
    void showCaptureCounter(const QString &text, const QString &toolTip);

    // Simple commands of this file.
    void onShowCount();
    // tidewell_dlg_listtools.cpp: a form of the "Time Display" submenu, or
    // "Set Selected Packet as Reference".
    void onTimeDisplayCommand(int command);
    // A list left without rows shows the hint row, the row its menu opens on;
    // true when it did.
    bool showHintRowIfEmpty();
    // The window title names the file the list shows (empty: none, the plain title).
    void setShownFile(const std::string &path);
    // "Event List", or the rows shown of the capture's packets while a filter hides some.
    void updateEventListLabel();
    // Commands that read or change the list or the working file wait for a running job.
    bool refuseWhileJobRuns(int command);

    // tidewell_dlg_files.cpp
    // Before unsaved packets would go: asks whether to save them. proceed
    // runs after Discard, or once Save As has saved them; Cancel, a
    // cancelled or failed save runs nothing. Without unsaved packets,
    // proceed runs at once.
    void proceedAfterSaveQuestion(std::function<void()> proceed);
    // Save As of the question: proceed runs only once the file is saved,
    // notSaved (when given) when it was not.
    void saveThenProceed(std::function<void()> proceed, std::function<void()> notSaved = {});
    void clearDisplayAndFile(); // the Clear operation, without questions or refusals
    void onClearCommand(); // 32774
    void onClearButton(); // 1033
    void onSaveAs();
    void onLoad();
    void onRefresh();
    void onExportPacket();
    void onViewReport();
    void onExternalAnalyzer();
    void onCopyRow();
    void onCopyAll();
    void finishLoad(files::PreparedLoad &prepared, const std::string &path); // after the Load job
    void openReport(const files::Outcome &written); // after the report job

    // tidewell_dlg_packets.cpp
    void onViewPacket();
    void onFollowStream(); // tidewell_dlg_streams.cpp
    // The stream of a packet (a file position; -1 for none) in a window of its own.
    void followStreamOfPacket(std::int64_t packet);
    void onFindInPacket();
    void onFindNextInPacket();
    void showPacketSearchResult(std::optional<std::uint64_t> found); // after the search job

    // tidewell_dlg_listtools.cpp
    void onFindInColumn();
    void onFindAnyColumn();
    void onFindNext();
    void onPostFilter();
    void onFilterExpression(); // "Filter with an Expression..."
    // The expression dialog, its edit field holding shown when given.
    void runExpressionDialog(const QString &shown);
    void onAbout();

    files::WorkingPaths m_paths;
    capture::InterfaceTable m_interfaces;
    capture::CaptureSettings m_settings;
    capture::CaptureSession m_session;

    std::map<int, QWidget *> m_controls;
    QComboBox *m_interfaceCombo = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_aboutButton = nullptr;
    QCheckBox *m_localIpsOnly = nullptr;
    QCheckBox *m_filterByIp = nullptr;
    IpAddressEdit *m_ipAddress = nullptr;
    QCheckBox *m_filterByPort = nullptr;
    QLineEdit *m_port = nullptr;
    QRadioButton *m_allowAll = nullptr;
    QRadioButton *m_allowSelected = nullptr;
    QCheckBox *m_typeBoxes[5] = {}; // TCP, UDP, ICMP, IGMP, ARP
    QLineEdit *m_counter = nullptr;
    QSizeGrip *m_sizeGrip = nullptr;
    QGroupBox *m_filterGroup = nullptr;
    CSortListCtrl *m_list = nullptr;
    EventListModel *m_model = nullptr;
    MainMenuBar *m_menuBar = nullptr;
    QLabel *m_eventListLabel = nullptr;
    QLabel *m_menuHintLabel = nullptr;
    QRect m_eventListLabelPlace; // the template's places of the two labels
    QRect m_menuHintLabelPlace;
    QString m_shownFileName;
    // The file the working capture was loaded from or saved to; empty after
    // a capture, a Clear, or a recovery.
    std::string m_savedCopyPath;
    std::function<bool()> m_endingUnasked;
    // Close or Escape during a capture chose Save: the save follows the
    // capture's end, then this runs.
    std::function<void()> m_afterStopSave;
    // A post-capture filter narrowed the rows; a rebuild or clear ends it.
    bool m_filterActive = false;
    JobRunner *m_jobs = nullptr;

    QTimer m_minimumSizeTimer; // timer 1007
    QTimer m_rebuildTimer; // timer 1011
    QSize m_templateSize; // the client size of the template: first start and minimum
    QSize m_minimumSize;
    bool m_minimumKnown = false;
    bool m_stopping = false;
    // Stop was clicked: the list is rebuilt once both the two seconds have
    // passed and the capture thread has ended.
    bool m_rebuildDue = false;
    // The disk guard stopped the capture (its reserve in bytes, 0 if not):
    // the window says so once the file is closed.
    quint64 m_diskGuardReserve = 0;
    int m_rebuildDelayMs = 2000;
    LiveRowFeeder *m_liveRows = nullptr; // made at first use
    bool m_markerHeldForTests = false;
    // A rebuild asked for while another job ran; it starts when that job ends.
    bool m_rebuildPending = false;
    RebuildCounter m_pendingCounter = RebuildCounter::Keep;

    // Find in the event list: the row of the last match and the column searched (-1: any).
    int m_lastMatchRow = -1;
    int m_findColumn = -1;

    // --- members of tidewell_dlg_packets.cpp ---
    bool refusePacketAccess(); // true after showing the refusal while capturing
    std::uint32_t packetOfSelectedRow() const;
    // Find in packets: the text searched for, and the lowest packet position
    // the next search may match.
    std::string PacketSearchText;
    std::uint32_t PacketSearchStart = 0;
    // --- end of tidewell_dlg_packets.cpp members ---

    // --- members of tidewell_dlg_files.cpp ---
    void onSaveDisplayed(); // "Save Displayed Packets As..."
    // Runs prepare (Save As or Save Displayed) as a job, then puts its file
    // and signature in place.
    // namesWindow: the saved file is the one the window shows from now on (Save As).
    // saved, when given, hears whether the file was put in place.
    void startSaveJob(std::function<files::PreparedSave(capture::JobProgress &)> prepare, bool namesWindow,
                      std::function<void(bool)> saved = {});
    // Load after its checks and question: the copy as a job, then the rebuild.
    void startLoadJob(const std::string &path);
    // A file named from outside that waits for a dialog or job to end; it
    // looks again this often.
    std::string m_waitingOutsideFile;
    static constexpr int kOutsideFileRetryMs = 250;
    // --- end of tidewell_dlg_files.cpp members ---

    // --- members of tidewell_dlg_listtools.cpp ---
    // Searches, as a job, for the first row from fromRow on that holds the
    // list search text in the find column; found gets the row or -1 (not
    // called when cancelled).
    void findListMatch(int fromRow, std::function<void(int)> found);
    void selectListMatch(int row);
    void findFirstListMatch(const QString &text); // a new search from the top
    bool refuseWhileCapturing(); // true after showing the refusal
    // The expression compiled for the shown capture; null after showing
    // libpcap's reason. An empty expression gives a null program, no message.
    std::shared_ptr<const capture::FilterProgram> compileListExpression(const QString &expression, bool *refused);
    void runListExpression(std::shared_ptr<const capture::FilterProgram> program);
    // --- end of tidewell_dlg_listtools.cpp members ---

    // --- members of tidewell_dlg_statistics.cpp ---
public:
    // The statistics window while it is open, else null.
    CaptureStatisticsWindow *statisticsWindow() const;

private:
    void onShowStatistics();
    QPointer<CaptureStatisticsWindow> m_statisticsWindow;
    // --- end of tidewell_dlg_statistics.cpp members ---

    // --- members of tidewell_dlg_conversations.cpp ---
public:
    // The conversations window while it is open, else null.
    ConversationsWindow *conversationsWindow() const;

private:
    void onShowConversations();
    QPointer<ConversationsWindow> m_conversationsWindow;
    // --- end of tidewell_dlg_conversations.cpp members ---
};
