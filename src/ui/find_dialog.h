// "Find" (template 152): asks for the text to find in any column of the event
// list, with the search history shared by both list find dialogs.
#pragma once

#include <QDialog>
#include <QString>

#include <map>

class CMRUComboBox;
class QPushButton;

class CFind : public QDialog
{
    Q_OBJECT
public:
    enum Control {
        IDC_FIND_FIRST = 1,
        IDC_CANCEL = 2,
        IDC_FIND_TEXT = 1196,
        IDC_CLEAR_HISTORY = 1429
    };

    explicit CFind(QWidget *parent = nullptr);

    // The confirmed search text, trimmed of blanks at both ends; valid after OK.
    QString searchText() const { return m_searchText; }
    CMRUComboBox *findText() const { return m_findText; }
    // The control with the given id, or null.
    QWidget *control(int id) const;

public slots:
    // Find First: ends the dialog with OK and adds the trimmed text to the history.
    void accept() override;
    // Button "C": empties the history; the typed text stays.
    void clearHistory();

protected:
    // The controls both find dialogs share, on a dialog of the given caption and height.
    CFind(QWidget *parent, const char *caption, int heightUnits);
    // Places a control by its template position and size in dialog units.
    void place(QWidget *widget, int x, int y, int width, int height, int id = 0);

private:
    CMRUComboBox *m_findText = nullptr;
    std::map<int, QWidget *> m_controls;
    QString m_searchText;
};
