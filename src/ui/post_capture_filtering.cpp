#include "ui/post_capture_filtering.h"

#include "ui/button_images.h"
#include "ui/dialog_units.h"
#include "ui/list_tools_texts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kWidthUnits = 282;
constexpr int kHeightUnits = 66;
} // namespace

CPostCaptureFiltering::CPostCaptureFiltering(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(listtexts::kFilterCaption));
    setFont(DialogUnits::dialogFont());
    const DialogUnits units(font());
    setFixedSize(units.x(kWidthUnits), units.y(kHeightUnits));

    m_ok = new QPushButton(QString::fromUtf8(listtexts::kOk), this);
    m_cancel = new QPushButton(QString::fromUtf8(listtexts::kCancel), this);
    m_edit = new QLineEdit(this);
    auto *explanation = new QLabel(QString::fromUtf8(listtexts::kFilterExplanation), this);
    m_ok->setGeometry(units.rect(225, 7, 50, 23));
    m_cancel->setGeometry(units.rect(225, 36, 50, 23));
    m_edit->setGeometry(units.rect(7, 45, 166, 14));
    explanation->setGeometry(units.rect(7, 7, 213, 33));
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ok->setObjectName(QStringLiteral("id%1").arg(IDC_OK));
    m_cancel->setObjectName(QStringLiteral("id%1").arg(IDC_CANCEL));
    m_edit->setObjectName(QStringLiteral("id%1").arg(IDC_FILTER_TEXT));
    m_edit->setMaxLength(kMaximumTextLength);

    // Flat buttons with their image left of the caption.
    m_ok->setIcon(images::accept());
    m_ok->setToolTip(QString::fromUtf8(listtexts::kAcceptTooltip));
    m_cancel->setIcon(images::cancel());
    m_cancel->setToolTip(QString::fromUtf8(listtexts::kCancelTooltip));
    for (QPushButton *button : { m_ok, m_cancel })
        button->setFlat(true);
    // Enter in the edit field means OK, as in every dialog.
    m_ok->setDefault(true);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &CPostCaptureFiltering::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CPostCaptureFiltering::reject);
    m_edit->setFocus();
}

void CPostCaptureFiltering::accept()
{
    // Stored before QDialog::accept(), which closes the dialog and emits accepted(), so the text
    // is ready for whoever reacts to that.
    m_filterText = m_edit->text();
    QDialog::accept();
}
