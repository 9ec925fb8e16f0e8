// Shared set-up for tests that drive the real main dialog.
#pragma once

#include "capture/settings_store.h"
#include "files/working_paths.h"
#include "support/pcap_builder.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace testsupport {

// A temporary folder with the working paths and a settings file of its own,
// and a scripted prompter installed for the test's life.
struct DialogFixture
{
    TempDir dir;
    files::WorkingPaths paths { dir + "/", dir + "/pkttmp.html", dir + "/pcapture.cap" };
    ScriptedPrompter *prompter = nullptr;

    DialogFixture()
    {
        settings::useFile(QString::fromStdString(dir + "/Brindle.ini"));
        auto scripted = std::make_unique<ScriptedPrompter>();
        prompter = scripted.get();
        Prompter::install(std::move(scripted));
    }
    ~DialogFixture()
    {
        Prompter::install(nullptr);
        settings::useFile(QString());
    }
};

// Runs open (a click, a key) and tells whether it opened a pop-up menu; the
// menu is closed again at once, and its item texts are put in texts.
inline bool opensMenu(const std::function<void()> &open, QStringList *texts = nullptr)
{
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            opened = true;
            if (texts) {
                for (QAction *action : menu->actions())
                    texts->append(action->text());
            }
            menu->close();
        }
    });
    open();
    QApplication::processEvents(); // the check runs even when nothing opened
    return opened;
}

} // namespace testsupport
