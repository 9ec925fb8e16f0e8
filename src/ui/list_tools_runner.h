// Runs the modal dialogs of the list tools (find, post-capture filter, About):
// exec(), unless a test installed a runner that drives the dialog without
// blocking. An empty runner restores exec().
#pragma once

#include <functional>

class QDialog;

int runListToolDialog(QDialog &dialog);
void setListToolDialogRunner(std::function<int(QDialog &)> runner);
