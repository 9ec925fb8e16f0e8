/*
 * Asks for a text to find inside packets and remembers earlier ones. The constructor places the
 * controls in dialog units and fills the combo box from this dialog's own history section. Find
 * First stores the trimmed text, adds it to the history and closes the dialog; the "C" button
 * empties the history without closing it.
 */
#include "ui/find_in_packet.h"

#include "ui/dialog_units.h"
#include "ui/mru_combo_box.h"
#include "eventlist/search_blanks.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr char kCaption[] = "Find in IP Packet";
constexpr char kValueFormat[] = "Query #%d";
constexpr int kWidthUnits = 295;
constexpr int kHeightUnits = 46;
} // namespace

CFindInPacket::CFindInPacket(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    // Must come before the units are made, because they are measured from this font.
    setFont(DialogUnits::dialogFont());
    const DialogUnits units(font());
    setFixedSize(units.x(kWidthUnits), units.y(kHeightUnits));

    (new QLabel(QStringLiteral("Find what:"), this))->setGeometry(units.rect(7, 9, 45, 8));
    m_findWhat = new CMRUComboBox(this);
    QRect comboPlace = units.rect(57, 7, 158, 56);
    comboPlace.setHeight(
        m_findWhat->sizeHint().height()); // the template's height includes the drop-down
    m_findWhat->setGeometry(comboPlace);
    m_clearHistory = new QPushButton(QStringLiteral("C"), this);
    m_clearHistory->setGeometry(units.rect(218, 7, 14, 14));
    // Without this the button would become the default one on getting the focus, and Enter would
    // clear the history instead of searching.
    m_clearHistory->setAutoDefault(false);
    m_findFirst = new QPushButton(QStringLiteral("Find First"), this);
    m_findFirst->setGeometry(units.rect(238, 7, 50, 14));
    m_findFirst->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(units.rect(238, 24, 50, 14));
    m_cancel->setAutoDefault(false);
    (new QLabel(QStringLiteral("Search for text inside a packet."), this))
        ->setGeometry(units.rect(7, 31, 132, 8));

    connect(m_clearHistory, &QPushButton::clicked, this, &CFindInPacket::onClearHistory);
    connect(m_findFirst, &QPushButton::clicked, this, &CFindInPacket::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CFindInPacket::reject);

    m_findWhat->setMRURegKey(QString::fromLatin1(kHistorySection));
    m_findWhat->setMRUValueFormat(QString::fromLatin1(kValueFormat));
    m_findWhat->setAutoRefreshAfterAdd(true);
    m_findWhat->setAutoSaveAfterAdd(true);
    // The section and value format are in place before the load; the refresh then comes before the
    // count is read.
    m_findWhat->loadMRU();
    m_findWhat->refreshCtrl();
    if (m_findWhat->count() > 0) { // the edit field shows the most recent text
        m_findWhat->setCurrentIndex(0);
        m_findWhat->setEditText(m_findWhat->itemText(0));
    }
    m_findWhat->setFocus();
}

// Knows the three push buttons only. IDC_FIND_WHAT is the combo box, so it gives null here, as any
// other id does.
QPushButton *CFindInPacket::button(int id) const
{
    switch (id) {
    case IDC_CLEAR_HISTORY:
        return m_clearHistory;
    case IDC_FIND_FIRST:
        return m_findFirst;
    case IDC_CANCEL:
        return m_cancel;
    default:
        return nullptr;
    }
}

// The text is stored before the dialog closes, so a slot connected to accepted() already reads the
// new one.
void CFindInPacket::accept()
{
    m_text = trimSearchBlanks(m_findWhat->currentText());
    m_findWhat->addToMRU(m_text);
    QDialog::accept();
}

// Saving right after emptying makes the change last even when the dialog is cancelled.
void CFindInPacket::onClearHistory()
{
    m_findWhat->emptyMRU();
    m_findWhat->refreshCtrl();
    m_findWhat->saveMRU();
}
