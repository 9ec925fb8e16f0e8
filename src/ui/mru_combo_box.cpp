/*
 * Keeps a fixed-length list of texts, latest first, in the settings store and offers it in an
 * editable combo box. The section and value format must be set before loadMRU() or addToMRU(),
 * since the history is built from them. Adding changes the list in memory; refreshing the
 * drop-down and saving follow only when their flags are on.
 */
#include "ui/mru_combo_box.h"

#include "capture/settings_store.h"

#include <QLineEdit>

CMyRecentFileList::CMyRecentFileList(int size, const QString &section, const QString &valueFormat)
    : m_entries(std::size_t(size > 0 ? size : 0)), m_section(section), m_valueFormat(valueFormat)
{
}

QString CMyRecentFileList::valueName(int index) const
{
    // Stored numbers start at 1: with the format "Query #%d", index 0 becomes "Query #1".
    QString name = m_valueFormat;
    return name.replace(QLatin1String("%d"), QString::number(index + 1));
}

void CMyRecentFileList::remove(int index)
{
    if (index < 0 || index >= size())
        return;
    m_entries.erase(m_entries.begin() + index);
    // An empty text at the end keeps the number of slots fixed.
    m_entries.emplace_back();
}

void CMyRecentFileList::add(const QString &text)
{
    if (m_entries.empty())
        return;
    // Cut before comparing, so an overlong text matches its stored, already shortened form.
    const QString entry = text.left(CMRUComboBox::kMaximumTextLength);
    // Without a match the last slot is overwritten and the oldest text drops out. From A, B, C,
    // adding B gives B, A, C, while adding D gives D, A, B.
    int found = size() - 1;
    for (int i = 0; i < size() - 1; ++i) {
        if (m_entries[std::size_t(i)] == entry) { // case-sensitive on purpose
            found = i;
            break;
        }
    }
    for (int i = found; i > 0; --i)
        m_entries[std::size_t(i)] = m_entries[std::size_t(i - 1)];
    m_entries[0] = entry;
}

void CMyRecentFileList::readList()
{
    QSettings &store = settings::store();
    store.beginGroup(m_section);
    for (int i = 0; i < size(); ++i)
        m_entries[std::size_t(i)] = store.value(valueName(i), QString()).toString();
    store.endGroup();
}

void CMyRecentFileList::writeList() const
{
    QSettings &store = settings::store();
    // Empty entries are not written, so old values have to go first or removed texts would come
    // back on the next read.
    store.remove(m_section);
    store.beginGroup(m_section);
    for (int i = 0; i < size(); ++i) {
        if (!m_entries[std::size_t(i)].isEmpty())
            store.setValue(valueName(i), m_entries[std::size_t(i)]);
    }
    store.endGroup();
    store.sync();
}

CMRUComboBox::CMRUComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(kMaximumEntries);
    lineEdit()->setMaxLength(kMaximumTextLength);
}

CMRUComboBox::~CMRUComboBox()
{
    if (m_saveOnDestroy)
        saveMRU();
}

void CMRUComboBox::setMRURegKey(const QString &section)
{
    m_section = section;
    m_parametersChanged = true;
}

bool CMRUComboBox::setMRUValueFormat(const QString &format)
{
    if (!format.contains(QLatin1String("%d")))
        return false;
    m_valueFormat = format;
    m_parametersChanged = true;
    return true;
}

bool CMRUComboBox::setAutoSaveAfterAdd(bool on)
{
    const bool previous = m_saveAfterAdd;
    m_saveAfterAdd = on;
    return previous;
}

bool CMRUComboBox::setAutoRefreshAfterAdd(bool on)
{
    const bool previous = m_refreshAfterAdd;
    m_refreshAfterAdd = on;
    return previous;
}

bool CMRUComboBox::parametersValid() const
{
    return !m_section.isEmpty() && m_valueFormat.contains(QLatin1String("%d")) && kMaximumEntries > 0;
}

bool CMRUComboBox::allocateHistory()
{
    if (!parametersValid())
        return false;
    auto fresh = std::make_unique<CMyRecentFileList>(kMaximumEntries, m_section, m_valueFormat);
    if (m_history) {
        // Entries in memory carry over, so changing the section or format does not lose them.
        for (int i = 0; i < std::min(m_history->size(), fresh->size()); ++i)
            (*fresh)[i] = (*m_history)[i];
    }
    m_history = std::move(fresh);
    m_parametersChanged = false;
    return true;
}

bool CMRUComboBox::loadMRU()
{
    if (!allocateHistory())
        return false;
    m_history->readList();
    return true;
}

void CMRUComboBox::refreshCtrl()
{
    // clear() empties the edit field too, so the typed text is saved here and put back at the end.
    const QString typed = currentText();
    clear();
    if (m_history) {
        for (int i = 0; i < m_history->size(); ++i) {
            if (!(*m_history)[i].isEmpty())
                addItem((*m_history)[i]);
        }
    }
    setEditText(typed);
}

bool CMRUComboBox::addToMRU(const QString &text)
{
    if (!m_history && !allocateHistory())
        return false;
    m_history->add(text);
    if (m_refreshAfterAdd)
        refreshCtrl();
    if (m_saveAfterAdd)
        saveMRU();
    return true;
}

void CMRUComboBox::emptyMRU()
{
    if (!m_history)
        return;
    // Runs from the end because remove() pulls later entries forward; counting up would skip some.
    // The store keeps its values until the next save.
    for (int i = m_history->size() - 1; i >= 0; --i)
        m_history->remove(i);
}

bool CMRUComboBox::saveMRU()
{
    if (!m_history || !parametersValid())
        return false;
    // The history writes under the section and format it was built with, so a change needs a
    // rebuild before writing.
    if (m_parametersChanged && !allocateHistory())
        return false;
    m_history->writeList();
    return true;
}
