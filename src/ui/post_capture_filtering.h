// "Post Capture Filtering" (template 134): asks for the text every row that
// stays in the event list must contain.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class CPostCaptureFiltering : public QDialog
{
    Q_OBJECT
public:
    enum Control { IDC_OK = 1, IDC_CANCEL = 2, IDC_FILTER_TEXT = 1028 };
    static constexpr int kMaximumTextLength = 1024;

    explicit CPostCaptureFiltering(QWidget *parent = nullptr);

    // The text as typed (not trimmed); valid after OK.
    QString filterText() const { return m_filterText; }
    QLineEdit *filterEdit() const { return m_edit; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void accept() override;

private:
    QLineEdit *m_edit = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_filterText;
};
