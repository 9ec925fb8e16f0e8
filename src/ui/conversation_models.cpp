#include "ui/conversation_models.h"

#include "conversations/conversation_text.h"

#include <numeric>

using namespace conversations;

ConversationTableModel::ConversationTableModel(Kind kind, QObject *parent)
    : QAbstractTableModel(parent)
    , m_kind(kind)
{ }

std::size_t ConversationTableModel::tableRows() const
{
    if (!m_table)
        return 0;
    return m_kind == Kind::Conversations ? m_table->conversations.size()
                                         : m_table->endpoints.size();
}

void ConversationTableModel::setTable(SharedConversationTable table)
{
    beginResetModel();
    m_table = std::move(table);
    m_order.resize(tableRows());
    std::iota(m_order.begin(), m_order.end(), 0u);
    endResetModel();
}

std::string ConversationTableModel::copyText() const
{
    if (!m_table)
        return {};
    return m_kind == Kind::Conversations ? conversationsText(m_table->conversations, &m_order)
                                         : endpointsText(m_table->endpoints, &m_order);
}

std::function<std::string()> ConversationTableModel::copier() const
{
    return [table = m_table, order = m_order, kind = m_kind]() -> std::string {
        if (!table)
            return {};
        return kind == Kind::Conversations ? conversationsText(table->conversations, &order)
                                           : endpointsText(table->endpoints, &order);
    };
}

int ConversationTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_order.size());
}

int ConversationTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_kind == Kind::Conversations ? int(ConversationColumnCount) : int(EndpointColumnCount);
}

QVariant ConversationTableModel::data(const QModelIndex &index, int role) const
{
    if (!m_table || !index.isValid() || std::size_t(index.row()) >= m_order.size())
        return {};
    const bool number = m_kind == Kind::Conversations ? conversationColumnIsNumber(index.column())
                                                      : endpointColumnIsNumber(index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    std::string text;
    const std::uint32_t row = m_order[std::size_t(index.row())];
    if (m_kind == Kind::Conversations)
        appendConversationCell(text, m_table->conversations[row], index.column());
    else
        appendEndpointCell(text, m_table->endpoints[row], index.column());
    // Server names are the traffic's bytes: shown as received, never as markup.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QVariant ConversationTableModel::headerData(
    int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= columnCount())
        return {};
    return QString::fromLatin1(
        m_kind == Kind::Conversations ? kConversationHeaders[section] : kEndpointHeaders[section]);
}

void ConversationTableModel::sort(int column, Qt::SortOrder order)
{
    if (!m_table || column < 0 || column >= columnCount())
        return;
    const bool ascending = order == Qt::AscendingOrder;
    auto work = [table = m_table, kind = m_kind, column, ascending] {
        return kind == Kind::Conversations
            ? sortedConversations(table->conversations, column, ascending)
            : sortedEndpoints(table->endpoints, column, ascending);
    };
    if (!m_sortRunner) {
        applyOrder(m_table, work());
        return;
    }
    m_sortRunner(
        work, [this, sorted = m_table](Order found) { applyOrder(sorted, std::move(found)); });
}

void ConversationTableModel::applyOrder(const SharedConversationTable &sorted, Order order)
{
    // A table counted again meanwhile shows in first-seen order: the order found was of the old
    // one.
    if (sorted != m_table)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_order = std::move(order);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
