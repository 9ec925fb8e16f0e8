#include "ui/expression_dialog.h"

#include "ui/button_images.h"
#include "ui/dialog_units.h"
#include "ui/list_tools_texts.h"
#include "ui/mru_combo_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kWidthUnits = 295;
constexpr int kHeightUnits = 62;

void prepareHistory(CMRUComboBox &box)
{
    box.setMRURegKey(QString::fromUtf8(listtexts::kExpressionHistorySection));
    box.setMRUValueFormat(QString::fromUtf8(listtexts::kHistoryValueFormat));
    box.setAutoRefreshAfterAdd(true);
    box.setAutoSaveAfterAdd(true);
}
} // namespace

CExpressionDialog::CExpressionDialog(Purpose purpose, const QString &offered, QWidget *parent)
    : QDialog(parent)
    , m_purpose(purpose)
    , m_offered(offered)
{
    const bool listFilter = purpose == Purpose::ListFilter;
    setWindowTitle(QString::fromUtf8(
        listFilter ? listtexts::kExpressionCaption : listtexts::kCaptureExpressionCaption));
    setFont(DialogUnits::dialogFont());
    const DialogUnits units(font());
    setFixedSize(units.x(kWidthUnits), units.y(kHeightUnits));

    m_box = new CMRUComboBox(this);
    m_box->lineEdit()->setMaxLength(kMaximumTextLength);
    // Enter is OK, not a new item of the list.
    m_box->setInsertPolicy(QComboBox::NoInsert);
    m_ok = new QPushButton(QString::fromUtf8(listtexts::kOk), this);
    auto *cancel = new QPushButton(QString::fromUtf8(listtexts::kCancel), this);
    auto *label = new QLabel(QString::fromUtf8(listtexts::kExpressionLabel), this);
    auto *explanation
        = new QLabel(QString::fromUtf8(listFilter ? listtexts::kExpressionExplanation
                                                  : listtexts::kCaptureExpressionExplanation),
            this);
    label->setGeometry(units.rect(7, 9, 45, 8));
    m_box->setGeometry(units.rect(57, 7, 158, 12));
    m_ok->setGeometry(units.rect(238, 7, 50, 14));
    cancel->setGeometry(units.rect(238, 24, 50, 14));
    explanation->setGeometry(units.rect(7, 26, 225, 32));
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_box->resize(m_box->width(), m_box->sizeHint().height());
    m_ok->setIcon(images::accept());
    m_ok->setToolTip(QString::fromUtf8(listtexts::kAcceptTooltip));
    cancel->setIcon(images::cancel());
    cancel->setToolTip(QString::fromUtf8(listtexts::kCancelTooltip));
    m_ok->setDefault(true);
    cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &CExpressionDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CExpressionDialog::reject);

    if (listFilter) {
        auto *clear = new QPushButton(QString::fromUtf8(listtexts::kClearHistory), this);
        clear->setGeometry(units.rect(218, 7, 14, 14));
        clear->setAutoDefault(false);
        connect(clear, &QPushButton::clicked, this, &CExpressionDialog::clearHistory);
        prepareHistory(*m_box);
        m_box->loadMRU();
        m_box->refreshCtrl();
        // The capture's own filter comes first, once.
        if (!m_offered.isEmpty()) {
            const int already
                = m_box->findText(m_offered, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (already >= 0)
                m_box->removeItem(already);
            m_box->insertItem(0, m_offered);
        }
        if (m_box->count() > 0)
            m_box->setCurrentIndex(0);
    } else {
        m_box->setEditText(m_offered);
    }
    m_box->setFocus();
}

void CExpressionDialog::accept()
{
    const QString typed = m_box->currentText().trimmed();
    if (m_check && !m_check(typed))
        return;
    m_expression = typed;
    QDialog::accept();
    if (m_purpose == Purpose::ListFilter && !m_expression.isEmpty())
        m_box->addToMRU(m_expression);
}

void CExpressionDialog::clearHistory()
{
    m_box->emptyMRU();
    m_box->refreshCtrl();
    m_box->saveMRU();
}

void CExpressionDialog::addToHistory(const QString &text)
{
    CMRUComboBox box;
    prepareHistory(box);
    box.loadMRU();
    box.addToMRU(text);
}
