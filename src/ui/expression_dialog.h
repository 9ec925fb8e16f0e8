// Asks for a capture filter expression: the one the event list is narrowed
// by (with its own search history), or the one a capture adds to the
// Capture Filtering choices (the stored value). OK asks the caller's check
// (libpcap's compiler) first: a refused expression leaves the dialog open.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class CMRUComboBox;
class QPushButton;

class CExpressionDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Purpose { ListFilter, Capture };
    static constexpr int kMaximumTextLength = 1023; // as a history entry holds

    // ListFilter: the history's drop-down list starts with offered (the
    // capture's filter, when it has one), the edit field shows the first
    // entry. Capture: the edit field holds offered.
    CExpressionDialog(Purpose purpose, const QString &offered, QWidget *parent = nullptr);

    // Called on OK with the trimmed expression; false (after it said why)
    // keeps the dialog open. Without one every expression is taken.
    void setCheck(std::function<bool(const QString &)> check) { m_check = std::move(check); }

    // The expression, trimmed of blanks at both ends; valid after OK.
    QString expression() const { return m_expression; }
    CMRUComboBox *expressionBox() const { return m_box; }
    QPushButton *okButton() const { return m_ok; }
    // Remembers text in the list filter's history (an expression entered
    // elsewhere, such as one that shows a conversation).
    static void addToHistory(const QString &text);

public slots:
    // OK: adds the expression to the history (ListFilter) and ends with OK.
    void accept() override;
    void clearHistory(); // button "C"

private:
    Purpose m_purpose;
    CMRUComboBox *m_box = nullptr;
    QPushButton *m_ok = nullptr;
    QString m_offered;
    std::function<bool(const QString &)> m_check;
    QString m_expression;
};
