// "Find in IP Packet" (dialog 153): asks for the text to look for in the
// captured packets' bytes, with the history of earlier texts.
#pragma once

#include <QDialog>
#include <QString>

class CMRUComboBox;
class QPushButton;

class CFindInPacket : public QDialog
{
    Q_OBJECT
public:
    enum Control {
        IDC_FIND_WHAT = 1196,
        IDC_CLEAR_HISTORY = 1429,
        IDC_FIND_FIRST = 1,
        IDC_CANCEL = 2
    };

    // The history section of this dialog in the settings store.
    static constexpr char kHistorySection[] = "Find in Packet MRU";

    explicit CFindInPacket(QWidget *parent = nullptr);

    // The text confirmed with Find First, blanks trimmed from both ends.
    const QString &text() const { return m_text; }
    CMRUComboBox *findWhat() const { return m_findWhat; }
    QPushButton *button(int id) const;

public slots:
    void accept() override;
    void onClearHistory(); // "C"

private:
    CMRUComboBox *m_findWhat = nullptr;
    QPushButton *m_clearHistory = nullptr;
    QPushButton *m_findFirst = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_text;
};
