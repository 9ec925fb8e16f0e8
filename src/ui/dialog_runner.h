// Runs the secondary modal dialogs (viewer, find, post-capture filter, About):
// exec(), unless a test installed a runner that drives the dialog without
// blocking. An empty runner restores exec().
#pragma once

#include <functional>

class QDialog;

int runModalDialog(QDialog &dialog);
void setModalDialogRunner(std::function<int(QDialog &)> runner);
