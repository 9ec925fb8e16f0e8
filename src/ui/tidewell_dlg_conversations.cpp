// The conversations window: one per main window, opened from the context menu.
#include "ui/tidewell_dlg.h"

#include "ui/conversations_window.h"

void CTidewellDlg::onShowConversations()
{
    if (refusePacketAccess())
        return;
    if (!m_conversationsWindow) {
        m_conversationsWindow = new ConversationsWindow(*m_model, jobs(), this);
        m_conversationsWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_conversationsWindow->show();
    m_conversationsWindow->raise();
    m_conversationsWindow->activateWindow();
}

ConversationsWindow *CTidewellDlg::conversationsWindow() const
{
    return m_conversationsWindow.data();
}
