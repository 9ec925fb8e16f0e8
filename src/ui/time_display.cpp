#include "ui/time_display.h"

#include "capture/settings_store.h"
#include "ui/command_ids.h"
#include "ui/command_texts.h"

#include <QActionGroup>

using namespace ids;

namespace {

const QString kTimeDisplayKey = QStringLiteral("Settings/TimeDisplay");

struct FormEntry
{
    decode::TimeForm form;
    int command;
    const char *stored; // the value in the settings
};

const FormEntry kForms[] = {
    { decode::TimeForm::DateAndTime, ID_TIME_DATE, "date" },
    { decode::TimeForm::SinceFirst, ID_TIME_SINCE_FIRST, "first" },
    { decode::TimeForm::SincePrevious, ID_TIME_SINCE_PREVIOUS, "previous" },
    { decode::TimeForm::SinceReference, ID_TIME_SINCE_REFERENCE, "reference" },
};

const int kMenuCommands[] = {
    ID_TIME_DATE,
    ID_TIME_SINCE_FIRST,
    ID_TIME_SINCE_PREVIOUS,
    ID_TIME_SINCE_REFERENCE,
    0,
    ID_SET_TIME_REFERENCE,
};

} // namespace

const std::span<const int> kTimeDisplayMenu(kMenuCommands);

decode::TimeForm timeDisplayForm()
{
    const QString stored = settings::store().value(kTimeDisplayKey).toString();
    for (const FormEntry &entry : kForms) {
        if (stored == QLatin1String(entry.stored))
            return entry.form;
    }
    return decode::TimeForm::DateAndTime; // absent or not a value this program writes
}

void setTimeDisplayForm(decode::TimeForm form)
{
    for (const FormEntry &entry : kForms) {
        if (entry.form == form)
            settings::store().setValue(kTimeDisplayKey, QString::fromLatin1(entry.stored));
    }
    settings::store().sync();
}

std::optional<decode::TimeForm> timeFormOfCommand(int command)
{
    for (const FormEntry &entry : kForms) {
        if (entry.command == command)
            return entry.form;
    }
    return std::nullopt;
}

QMenu *addTimeDisplayMenu(QMenu *menu)
{
    QMenu *submenu = menu->addMenu(commandText(ID_TIME_DISPLAY));
    submenu->menuAction()->setData(ID_TIME_DISPLAY);
    auto *group = new QActionGroup(submenu);
    group->setExclusive(true);
    for (const int command : kTimeDisplayMenu) {
        if (command == 0) {
            submenu->addSeparator();
            continue;
        }
        QAction *action = submenu->addAction(commandText(command));
        action->setData(command);
        if (isToggleCommand(command)) {
            action->setCheckable(true);
            action->setChecked(toggleCommandIsOn(command));
            group->addAction(action);
        }
    }
    return submenu;
}
