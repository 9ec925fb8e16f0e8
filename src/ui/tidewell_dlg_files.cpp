// Capture file commands: clear, save, load, refresh, export, report, clipboard.
#include "ui/tidewell_dlg.h"

#include "capture/settings_store.h"
#include "files/capture_file_commands.h"
#include "files/capture_load.h"
#include "files/clipboard_text.h"
#include "files/desktop_launch.h"
#include "files/file_messages.h"
#include "files/file_dialogs.h"
#include "files/html_report.h"
#include "files/local_file_url.h"
#include "files/packet_export.h"
#include "eventlist/background_release.h"
#include "ui/clipboard_put.h"
#include "ui/desktop_opener.h"
#include "eventlist/event_list_model.h"
#include "ui/job_runner.h"
#include "ui/notice_display.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <utility>

namespace {
// Shows the command's refusal when a capture runs; true when it refused.
bool refused(QWidget *parent, files::FileCommand command, bool captureRunning)
{
    const auto refusal = files::refusalWhileCapturing(command, captureRunning);
    if (refusal)
        showNotice(parent, *refusal);
    return refusal.has_value();
}

QString jobLabel(const char *text)
{
    return QString::fromUtf8(text);
}

QString localPath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
} // namespace

bool CTidewellDlg::hasUnsavedPackets() const
{
    const bool holdsPackets = m_session.isActive()
        ? m_session.packetCount() > 0
        : files::workingCaptureHoldsRecords(m_paths.workingCapture());
    if (!holdsPackets)
        return false;
    return m_savedCopyPath.empty() || !files::isRegularFileAt(m_savedCopyPath);
}

void CTidewellDlg::proceedAfterSaveQuestion(std::function<void()> proceed)
{
    if (!hasUnsavedPackets()) {
        proceed();
        return;
    }
    switch (Prompter::current().saveQuestion(this, QString::fromUtf8(files::messages::kUnsavedQuestion))) {
    case SaveChoice::Cancel:
        return;
    case SaveChoice::Discard:
        proceed();
        return;
    case SaveChoice::Save:
        break;
    }
    if (!m_session.isActive()) {
        saveThenProceed(std::move(proceed));
        return;
    }
    // The file is saved once the capture has closed it.
    m_afterStopSave = std::move(proceed);
    stopCapture();
}

void CTidewellDlg::saveThenProceed(std::function<void()> proceed, std::function<void()> notSaved)
{
    const auto giveUp = [&notSaved] {
        if (notSaved)
            notSaved();
    };
    if (jobs().refuseWhileBusy(this)) {
        giveUp();
        return;
    }
    const std::string chosen = askFilePath(this, files::saveAsDialog());
    if (chosen.empty()) {
        giveUp();
        return;
    }
    startSaveJob([working = m_paths.workingCapture(), chosen](capture::JobProgress &progress) {
        return files::prepareSaveAs(working, chosen, &progress);
    }, true, [proceed = std::move(proceed), notSaved = std::move(notSaved)](bool saved) {
        if (saved)
            proceed();
        else if (notSaved)
            notSaved();
    });
}

void CTidewellDlg::clearDisplayAndFile()
{
    // A rebuild still due from the last capture would only find the file gone.
    m_rebuildTimer.stop();
    m_rebuildDue = false;
    setShownFile({});
    files::deleteWorkingCapture(m_paths.workingCapture());
    m_model->clearRows();
    m_model->showHintRow();
    setCounterText(QString::fromStdString(files::packetCounterText(0)));
}

void CTidewellDlg::onClearCommand()
{
    if (jobs().refuseWhileBusy(this) || refused(this, files::FileCommand::Clear, isCapturing()))
        return;
    proceedAfterSaveQuestion([this] { clearDisplayAndFile(); });
}

void CTidewellDlg::onClearButton()
{
    if (jobs().refuseWhileBusy(this))
        return;
    if (refused(this, files::FileCommand::Clear, isCapturing()))
        return;
    proceedAfterSaveQuestion([this] {
        if (askQuestion(this, files::clearQuestion()))
            clearDisplayAndFile();
    });
}

void CTidewellDlg::onSaveAs()
{
    if (jobs().refuseWhileBusy(this) || refused(this, files::FileCommand::SaveAs, isCapturing()))
        return;
    const std::string chosen = askFilePath(this, files::saveAsDialog());
    if (chosen.empty())
        return;
    startSaveJob([working = m_paths.workingCapture(), chosen](capture::JobProgress &progress) {
        return files::prepareSaveAs(working, chosen, &progress);
    }, true);
}

void CTidewellDlg::onSaveDisplayed()
{
    if (jobs().refuseWhileBusy(this) || refused(this, files::FileCommand::SaveAs, isCapturing()))
        return;
    const std::string chosen = askFilePath(this, files::saveDisplayedDialog());
    if (chosen.empty())
        return;
    // The rows as they are now; the job holds them (and their capture) until it ends.
    startSaveJob([rows = m_model->snapshot(), working = m_paths.workingCapturePath,
                  chosen](capture::JobProgress &progress) {
        const std::span<const std::uint32_t> packets
            = rows.isHintRow() ? std::span<const std::uint32_t>() : std::span<const std::uint32_t>(rows.order());
        return files::prepareSaveDisplayed(rows.file().get(), rows.offsets(), packets, working, chosen, &progress);
    }, false);
}

void CTidewellDlg::startSaveJob(std::function<files::PreparedSave(capture::JobProgress &)> prepare, bool namesWindow,
                                std::function<void(bool)> saved)
{
    // The file and its signature are written beside their names off the UI
    // thread; only an uncancelled run puts them in place.
    auto prepared = std::make_shared<files::PreparedSave>();
    jobs().start(Job { jobLabel(files::messages::kSavingLabel),
                       [prepared, prepare = std::move(prepare)](capture::JobProgress &progress) {
                           *prepared = prepare(progress);
                       },
                       [this, prepared, namesWindow, saved] {
                           showNotices(this, prepared->outcome.notices);
                           const files::Outcome committed = files::commitSaveAs(*prepared);
                           const bool inPlace = prepared->outcome.ok && committed.ok;
                           if (namesWindow && inPlace)
                               setShownFile(prepared->target);
                           // A replaced capture of gigabytes takes the kernel a while to free.
                           releaseInBackground(std::move(prepared->replaced));
                           showNotices(this, committed.notices);
                           if (saved)
                               saved(inPlace);
                       },
                       // Cancelled: the work may still be running; the staged
                       // copy and signature go with its last hold on them.
                       [saved] {
                           if (saved)
                               saved(false);
                       },
                       {} },
                 JobRunner::OnCancel::LeaveWorkBehind);
}

void CTidewellDlg::onLoad()
{
    if (jobs().refuseWhileBusy(this) || refused(this, files::FileCommand::Load, isCapturing()))
        return;
    proceedAfterSaveQuestion([this] {
        const std::string chosen = askFilePath(this, files::loadDialog());
        if (chosen.empty())
            return;
        if (const auto refusal = files::loadExtensionRefusal(chosen)) {
            showNotice(this, *refusal);
            return;
        }
        if (!askQuestion(this, files::loadQuestion()))
            return;
        startLoadJob(chosen);
    });
}

void CTidewellDlg::openCaptureFromDesktop(const std::string &path)
{
    QWidget *modal = QApplication::activeModalWidget();
    if ((modal && modal != this) || jobs().isBusy()) {
        const bool alreadyWaiting = !m_waitingOutsideFile.empty();
        m_waitingOutsideFile = path;
        if (!alreadyWaiting) {
            QTimer::singleShot(kOutsideFileRetryMs, this,
                               [this] { openCaptureFromDesktop(std::exchange(m_waitingOutsideFile, {})); });
        }
        return;
    }
    // The file was named somewhere else: the window comes forward to ask.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (refused(this, files::FileCommand::Load, isCapturing()))
        return;
    if (const auto refusal = files::outsideFileRefusal(path)) {
        showNotice(this, *refusal);
        return;
    }
    // As Load asks: first about unsaved packets, then before replacing what is shown.
    proceedAfterSaveQuestion([this, path] {
        if (!m_model->isHintRowShown() && !askQuestion(this, files::loadQuestion()))
            return;
        startLoadJob(path);
    });
}

namespace {
// The one local file a drag carries (the bytes of its name), or empty.
std::string draggedLocalFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    return urls.size() == 1 ? files::localFileOfUrl(urls.front()) : std::string();
}
} // namespace

void CTidewellDlg::dragEnterEvent(QDragEnterEvent *event)
{
    if (!draggedLocalFile(event->mimeData()).empty())
        event->acceptProposedAction();
}

void CTidewellDlg::dragMoveEvent(QDragMoveEvent *event)
{
    if (!draggedLocalFile(event->mimeData()).empty())
        event->acceptProposedAction();
}

void CTidewellDlg::dropEvent(QDropEvent *event)
{
    std::string file = draggedLocalFile(event->mimeData());
    if (file.empty())
        return;
    event->acceptProposedAction();
    // The drag's source waits for the drop to end: the question comes after it.
    QTimer::singleShot(0, this, [this, path = std::move(file)] { openCaptureFromDesktop(path); });
}

void CTidewellDlg::startLoadJob(const std::string &chosen)
{
    // Checked and copied beside the working file off the UI thread; Cancel
    // drops the copy, leaving the working file and the list as they were.
    auto prepared = std::make_shared<files::PreparedLoad>();
    const files::FilePlace working = m_paths.workingCapture();
    jobs().start(Job { jobLabel(files::messages::kLoadingLabel),
                       [prepared, working, chosen](capture::JobProgress &progress) {
                           *prepared = files::prepareLoad(chosen, working, &progress);
                       },
                       [this, prepared, chosen] { finishLoad(*prepared, chosen); },
                       {}, {} },
                 JobRunner::OnCancel::LeaveWorkBehind);
}

void CTidewellDlg::finishLoad(files::PreparedLoad &prepared, const std::string &path)
{
    // A file that can't be read as a capture, or a failed copy, has told its
    // cause and replaced nothing: the list still shows the working file.
    showNotices(this, prepared.outcome.notices);
    if (!prepared.outcome.ok)
        return;
    const files::Outcome committed = files::commitLoad(prepared);
    showNotices(this, committed.notices);
    if (!committed.ok)
        return;
    m_model->clearRows();
    setShownFile(path);
    releaseInBackground(std::move(prepared.replaced));
    RebuildEventList(RebuildCounter::CountRows);
    showNotices(this, files::loadedFileNotices(prepared));
}

void CTidewellDlg::onRefresh()
{
    if (jobs().refuseWhileBusy(this) || refused(this, files::FileCommand::Refresh, isCapturing()))
        return;
    m_model->clearRows();
    RebuildEventList();
}

void CTidewellDlg::onExportPacket()
{
    if (jobs().refuseWhileBusy(this) || refused(this, files::FileCommand::ExportPacket, isCapturing()))
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    // The row's "No." cell names the packet; the hint row stands at position 0.
    const std::int64_t packet = m_model->packetOfRow(row);
    auto lookup = std::make_shared<files::ExportLookup>();
    const std::string working = m_paths.workingCapturePath;
    jobs().start(Job { jobLabel(files::messages::kFindingPacketLabel),
                       [lookup, working, packet](capture::JobProgress &progress) {
                           *lookup = files::findPacketForExport(working, packet < 0 ? 0 : packet, &progress);
                       },
                       [this, lookup] {
                           showNotices(this, lookup->notices);
                           if (!lookup->packet)
                               return;
                           const std::string chosen = askFilePath(this, files::exportPacketDialog());
                           if (chosen.empty())
                               return;
                           showNotices(this, files::writePacketExport(*lookup->packet, chosen).notices);
                       },
                       {}, {} });
}

void CTidewellDlg::onViewReport()
{
    if (jobs().refuseWhileBusy(this))
        return;
    // The worker reads the list itself: every command that would change it
    // is refused until the job ends.
    auto written = std::make_shared<files::Outcome>();
    const files::FilePlace report = m_paths.report();
    const EventListModel *rows = m_model;
    jobs().start(Job { jobLabel(files::messages::kWritingReportLabel),
                       [written, report, rows](capture::JobProgress &progress) {
                           *written = files::writeEventReport(report, *rows, &progress);
                       },
                       [this, written] { openReport(*written); },
                       {}, {} });
}

void CTidewellDlg::openReport(const files::Outcome &written)
{
    showNotices(this, written.notices);
    if (!written.ok)
        return; // the page is not complete: no browser
    const QString reportPath = localPath(m_paths.reportPath);
    const files::BrowserLaunch launch
        = files::chooseReportBrowser(files::browserProgramSetting(settings::store()), reportPath);
    // The opener's verdict arrives later; the window goes on meanwhile.
    const auto reportFailure = [this](bool opened) {
        if (!opened)
            showNotice(this, files::browserLaunchFailedNotice());
    };
    DesktopOpener &opener = DesktopOpener::current();
    if (launch.useDesktopHandler)
        opener.openWithDesktop(reportPath, this, reportFailure);
    else
        opener.startBrowser(launch, localPath(m_paths.programDirectory), this, reportFailure);
}

void CTidewellDlg::onExternalAnalyzer()
{
    if (jobs().refuseWhileBusy(this))
        return;
    const QString capturePath = localPath(m_paths.workingCapturePath);
    // The desktop may accept a missing file and fail later, out of sight.
    if (!files::externalAnalyzerCanOpen(capturePath)) {
        showNotice(this, files::externalAnalyzerFailedNotice());
        return;
    }
    DesktopOpener::current().openWithDesktop(capturePath, this, [this](bool opened) {
        if (!opened)
            showNotice(this, files::externalAnalyzerFailedNotice());
    });
}

void CTidewellDlg::onCopyRow()
{
    if (jobs().refuseWhileBusy(this))
        return;
    PutTextOnClipboard(files::selectedRowClipboardText(*m_model, selectedRow()));
}

void CTidewellDlg::onCopyAll()
{
    if (jobs().refuseWhileBusy(this))
        return;
    auto text = std::make_shared<files::AllRowsText>();
    const EventListModel *rows = m_model;
    // A text too large to hold comes back in a file of its own beside the report.
    const files::FilePlace scratch = m_paths.report();
    jobs().start(Job { jobLabel(files::messages::kCopyingRowsLabel),
                       [text, rows, scratch](capture::JobProgress &progress) {
                           *text = files::copyAllRowsText(*rows, scratch, &progress);
                       },
                       [this, text] {
                           showNotices(this, text->outcome.notices);
                           if (text->mapped)
                               PutMappedTextOnClipboard(std::move(text->mapped));
                           else
                               PutTextOnClipboard(text->text);
                       },
                       {}, {} });
}

void CTidewellDlg::showRecoveredCapture()
{
    // Kept, not saved: no file holds these packets but the working one.
    setShownFile({});
    m_model->clearRows();
    RebuildEventList(RebuildCounter::CountRows);
}
