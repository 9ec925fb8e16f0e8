#include "ui/prompter.h"

#include "ui/ui_texts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {
std::unique_ptr<Prompter> &slot()
{
    // Created on first use, so current() works without an earlier install() and doesn't depend on
    // the order in which static objects are initialised.
    static std::unique_ptr<Prompter> prompter = std::make_unique<WidgetPrompter>();
    return prompter;
}

QMessageBox::Icon boxIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The box sizes itself to its text and leaves the window manager to cut a
// longer title short: a row as wide as the title needs keeps it whole. Added
// last, since setting up the box lays it out anew.
void makeRoomForTitle(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const QMargins margins = grid->contentsMargins();
    const int width = messageBoxWidthForTitle(box.windowTitle()) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
        grid->rowCount(), 0, 1, grid->columnCount());
}
} // namespace

int messageBoxWidthForTitle(const QString &title)
{
    // Title bars commonly set their text in bold.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The window menu and the close, minimise and maximise buttons, each about
    // as wide as the bar is high, and the bar's margins.
    const int frameControls = 6 * metrics.height();
    return metrics.horizontalAdvance(title) + frameControls;
}

Prompter &Prompter::current()
{
    return *slot();
}

void Prompter::install(std::unique_ptr<Prompter> prompter)
{
    // Null brings the widget version back, so the slot is never left empty and current() can
    // dereference it. The old prompter is destroyed here, which ends the life of references that
    // current() gave out before.
    slot() = prompter ? std::move(prompter) : std::make_unique<WidgetPrompter>();
}

void WidgetPrompter::message(QWidget *parent, const QString &text, PromptIcon icon, const QString &title)
{
    // The texts keep their "\r\n" line ends; a message box wants plain ones.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QMessageBox box(boxIcon(icon), title.isEmpty() ? QString::fromUtf8(texts::kAppTitle) : title, shown,
                    QMessageBox::Ok, parent);
    // A message may carry a command line or a path the user wants to copy,
    // or another program's output: shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    makeRoomForTitle(box);
    box.exec();
}

bool WidgetPrompter::question(QWidget *parent, const QString &text, bool yesIsDefault)
{
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(texts::kAppTitle), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    makeRoomForTitle(box);
    return box.exec() == QMessageBox::Yes;
}

SaveChoice WidgetPrompter::saveQuestion(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(texts::kAppTitle), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    makeRoomForTitle(box);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChoice::Save;
    case QMessageBox::Discard:
        return SaveChoice::Discard;
    default:
        return SaveChoice::Cancel;
    }
}

QString WidgetPrompter::filePath(QWidget *parent, const FilePrompt &prompt)
{
    QFileDialog dialog(parent, prompt.title, prompt.directory);
    dialog.setAcceptMode(prompt.mode == FilePrompt::Mode::Save ? QFileDialog::AcceptSave
                                                               : QFileDialog::AcceptOpen);
    dialog.setFileMode(prompt.mode == FilePrompt::Mode::Save ? QFileDialog::AnyFile
                                                             : QFileDialog::ExistingFile);
    // The labels are shown as they are; the patterns still pick the files.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(prompt.nameFilters);
    if (!prompt.selectedNameFilter.isEmpty())
        dialog.selectNameFilter(prompt.selectedNameFilter);
    dialog.setDefaultSuffix(prompt.defaultSuffix);
    if (!prompt.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!prompt.initialName.isEmpty())
        dialog.selectFile(prompt.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void WidgetPrompter::beep()
{
    QApplication::beep();
}
