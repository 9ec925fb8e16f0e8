#include "ui/conversations_window.h"

#include "capture/settings_store.h"
#include "conversations/conversation_expression.h"
#include "conversations/conversation_table.h"
#include "decode/frame_kind.h"
#include "eventlist/event_list_model.h"
#include "ui/clipboard_put.h"
#include "ui/job_runner.h"
#include "ui/rows_follower.h"
#include "ui/window_layout.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr char kCopy[] = "Copy";
constexpr char kShowOnly[] = "Show Only This Conversation";
constexpr char kFollowStream[] = "Follow Stream";
constexpr char kClose[] = "Close";
constexpr char kCountingLabel[] = "Finding conversations...";
constexpr char kCopyingLabel[] = "Copying the table...";
constexpr char kSortingLabel[] = "Sorting the table...";
constexpr int kRowPadding = 6;

QTableView *tableView(ConversationTableModel &model)
{
    auto *view = new QTableView;
    view->setModel(&model);
    view->setSortingEnabled(true);
    // First-seen order until a header is clicked.
    view->horizontalHeader()->setSortIndicatorShown(false);
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view->horizontalHeader()->setSectionsClickable(true);
    QObject::connect(view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, view,
        [view] { view->horizontalHeader()->setSortIndicatorShown(true); });
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + kRowPadding);
    return view;
}

} // namespace

ConversationsWindow::ConversationsWindow(EventListModel &model, JobRunner &jobs, QWidget *parent)
    : OwnWindow(parent, kLayoutSection, QSize(kFirstWidth, kFirstHeight))
    , m_model(model)
    , m_jobs(jobs)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    // A million rows take a moment to sort: the order is found as a job.
    const auto sortRunner = [this](std::function<ConversationTableModel::Order()> work,
                                std::function<void(ConversationTableModel::Order)> done) {
        if (m_jobs.refuseWhileBusy(this))
            return;
        auto order = std::make_shared<ConversationTableModel::Order>();
        QPointer<ConversationsWindow> self(this);
        Job job;
        job.label = QString::fromLatin1(kSortingLabel);
        job.work = [order, work](capture::JobProgress &) { *order = work(); };
        job.finished = [self, order, done] {
            if (self)
                done(std::move(*order));
        };
        m_jobs.start(std::move(job));
    };
    m_conversations.setSortRunner(sortRunner);
    m_endpoints.setSortRunner(sortRunner);
    m_conversationsView = tableView(m_conversations);
    m_endpointsView = tableView(m_endpoints);
    m_tabs = new QTabWidget;
    m_tabs->addTab(m_conversationsView, QString::fromLatin1(kConversationsTab));
    m_tabs->addTab(m_endpointsView, QString::fromLatin1(kEndpointsTab));

    auto *showOnly = new QPushButton(QString::fromLatin1(kShowOnly));
    connect(showOnly, &QPushButton::clicked, this, [this] {
        m_tabs->setCurrentIndex(0);
        const QModelIndex current = m_conversationsView->currentIndex();
        showOnlyRow(current.isValid() ? current.row() : -1);
    });
    connect(m_conversationsView, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex &index) { showOnlyRow(index.row()); });
    auto *follow = new QPushButton(QString::fromLatin1(kFollowStream));
    connect(follow, &QPushButton::clicked, this, [this] {
        m_tabs->setCurrentIndex(0);
        const QModelIndex current = m_conversationsView->currentIndex();
        followRow(current.isValid() ? current.row() : -1);
    });
    auto *copy = new QPushButton(QString::fromLatin1(kCopy));
    auto *close = new QPushButton(QString::fromLatin1(kClose));
    connect(copy, &QPushButton::clicked, this, &ConversationsWindow::copyTable);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(showOnly);
    buttons->addWidget(follow);
    buttons->addStretch();
    buttons->addWidget(copy);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    restoreLayout();
    // The main window's end closes this one too, so that its place is kept.
    if (auto *dialog = qobject_cast<QDialog *>(parent))
        connect(dialog, &QDialog::finished, this, &QWidget::close);

    m_follower = new RowsFollower(
        model, jobs, this,
        [this](const EventRows &rows, bool filtered) { return countJob(rows, filtered); },
        [this] { display(std::make_shared<conversations::ConversationTable>(), false); });
    m_follower->start();
}

Job ConversationsWindow::countJob(const EventRows &rows, bool filtered)
{
    auto result = std::make_shared<std::optional<conversations::ConversationTable>>();
    QPointer<ConversationsWindow> self(this);
    Job job;
    job.label = QString::fromLatin1(kCountingLabel);
    job.work = [rows, result](capture::JobProgress &progress) {
        *result = conversations::conversationsOfRows(rows, &progress);
    };
    job.finished = [self, result, filtered] {
        if (!self)
            return;
        if (*result)
            self->display(
                std::make_shared<const conversations::ConversationTable>(std::move(**result)),
                filtered);
    };
    job.cancelled = [self] {
        if (!self)
            return;
        // A window with no table yet goes with its count: left open, it
        // would stand empty, as if the capture held no conversation.
        if (!self->m_table)
            self->close();
    };
    return job;
}

void ConversationsWindow::display(SharedConversationTable table, bool filtered)
{
    m_table = table;
    setWindowTitle(QString::fromLatin1(filtered ? kFilteredTitle : kTitle));
    for (QTableView *view : { m_conversationsView, m_endpointsView }) {
        view->horizontalHeader()->setSortIndicatorShown(false);
        view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    m_conversations.setTable(table);
    m_endpoints.setTable(table);
    // Widths from the first rows: measuring a million would take longer than the count.
    for (QTableView *view : { m_conversationsView, m_endpointsView })
        view->resizeColumnsToContents();
}

void ConversationsWindow::copyTable()
{
    if (!m_table || m_jobs.refuseWhileBusy(this))
        return;
    const ConversationTableModel &shown
        = m_tabs->currentIndex() == 0 ? m_conversations : m_endpoints;
    // A million rows take a moment to spell: the text is made as a job.
    auto text = std::make_shared<std::string>();
    Job job;
    job.label = QString::fromLatin1(kCopyingLabel);
    job.work = [text, copy = shown.copier()](capture::JobProgress &) { *text = copy(); };
    job.finished = [text] { PutTextOnClipboard(*text); };
    m_jobs.start(std::move(job));
}

QString ConversationsWindow::expressionOfRow(int shownRow) const
{
    if (!m_table || shownRow < 0 || shownRow >= m_conversations.rowCount())
        return {};
    const conversations::Conversation &c
        = m_table->conversations[m_conversations.sourceRow(shownRow)];
    // The conversation's first packet tells whether its frames are tagged.
    conversations::ExpressionContext context;
    decode::PacketRecord first;
    if (m_model.snapshot().packetRecord(c.firstPacket, first)) {
        const decode::FrameLayout layout = decode::frameLayoutOf(first);
        context.ethernet = layout.ethernet();
        context.tagged = layout.tags > 0;
    }
    return QString::fromStdString(conversations::conversationExpression(c, context));
}

void ConversationsWindow::showOnlyRow(int shownRow)
{
    const QString expression = expressionOfRow(shownRow);
    if (!expression.isEmpty())
        emit showOnlyExpression(expression);
}

void ConversationsWindow::followRow(int shownRow)
{
    if (!m_table || shownRow < 0 || shownRow >= m_conversations.rowCount())
        return;
    emit followPacket(m_table->conversations[m_conversations.sourceRow(shownRow)].firstPacket);
}
