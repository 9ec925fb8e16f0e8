/*
 * Hands a dialog to a process-wide function when one is set, else to its own exec(), and returns
 * the result.
 */
#include "ui/list_tools_runner.h"

#include <QDialog>

namespace {
std::function<int(QDialog &)> &runner()
{
    static std::function<int(QDialog &)> installed;
    return installed;
}
} // namespace

int runListToolDialog(QDialog &dialog)
{
    return runner() ? runner()(dialog) : dialog.exec();
}

void setListToolDialogRunner(std::function<int(QDialog &)> runner_)
{
    runner() = std::move(runner_);
}
