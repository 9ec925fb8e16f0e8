#include "ui/about_dlg.h"

#include "ui/button_images.h"
#include "ui/dialog_units.h"
#include "ui/hyper_link.h"
#include "ui/list_tools_texts.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kWidthUnits = 272;
constexpr int kHeightUnits = 88;
} // namespace

CAboutDlg::CAboutDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(listtexts::kAboutCaption));
    setFont(DialogUnits::dialogFont());
    const DialogUnits units(font());
    setFixedSize(units.x(kWidthUnits), units.y(kHeightUnits));

    auto *icon = new QLabel(this);
    icon->setPixmap(images::programIcon().pixmap(32, 32));
    icon->setScaledContents(true);
    icon->setGeometry(units.rect(7, 17, 20, 20));
    auto *product = new QLabel(QString::fromUtf8(listtexts::kProductLine), this);
    product->setGeometry(units.rect(37, 14, 170, 8));
    auto *version = new QLabel(QString::fromUtf8(listtexts::kVersionLine), this);
    version->setGeometry(units.rect(37, 26, 170, 8));

    const QString address = QString::fromUtf8(listtexts::kVendorAddress);
    m_link = new CHyperLink(address, this);
    m_link->setObjectName(QStringLiteral("id%1").arg(IDC_VENDOR_LINK));
    m_link->setGeometry(units.rect(37, 44, 100, 8));
    m_ok = new QPushButton(QString::fromUtf8(listtexts::kOk), this);
    m_ok->setObjectName(QStringLiteral("id%1").arg(IDC_OK));
    m_ok->setGeometry(units.rect(215, 2, 50, 23));
    m_ok->setDefault(true);
    m_ok->setFlat(true);
    m_ok->setIcon(images::accept());
    m_ok->setToolTip(QString::fromUtf8(listtexts::kCloseWindowTooltip));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    m_link->setURL(address);
    m_link->setUnderline(CHyperLink::UnderlineAlways);
}
