// A combo box with an edit field whose list shows the most recent search
// texts, newest first, kept in a section of the settings store.
#pragma once

#include <QComboBox>
#include <QString>

#include <memory>
#include <vector>

// The history entries; entry 0 is the most recent, empty strings are unfilled places.
class CMyRecentFileList
{
public:
    CMyRecentFileList(int size, const QString &section, const QString &valueFormat);
    virtual ~CMyRecentFileList() = default;

    virtual void remove(int index);
    virtual void add(const QString &text);
    virtual void readList(); // from the settings store
    virtual void writeList() const; // to the settings store

    int size() const { return int(m_entries.size()); }
    const QString &operator[](int index) const { return m_entries[std::size_t(index)]; }
    QString &operator[](int index) { return m_entries[std::size_t(index)]; }

private:
    QString valueName(int index) const;

    std::vector<QString> m_entries;
    QString m_section;
    QString m_valueFormat;
};

class CMRUComboBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int kMaximumEntries = 25;
    static constexpr int kMaximumTextLength = 1023;

    explicit CMRUComboBox(QWidget *parent = nullptr);
    ~CMRUComboBox() override; // saves when save-on-destroy is set

    void setMRURegKey(const QString &section);
    bool setMRUValueFormat(const QString &format); // false unless it contains "%d"
    bool setAutoSaveAfterAdd(bool on); // returns the previous value
    bool setAutoRefreshAfterAdd(bool on); // returns the previous value
    bool loadMRU();
    void refreshCtrl();
    bool addToMRU(const QString &text);
    void emptyMRU();
    bool saveMRU();

    // The history, or null before it was first needed.
    const CMyRecentFileList *history() const { return m_history.get(); }

private:
    bool parametersValid() const;
    bool allocateHistory();

    std::unique_ptr<CMyRecentFileList> m_history;
    QString m_section;
    QString m_valueFormat;
    bool m_saveOnDestroy = true;
    bool m_saveAfterAdd = false;
    bool m_refreshAfterAdd = false;
    bool m_parametersChanged = false;
};
