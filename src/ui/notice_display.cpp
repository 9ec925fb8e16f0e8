#include "ui/notice_display.h"

#include "ui/prompter.h"

#include <QFile>
#include <QString>

namespace {
PromptIcon promptIcon(files::NoticeIcon icon)
{
    // There is no default case, so a value outside these cases also ends at the None return below.
    switch (icon) {
    case files::NoticeIcon::Error:
        return PromptIcon::Error;
    case files::NoticeIcon::Question:
        return PromptIcon::Question;
    case files::NoticeIcon::None:
        break;
    }
    return PromptIcon::None;
}
} // namespace

void showNotice(QWidget *parent, const files::Notice &notice)
{
    Prompter &prompter = Prompter::current();
    if (notice.beep)
        prompter.beep();
    // Paths inside a notice are in the file system's encoding.
    prompter.message(
        parent, QFile::decodeName(QByteArray::fromStdString(notice.text)), promptIcon(notice.icon));
}

void showNotices(QWidget *parent, const std::vector<files::Notice> &notices)
{
    // With WidgetPrompter each message box runs modally, so the next notice appears after the user
    // has closed the one before it.
    for (const files::Notice &notice : notices)
        showNotice(parent, notice);
}

bool askQuestion(QWidget *parent, const files::Question &question)
{
    return Prompter::current().question(
        parent, QString::fromUtf8(question.text), question.yesIsDefault);
}

FilePrompt filePromptFor(const files::FileDialogSetup &setup)
{
    FilePrompt prompt;
    prompt.mode = setup.mode == files::FileDialogSetup::Mode::Save ? FilePrompt::Mode::Save
                                                                 : FilePrompt::Mode::Open;
    prompt.title = QString::fromStdString(setup.title);
    prompt.directory = files::documentsFolder();
    prompt.initialName = QString::fromStdString(setup.initialName);
    prompt.nameFilters = files::qtNameFilters(setup);
    if (!prompt.nameFilters.isEmpty())
        prompt.selectedNameFilter = prompt.nameFilters.constFirst();
    prompt.defaultSuffix = QString::fromStdString(setup.defaultSuffix);
    prompt.confirmOverwrite = setup.confirmOverwrite;
    return prompt;
}

std::string askFilePath(QWidget *parent, const files::FileDialogSetup &setup)
{
    const QString chosen = Prompter::current().filePath(parent, filePromptFor(setup));
    return chosen.isEmpty() ? std::string() : QFile::encodeName(chosen).toStdString();
}
