// The About box (template 100): the product line, the version and a link to
// the vendor's web site.
#pragma once

#include <QDialog>

class CHyperLink;
class QPushButton;

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    enum Control { IDC_OK = 1, IDC_VENDOR_LINK = 1017 };

    explicit CAboutDlg(QWidget *parent = nullptr);

    CHyperLink *link() const { return m_link; }
    QPushButton *okButton() const { return m_ok; }

private:
    CHyperLink *m_link = nullptr;
    QPushButton *m_ok = nullptr;
};
