// The capture statistics window: one per main window, opened from the context menu.
#include "ui/tidewell_dlg.h"

#include "ui/capture_statistics_window.h"

void CTidewellDlg::onShowStatistics()
{
    if (refusePacketAccess())
        return;
    if (!m_statisticsWindow) {
        m_statisticsWindow = new CaptureStatisticsWindow(*m_model, jobs(), this);
        m_statisticsWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_statisticsWindow->show();
    m_statisticsWindow->raise();
    m_statisticsWindow->activateWindow();
}

CaptureStatisticsWindow *CTidewellDlg::statisticsWindow() const
{
    return m_statisticsWindow.data();
}
