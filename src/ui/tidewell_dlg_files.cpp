// Capture file commands: clear, save, load, refresh, export, report, clipboard.
#include "ui/tidewell_dlg.h"

#include "capture/settings_store.h"
#include "files/capture_file_commands.h"
#include "files/clipboard_text.h"
#include "files/desktop_launch.h"
#include "files/file_dialogs.h"
#include "files/html_report.h"
#include "files/packet_export.h"
#include "ui/clipboard_put.h"
#include "ui/desktop_opener.h"
#include "ui/event_list_model.h"
#include "ui/notice_display.h"

#include <QFile>

namespace {
// Shows the command's refusal when a capture runs; true when it refused.
bool refused(QWidget *parent, files::FileCommand command, bool captureRunning)
{
    const auto refusal = files::refusalWhileCapturing(command, captureRunning);
    if (refusal)
        showNotice(parent, *refusal);
    return refusal.has_value();
}

QString localPath(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
} // namespace

void CTidewellDlg::clearDisplayAndFile()
{
    files::deleteWorkingCapture(m_paths.workingCapturePath);
    m_model->clearRows();
    m_model->showHintRow();
    setCounterText(QString::fromStdString(files::packetCounterText(0)));
}

void CTidewellDlg::onClearCommand()
{
    if (refused(this, files::FileCommand::Clear, isCapturing()))
        return;
    clearDisplayAndFile();
}

void CTidewellDlg::onClearButton()
{
    if (askQuestion(this, files::clearQuestion()))
        onClearCommand();
}

void CTidewellDlg::onSaveAs()
{
    if (refused(this, files::FileCommand::SaveAs, isCapturing()))
        return;
    const std::string chosen = askFilePath(this, files::saveAsDialog());
    if (chosen.empty())
        return;
    showNotices(this, files::saveWorkingCaptureAs(m_paths.workingCapturePath, chosen).notices);
}

void CTidewellDlg::onLoad()
{
    if (refused(this, files::FileCommand::Load, isCapturing()))
        return;
    const std::string chosen = askFilePath(this, files::loadDialog());
    if (chosen.empty())
        return;
    if (const auto refusal = files::loadExtensionRefusal(chosen)) {
        showNotice(this, *refusal);
        return;
    }
    if (!askQuestion(this, files::loadQuestion()))
        return;
    // A failed copy has told its cause; the list still shows the working file as it is.
    showNotices(this, files::loadSavedCapture(chosen, m_paths.workingCapturePath).notices);
    m_model->clearRows();
    RebuildEventList(RebuildCounter::CountRows);
}

void CTidewellDlg::onRefresh()
{
    if (refused(this, files::FileCommand::Refresh, isCapturing()))
        return;
    m_model->clearRows();
    RebuildEventList();
}

void CTidewellDlg::onExportPacket()
{
    if (refused(this, files::FileCommand::ExportPacket, isCapturing()))
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    // The row's "No." cell names the packet; the hint row stands at position 0.
    const std::int64_t packet = m_model->packetOfRow(row);
    const files::ExportLookup lookup
        = files::findPacketForExport(m_paths.workingCapturePath, packet < 0 ? 0 : packet);
    showNotices(this, lookup.notices);
    if (!lookup.packet)
        return;
    const std::string chosen = askFilePath(this, files::exportPacketDialog());
    if (chosen.empty())
        return;
    showNotices(this, files::writePacketExport(*lookup.packet, chosen).notices);
}

void CTidewellDlg::onViewReport()
{
    const files::Outcome written = files::writeEventReport(m_paths.reportPath, *m_model);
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
    PutTextOnClipboard(files::selectedRowClipboardText(*m_model, selectedRow()));
}

void CTidewellDlg::onCopyAll()
{
    PutTextOnClipboard(files::allRowsClipboardText(*m_model));
}
