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
        // Through the expression dialog, so the user sees the expression,
        // may edit it, and finds it again in the history.
        connect(m_conversationsWindow, &ConversationsWindow::showOnlyExpression, this,
            [this](const QString &expression) { runExpressionDialog(expression); });
        connect(m_conversationsWindow, &ConversationsWindow::followPacket, this,
            &CTidewellDlg::followStreamOfPacket);
    }
    m_conversationsWindow->show();
    m_conversationsWindow->raise();
    m_conversationsWindow->activateWindow();
}

ConversationsWindow *CTidewellDlg::conversationsWindow() const
{
    return m_conversationsWindow.data();
}
