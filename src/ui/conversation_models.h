// The two tables of the Conversations window as item models: cells from the
// conversation engine's texts, sorting by value (the engine's order, ties in
// first-seen order), and the Copy text of the rows as shown.
#pragma once

#include "conversations/conversation_table.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <vector>

// Shared by both models: the table they show.
using SharedConversationTable = std::shared_ptr<const conversations::ConversationTable>;

class ConversationTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class Kind { Conversations, Endpoints };
    explicit ConversationTableModel(Kind kind, QObject *parent = nullptr);

    void setTable(SharedConversationTable table);
    // The Copy text: the header line, then the rows in the order shown.
    std::string copyText() const;
    // Makes the same text later, on any thread, whatever the model shows by then.
    std::function<std::string()> copier() const;
    // The row of the table behind a shown row.
    std::uint32_t sourceRow(int shownRow) const { return m_order[std::size_t(shownRow)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    // Runs a sort's work (whose cost grows with the rows) and then hands
    // its order to done on this thread; none: at once.
    using Order = std::vector<std::uint32_t>;
    using SortRunner
        = std::function<void(std::function<Order()> work, std::function<void(Order)> done)>;
    void setSortRunner(SortRunner runner) { m_sortRunner = std::move(runner); }

private:
    std::size_t tableRows() const;

    Kind m_kind;
    SharedConversationTable m_table;
    void applyOrder(const SharedConversationTable &sorted, Order order);

    std::vector<std::uint32_t> m_order; // shown row -> table row
    SortRunner m_sortRunner;
};
