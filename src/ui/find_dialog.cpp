/*
 * Builds the find dialog and keeps its search history. The constructor with a caption and height
 * lays out the controls for this dialog and for derived ones, which add their own through place.
 * The combo box holds the history: it is loaded on construction, extended when a search is
 * accepted, and emptied by the clear button. Controls placed with an id can be fetched again
 * through control.
 */
#include "ui/find_dialog.h"

#include "ui/dialog_units.h"
#include "ui/list_tools_texts.h"
#include "ui/mru_combo_box.h"
#include "eventlist/search_blanks.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kWidthUnits = 295;
constexpr int kHeightUnits = 61;
} // namespace

CFind::CFind(QWidget *parent)
    : CFind(parent, listtexts::kFindCaption, kHeightUnits)
{ }

CFind::CFind(QWidget *parent, const char *caption, int heightUnits)
    : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(caption));
    // The font comes before any size, since dialog units are computed from it here and again in
    // place.
    setFont(DialogUnits::dialogFont());
    const DialogUnits units(font());
    setFixedSize(units.x(kWidthUnits), units.y(heightUnits));

    m_findText = new CMRUComboBox(this);
    auto *clear = new QPushButton(QString::fromUtf8(listtexts::kClearHistory), this);
    auto *findFirst = new QPushButton(QString::fromUtf8(listtexts::kFindFirst), this);
    auto *cancel = new QPushButton(QString::fromUtf8(listtexts::kCancel), this);
    place(m_findText, 57, 7, 158, 56, IDC_FIND_TEXT);
    place(clear, 218, 7, 14, 14, IDC_CLEAR_HISTORY);
    place(findFirst, 238, 7, 50, 14, IDC_FIND_FIRST);
    place(cancel, 238, 24, 50, 14, IDC_CANCEL);
    place(new QLabel(QString::fromUtf8(listtexts::kFindWhat), this), 7, 9, 45, 8);
    place(new QLabel(QString::fromUtf8(listtexts::kFindNextHint), this), 7, 31, 213, 8);
    // A combo box's template height includes its drop-down list.
    m_findText->resize(m_findText->width(), m_findText->sizeHint().height());

    // Enter starts the search. The other buttons give up auto-default, or they would take over
    // Enter while they have the focus.
    findFirst->setDefault(true);
    clear->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(findFirst, &QPushButton::clicked, this, &CFind::accept);
    connect(cancel, &QPushButton::clicked, this, &CFind::reject);
    connect(clear, &QPushButton::clicked, this, &CFind::clearHistory);

    // The history, newest first; the edit field shows the most recent text.
    m_findText->setMRURegKey(QString::fromUtf8(listtexts::kFindHistorySection));
    m_findText->setMRUValueFormat(QString::fromUtf8(listtexts::kHistoryValueFormat));
    m_findText->setAutoRefreshAfterAdd(true);
    m_findText->setAutoSaveAfterAdd(true);
    // The section and value format are set before the history is loaded, and the list is refreshed
    // before its count is looked at.
    m_findText->loadMRU();
    m_findText->refreshCtrl();
    if (m_findText->count() > 0)
        m_findText->setCurrentIndex(0);
    m_findText->setFocus();
}

void CFind::place(QWidget *widget, int x, int y, int width, int height, int id)
{
    widget->setGeometry(DialogUnits(font()).rect(x, y, width, height));
    // Id 0 marks a control nobody looks up, such as a label. Others get a name like "id1196" and
    // an entry in m_controls.
    if (id) {
        widget->setObjectName(QStringLiteral("id%1").arg(id));
        m_controls[id] = widget;
    }
}

QWidget *CFind::control(int id) const
{
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

void CFind::accept()
{
    QDialog::accept();
    m_searchText = trimSearchBlanks(m_findText->currentText());
    // An empty text is remembered too; the history skips it when it lists and saves.
    m_findText->addToMRU(m_searchText);
}

void CFind::clearHistory()
{
    m_findText->emptyMRU();
    m_findText->refreshCtrl();
    // Saved at once, so the history stays empty even if the dialog is then cancelled.
    m_findText->saveMRU();
}
