// "Find in a column" (template 133): the find dialog plus a choice of the one
// column to search, Timestamp to Comments.
#pragma once

#include "ui/find_dialog.h"

class QButtonGroup;

class CFindInColumn : public CFind
{
    Q_OBJECT
public:
    enum Control {
        IDC_TIMESTAMP = 1023,
        IDC_SOURCE = 1024,
        IDC_DEST = 1025,
        IDC_PROTOCOL = 1026,
        IDC_COMMENTS = 1027
    };

    explicit CFindInColumn(QWidget *parent = nullptr);

    // The chosen radio button: 0 for "Timestamp" to 4 for "Comments", -1 for none.
    int columnChoice() const;
    void setColumnChoice(int choice);
    // The event list column (1 to 5) of a radio choice, and back; -1 outside.
    static int columnOfChoice(int choice);
    static int choiceOfColumn(int column);

private:
    QButtonGroup *m_columns = nullptr;
};
