/*
 * Keeps one process-wide function that, while set, replaces exec() and supplies the dialog's
 * result code to the caller.
 */
#include "ui/dialog_runner.h"

#include <QDialog>

namespace {
std::function<int(QDialog &)> &runner()
{
    static std::function<int(QDialog &)> installed;
    return installed;
}
} // namespace

int runModalDialog(QDialog &dialog)
{
    return runner() ? runner()(dialog) : dialog.exec();
}

void setModalDialogRunner(std::function<int(QDialog &)> runner_)
{
    runner() = std::move(runner_);
}
