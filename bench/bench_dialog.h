// The main dialog over a large capture, for the list benches: settings and a
// working file (a link to the capture, which the dialog may delete) in a
// temporary folder, a scripted prompter, and the find and filter dialogs
// answered with `typed` and OK (the expression dialog too).
#pragma once

#include "capture/settings_store.h"
#include "ui/desktop_opener.h"
#include "ui/dialog_runner.h"
#include "ui/expression_dialog.h"
#include "ui/find_dialog.h"
#include "ui/mru_combo_box.h"
#include "ui/post_capture_filtering.h"
#include "ui/prompter.h"
#include "ui/tidewell_dlg.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

// Reports the report as opened without starting a browser.
class NoBrowser : public DesktopOpener
{
public:
    void openWithDesktop(const QString &, QObject *, Done done) override { done(true); }
    void startBrowser(const files::BrowserLaunch &, const QString &, QObject *, Done done) override { done(true); }
};

struct BenchDialog
{
    QTemporaryDir dir;
    std::unique_ptr<CTidewellDlg> dlg;
    QString typed; // what the find and filter dialogs get

    explicit BenchDialog(const QString &capture)
    {
        settings::useFile(dir.filePath(QStringLiteral("settings.ini")));
        const QString working = dir.filePath(QStringLiteral("pcapture.cap"));
        QFile::link(QFileInfo(capture).absoluteFilePath(), working);
        Prompter::install(std::make_unique<ScriptedPrompter>());
        const std::string base = dir.path().toStdString() + "/";
        dlg = std::make_unique<CTidewellDlg>(
            files::WorkingPaths { base, base + "pkttmp.html", working.toStdString() },
            capture::InterfaceTable {});
        setModalDialogRunner([this](QDialog &dialog) {
            if (auto *find = qobject_cast<CFind *>(&dialog)) {
                find->findText()->setEditText(typed);
                find->accept();
            } else if (auto *filter = qobject_cast<CPostCaptureFiltering *>(&dialog)) {
                filter->filterEdit()->setText(typed);
                filter->accept();
            } else if (auto *expression = qobject_cast<CExpressionDialog *>(&dialog)) {
                expression->expressionBox()->setEditText(typed);
                expression->accept();
            }
            return dialog.result();
        });
    }
    ~BenchDialog()
    {
        setModalDialogRunner({});
        dlg.reset();
    }
};
