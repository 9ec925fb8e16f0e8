// The Conversations window: opened from the context menu, both tables
// filled from the rows the list shows, sorted by value, copied as shown,
// following filters, closed by Escape in the place it keeps.
#include "list_tools_test_support.h"
#include "own_window_test_support.h"
#include "support/qt_wait.h"

#include "capture/capture_messages.h"
#include "capture/settings_store.h"
#include "conversations/conversation_text.h"
#include "ui/command_ids.h"
#include "ui/conversations_window.h"
#include "ui/expression_dialog.h"
#include "ui/follow_stream_window.h"
#include "ui/mru_combo_box.h"
#include "ui/post_capture_filtering.h"
#include "ui/window_layout.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

using namespace testsupport;
using namespace conversations;

namespace {

struct ConversationsWindowTest : ListToolsFixture, ::testing::Test
{
    ConversationsWindow *open()
    {
        dlg->onCommand(ids::ID_SHOW_CONVERSATIONS);
        ConversationsWindow *window = dlg->conversationsWindow();
        if (window) {
            EXPECT_TRUE(settled(window));
        }
        return window;
    }
    static bool settled(ConversationsWindow *window)
    {
        return pumpUntil([window] { return !window->isUpdating() && window->table(); }, 10000);
    }
    std::size_t conversationsShown(ConversationsWindow *window)
    {
        return settled(window) ? std::size_t(window->conversationsView()->model()->rowCount())
                               : ~std::size_t(0);
    }
    static QString cellOf(QTableView *view, int row, int column)
    {
        return view->model()->index(row, column).data().toString();
    }
};

} // namespace

TEST_F(ConversationsWindowTest, ShowsBothTablesSortsByValueAndCopiesTheShownOne)
{
    // Three UDP senders to one server (the last twice), one TCP, one ARP.
    load({ Frame::Udp, Frame::Tcp, Frame::Arp, Frame::Marked, Frame::Udp, Frame::Marked });
    ConversationsWindow *window = open();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Conversations"));
    ASSERT_EQ(window->tabs()->count(), 2);
    EXPECT_EQ(window->tabs()->tabText(0), QStringLiteral("Conversations"));
    EXPECT_EQ(window->tabs()->tabText(1), QStringLiteral("Endpoints"));
    QTableView *view = window->conversationsView();
    ASSERT_EQ(view->model()->columnCount(), int(ConversationColumnCount));
    EXPECT_EQ(
        view->model()->headerData(16, Qt::Horizontal).toString(), QStringLiteral("Application"));
    ASSERT_EQ(view->model()->rowCount(), 5);
    // First-seen order until a header is clicked.
    EXPECT_EQ(cellOf(view, 0, ColumnProtocol), QStringLiteral("UDP"));
    EXPECT_EQ(cellOf(view, 1, ColumnProtocol), QStringLiteral("TCP"));
    EXPECT_EQ(cellOf(view, 2, ColumnProtocol), QStringLiteral("ARP"));

    // Most packets first: the marked sender's two; the ties after it in first-seen order.
    view->sortByColumn(ColumnPackets, Qt::DescendingOrder);
    dlg->jobs().waitUntilIdle();
    EXPECT_EQ(cellOf(view, 0, ColumnAddressA), QStringLiteral("10.9.9.9"));
    EXPECT_EQ(cellOf(view, 0, ColumnPackets), QStringLiteral("2"));
    EXPECT_EQ(cellOf(view, 1, ColumnProtocol), QStringLiteral("UDP"));
    EXPECT_EQ(cellOf(view, 2, ColumnProtocol), QStringLiteral("TCP"));

    QApplication::clipboard()->clear();
    window->copyTable();
    dlg->jobs().waitUntilIdle();
    const QString copied = QApplication::clipboard()->text();
    const QStringList lines = copied.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7); // the header, five rows, and the end of the last line
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Protocol\tAddress A\tPort A\t")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("UDP\t10.9.9.9\t4000\t192.168.7.200\t53\t2\t")));
    EXPECT_TRUE(lines[1].endsWith('\t'));

    window->tabs()->setCurrentIndex(1);
    window->copyTable();
    dlg->jobs().waitUntilIdle();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(
        QStringLiteral("Address\tPackets\tBytes\tPackets sent\t")));
    QTableView *endpoints = window->endpointsView();
    const int server = [&] {
        for (int r = 0; r < endpoints->model()->rowCount(); ++r) {
            if (cellOf(endpoints, r, ColumnAddress) == QStringLiteral("192.168.7.200"))
                return r;
        }
        return -1;
    }();
    ASSERT_GE(server, 0);
    EXPECT_EQ(cellOf(endpoints, server, ColumnPacketsReceived), QStringLiteral("5"));
    EXPECT_EQ(cellOf(endpoints, server, ColumnConversations), QStringLiteral("4"));

    // Only the packets the list shows.
    postFilter(QStringLiteral("udp"));
    EXPECT_EQ(conversationsShown(window), 3u);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Conversations (filtered)"));
    command(ids::ID_REFRESH);
    EXPECT_EQ(conversationsShown(window), 5u);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Conversations"));

    // One window: asking again brings the same one forward.
    dlg->onCommand(ids::ID_SHOW_CONVERSATIONS);
    EXPECT_EQ(dlg->conversationsWindow(), window);
}

TEST_F(ConversationsWindowTest, RefusedWhileCapturing)
{
    load({ Frame::Udp });
    dlg->holdCaptureMarkerForTests(true);
    dlg->onCommand(ids::ID_SHOW_CONVERSATIONS);
    EXPECT_EQ(dlg->conversationsWindow(), nullptr);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(
        prompter->messages[0].text.toStdString(), capture::messages::kRefuseReadWhileCapturing);
}

TEST_F(ConversationsWindowTest, EscapeClosesAndTheWindowKeepsItsPlace)
{
    load({ Frame::Udp, Frame::Tcp });
    testsupport::expectEscapeClosesAndThePlaceIsKept<ConversationsWindow>([this] { return open(); },
        [](auto *window) { return window->conversationsView(); },
        [this] { return dlg->conversationsWindow() == nullptr; }, ConversationsWindow::kLayoutSection);
}

// "Show Only This Conversation" (button or double click) opens the
// expression dialog holding the conversation's expression; OK keeps that
// conversation's packets in the list's present order, and the expression
// stays in the history for editing.
TEST_F(ConversationsWindowTest, ShowOnlyThisConversationGoesThroughTheExpressionDialog)
{
    load({ Frame::Udp, Frame::Tcp, Frame::Arp, Frame::Marked, Frame::Udp, Frame::Marked });
    emit list().horizontalHeader()->sectionClicked(0); // No., ascending
    dlg->jobs().waitUntilIdle();
    emit list().horizontalHeader()->sectionClicked(0); // and descending
    dlg->jobs().waitUntilIdle();
    ASSERT_EQ(numbers(), (std::vector<int> { 6, 5, 4, 3, 2, 1 }));
    ConversationsWindow *window = open();
    ASSERT_TRUE(window);
    QTableView *view = window->conversationsView();
    ASSERT_EQ(cellOf(view, 3, ColumnAddressA), QStringLiteral("10.9.9.9"));

    QString offered;
    runner = [&offered](QDialog &dialog) {
        auto *asking = qobject_cast<CExpressionDialog *>(&dialog);
        if (!asking)
            return int(QDialog::Rejected);
        offered = asking->expressionBox()->currentText();
        asking->okButton()->click();
        return asking->result();
    };
    view->setCurrentIndex(view->model()->index(3, 0));
    QPushButton *showOnly = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Show Only This Conversation"))
            showOnly = button;
    }
    ASSERT_NE(showOnly, nullptr);
    showOnly->click();
    dlg->jobs().waitUntilIdle();
    EXPECT_EQ(offered,
        QStringLiteral("udp and host 10.9.9.9 and port 4000 and host 192.168.7.200 and port 53"));
    EXPECT_EQ(numbers(), (std::vector<int> { 6, 4 }));
    EXPECT_EQ(conversationsShown(window), 1u);

    // A double click on another row does the same for it.
    command(ids::ID_REFRESH);
    ASSERT_EQ(conversationsShown(window), 5u);
    const QModelIndex arp = view->model()->index(2, 0);
    ASSERT_EQ(cellOf(view, 2, ColumnProtocol), QStringLiteral("ARP"));
    emit view->doubleClicked(arp);
    dlg->jobs().waitUntilIdle();
    EXPECT_EQ(offered,
        QStringLiteral("arp and ether host 00:aa:bb:cc:dd:ee and ether host ff:ff:ff:ff:ff:ff"));
    EXPECT_EQ(numbers(), (std::vector<int> { 3 }));
}

// "Follow Stream" opens the stream of the selected conversation.
TEST_F(ConversationsWindowTest, FollowStreamOpensTheSelectedConversationsStream)
{
    load({ Frame::Udp, Frame::Tcp, Frame::Arp });
    ConversationsWindow *window = open();
    ASSERT_TRUE(window);
    QTableView *view = window->conversationsView();
    ASSERT_EQ(cellOf(view, 1, ColumnProtocol), QStringLiteral("TCP"));
    view->setCurrentIndex(view->model()->index(1, 0));
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Follow Stream"))
            button->click();
    }
    dlg->jobs().waitUntilIdle();
    const auto streams = dlg->findChildren<FollowStreamWindow *>();
    ASSERT_EQ(streams.size(), 1);
    EXPECT_TRUE(streams[0]->endsText().contains(QStringLiteral("192.168.7.200:80")))
        << streams[0]->endsText().toStdString();
    streams[0]->close();
}
