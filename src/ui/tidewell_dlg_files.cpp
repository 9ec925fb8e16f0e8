// Capture file commands: clear, save, load, refresh, export, report, clipboard.
#include "ui/tidewell_dlg.h"

#include "capture/capture_messages.h"
#include "ui/event_list_model.h"
#include "ui/prompter.h"

#include <QLineEdit>

#include <cstdio>

void CTidewellDlg::clearDisplayAndFile()
{
    std::remove(m_paths.workingCapturePath.c_str());
    m_model->clearRows();
    m_model->showHintRow();
    setCounterText(capture::CaptureSession::packetCountText(0));
}

void CTidewellDlg::onClearCommand() { }
void CTidewellDlg::onClearButton() { }
void CTidewellDlg::onSaveAs() { }
void CTidewellDlg::onLoad() { }
void CTidewellDlg::onRefresh()
{
    if (isCapturing()) {
        Prompter::current().message(this, QString::fromUtf8(capture::messages::kRefuseChangeDisplayWhileCapturing.data()));
        return;
    }
    m_model->clearRows();
    RebuildEventList();
}
void CTidewellDlg::onExportPacket() { }
void CTidewellDlg::onViewReport() { }
void CTidewellDlg::onExternalAnalyzer() { }
void CTidewellDlg::onCopyRow() { }
void CTidewellDlg::onCopyAll() { }
