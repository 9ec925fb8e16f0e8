/*
 * Extends the find dialog with five radio buttons built from one table. A button's index in that
 * table is also its id in the button group and its choice number, which is one less than the
 * column it stands for. The base constructor runs first, so its cancel button exists when the tab
 * order is set.
 */
#include "ui/find_in_column.h"

#include "ui/list_tools_texts.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

namespace {
constexpr int kHeightUnits = 138;
constexpr int kChoices = 5; // "No." can't be chosen: the choices are columns 1 to 5

struct RadioTemplate
{
    int id;
    const char *text;
    int y;
};
// The order matters: entry 0 must be column 1 and entry 4 column 5.
const RadioTemplate kRadios[kChoices] = {
    { CFindInColumn::IDC_TIMESTAMP, "Timestamp", 57 },
    { CFindInColumn::IDC_SOURCE, "Source IP", 73 },
    { CFindInColumn::IDC_DEST, "Destination IP", 89 },
    { CFindInColumn::IDC_PROTOCOL, "Protocol", 105 },
    { CFindInColumn::IDC_COMMENTS, "Comments", 121 },
};
} // namespace

CFindInColumn::CFindInColumn(QWidget *parent)
    : CFind(parent, listtexts::kFindInColumnCaption, kHeightUnits)
    , m_columns(new QButtonGroup(this))
{
    for (int choice = 0; choice < kChoices; ++choice) {
        auto *radio = new QRadioButton(QString::fromUtf8(kRadios[choice].text), this);
        place(radio, 65, kRadios[choice].y, 92, 10, kRadios[choice].id);
        m_columns->addButton(radio, choice);
    }
    place(new QLabel(QString::fromUtf8(listtexts::kInColumn), this), 7, 46, 51, 8);
    // The radio buttons follow the text and the buttons in tab order.
    setTabOrder(control(IDC_CANCEL), m_columns->button(0));
}

// No button is checked on construction, so this is -1 until one is chosen.
int CFindInColumn::columnChoice() const
{
    return m_columns->checkedId();
}

// A number without a button, such as -1, leaves the choice as it was.
void CFindInColumn::setColumnChoice(int choice)
{
    if (QAbstractButton *radio = m_columns->button(choice))
        radio->setChecked(true);
}

// Choice 0 gives column 1 and choice 4 gives column 5; choice 5 gives -1.
int CFindInColumn::columnOfChoice(int choice)
{
    return choice >= 0 && choice < kChoices ? choice + 1 : -1;
}

// Column 3 gives choice 2; column 0 gives -1.
int CFindInColumn::choiceOfColumn(int column)
{
    return column >= 1 && column <= kChoices ? column - 1 : -1;
}
