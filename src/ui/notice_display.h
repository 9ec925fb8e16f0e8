// Shows what the file commands hand back (files::Outcome notices, their
// questions and file dialogs) through the Prompter, so tests can script it.
#pragma once

#include "files/file_dialogs.h"
#include "files/outcome.h"
#include "ui/prompter.h"

#include <string>
#include <vector>

class QWidget;

// One message box: the beep first when the notice asks for it.
void showNotice(QWidget *parent, const files::Notice &notice);
// Every notice, in order.
void showNotices(QWidget *parent, const std::vector<files::Notice> &notices);
// The Yes/No question; true for Yes.
bool askQuestion(QWidget *parent, const files::Question &question);
// What the file dialog that setup describes is opened with, in the user's documents folder.
FilePrompt filePromptFor(const files::FileDialogSetup &setup);
// The file dialog that setup describes, opened in the user's documents folder. The chosen
// path in the file system's own encoding, or empty when cancelled.
std::string askFilePath(QWidget *parent, const files::FileDialogSetup &setup);
