// The one seam through which every modal message, question and file dialog
// passes, so tests can script the answers instead of blocking on a dialog.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

class QWidget;

enum class PromptIcon { None, Information, Warning, Error, Question };

// The answers to the question asked before unsaved packets would be lost.
enum class SaveChoice { Save, Discard, Cancel };

struct FilePrompt
{
    enum class Mode { Open, Save } mode = Mode::Open;
    QString title;
    QString directory;
    QString initialName;
    QStringList nameFilters;
    QString selectedNameFilter; // the one the dialog opens on; empty leaves it to the dialog
    QString defaultSuffix;
    bool confirmOverwrite = true;
};

class Prompter
{
public:
    virtual ~Prompter() = default;

    // A message box with an OK button.
    virtual void message(QWidget *parent, const QString &text, PromptIcon icon = PromptIcon::None,
                         const QString &title = QString()) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(QWidget *parent, const QString &text, bool yesIsDefault) = 0;
    // A question with Save, Discard and Cancel buttons; Save is the default,
    // Escape and the close box answer Cancel.
    virtual SaveChoice saveQuestion(QWidget *parent, const QString &text) = 0;
    // The chosen path, or empty when cancelled.
    virtual QString filePath(QWidget *parent, const FilePrompt &prompt) = 0;
    // The simple system beep.
    virtual void beep() = 0;

    // The prompter in use: real dialogs unless a test installed another.
    static Prompter &current();
    static void install(std::unique_ptr<Prompter> prompter);
};

// The width a message box needs to show title whole in its title bar,
// the frame's own buttons included.
int messageBoxWidthForTitle(const QString &title);

// Real Qt dialogs.
class WidgetPrompter : public Prompter
{
public:
    void message(QWidget *parent, const QString &text, PromptIcon icon, const QString &title) override;
    bool question(QWidget *parent, const QString &text, bool yesIsDefault) override;
    SaveChoice saveQuestion(QWidget *parent, const QString &text) override;
    QString filePath(QWidget *parent, const FilePrompt &prompt) override;
    void beep() override;
};

// Records every prompt and answers from queues; for tests.
class ScriptedPrompter : public Prompter
{
public:
    struct Shown
    {
        QString text;
        PromptIcon icon;
    };
    std::vector<Shown> messages;
    std::vector<QString> questions;
    std::vector<QString> saveQuestions;
    std::vector<FilePrompt> filePrompts;
    int beeps = 0;
    std::deque<bool> answers; // for question(); No when empty
    std::deque<SaveChoice> saveChoices; // for saveQuestion(); then unscriptedSaveChoice
    SaveChoice unscriptedSaveChoice = SaveChoice::Cancel;
    std::deque<QString> paths; // for filePath(); cancel when empty

    void message(QWidget *, const QString &text, PromptIcon icon, const QString &) override
    {
        messages.push_back({ text, icon });
    }
    bool question(QWidget *, const QString &text, bool) override
    {
        questions.push_back(text);
        if (answers.empty())
            return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    SaveChoice saveQuestion(QWidget *, const QString &text) override
    {
        saveQuestions.push_back(text);
        if (saveChoices.empty())
            return unscriptedSaveChoice;
        const SaveChoice choice = saveChoices.front();
        saveChoices.pop_front();
        return choice;
    }
    QString filePath(QWidget *, const FilePrompt &prompt) override
    {
        filePrompts.push_back(prompt);
        if (paths.empty())
            return QString();
        QString path = paths.front();
        paths.pop_front();
        return path;
    }
    void beep() override { ++beeps; }
    QString lastMessage() const { return messages.empty() ? QString() : messages.back().text; }
};
