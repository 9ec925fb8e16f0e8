// What the window says about the list it shows: the file named in the
// title, the rows a filter left, and the hint row of a list without rows.
#include "ui/tidewell_dlg.h"

#include "eventlist/event_list_model.h"
#include "ui/dialog_units.h"
#include "ui/ui_texts.h"

#include <QFile>
#include <QLabel>

#include <algorithm>
#include <filesystem>

bool CTidewellDlg::showHintRowIfEmpty()
{
    if (m_model->rowCount() != 0)
        return false;
    m_model->showHintRow();
    autosizeColumns(); // the columns of the last rows may cut its text
    return true;
}

void CTidewellDlg::setShownFile(const std::string &path)
{
    m_savedCopyPath = path;
    m_shownFileName = path.empty() ? QString()
                                   : QFile::decodeName(QByteArray::fromStdString(
                                       std::filesystem::path(path).filename().string()));
    const QString title = QString::fromUtf8(texts::kAppTitle);
    if (m_shownFileName.isEmpty()) {
        setWindowTitle(title);
        return;
    }
    // "[*]" in a title is Qt's modified mark; a file's name shows it as it is.
    QString name = m_shownFileName;
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(QString::fromUtf8(texts::kTitleWithFile).arg(name, title));
}

void CTidewellDlg::updateEventListLabel()
{
    if (!m_eventListLabel)
        return;
    const int shown = m_model->isHintRowShown() ? 0 : m_model->rowCount();
    m_eventListLabel->setText(m_filterActive ? QString::fromUtf8(texts::kEventListFiltered)
                                                   .arg(shown)
                                                   .arg(m_model->recordOffsets().size())
                                             : QString::fromUtf8(texts::kEventListLabel));
    // The longer text widens the label; the menu hint beside it moves right when it must.
    QRect label = m_eventListLabelPlace;
    label.setWidth(std::max(label.width(), m_eventListLabel->sizeHint().width()));
    m_eventListLabel->setGeometry(label);
    QRect hint = m_menuHintLabelPlace;
    const int gap = DialogUnits(font()).x(4);
    if (label.right() + gap > hint.left())
        hint.moveLeft(label.right() + gap);
    m_menuHintLabel->setGeometry(hint);
}
