// The "Conversations" window: one row per conversation of the rows the
// event list shows, with each TCP and UDP conversation's application, and
// a second tab of their endpoints.
//
// Modeless, like the statistics window: it follows the list through the
// model's signals, counting again whenever the rows change (a filter, a
// load, a new capture); the count runs as a job of the main window's
// runner. Escape closes it; its size and place are kept in the settings.
#pragma once

#include "ui/conversation_models.h"

#include "ui/own_window.h"
#include "ui/rows_follower.h"

class EventListModel;
class JobRunner;
class QTabWidget;
class QTableView;

class ConversationsWindow : public OwnWindow
{
    Q_OBJECT
public:
    static constexpr char kTitle[] = "Conversations";
    static constexpr char kFilteredTitle[] = "Conversations (filtered)";
    static constexpr char kConversationsTab[] = "Conversations";
    static constexpr char kEndpointsTab[] = "Endpoints";
    // The settings section that keeps the window's size and place.
    static constexpr char kLayoutSection[] = "ConversationsWindow";
    static constexpr int kFirstWidth = 1200;
    static constexpr int kFirstHeight = 600;

    ConversationsWindow(EventListModel &model, JobRunner &jobs, QWidget *parent);

    // The table shown, once the first count has ended (else null).
    const SharedConversationTable &table() const { return m_table; }
    bool isUpdating() const { return m_follower->isUpdating(); }
    QTabWidget *tabs() const { return m_tabs; }
    QTableView *conversationsView() const { return m_conversationsView; }
    QTableView *endpointsView() const { return m_endpointsView; }

    // "Copy": the shown tab's table, as shown, on the clipboard.
    void copyTable();
    // The expression that keeps the conversation of a shown row of the
    // Conversations tab; empty for no such row.
    QString expressionOfRow(int shownRow) const;
    // "Show Only This Conversation" (the button, or a double click): asks
    // the list to keep the packets of a shown row's conversation.
    void showOnlyRow(int shownRow);

    // "Follow Stream": the stream of a shown row's conversation.
    void followRow(int shownRow);

signals:
    void showOnlyExpression(const QString &expression);
    void followPacket(std::int64_t packet); // any packet of the conversation

private:
    Job countJob(const EventRows &rows, bool filtered);
    void display(SharedConversationTable table, bool filtered);

    EventListModel &m_model;
    JobRunner &m_jobs;
    QTabWidget *m_tabs = nullptr;
    QTableView *m_conversationsView = nullptr;
    QTableView *m_endpointsView = nullptr;
    ConversationTableModel m_conversations { ConversationTableModel::Kind::Conversations };
    ConversationTableModel m_endpoints { ConversationTableModel::Kind::Endpoints };
    SharedConversationTable m_table;
    RowsFollower *m_follower = nullptr;
};
