// The real message box, as users see it.
#include "ui/prompter.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

// A message can end with a command line to copy: its text is selectable.
TEST(WidgetPrompterMessage, TextCanBeSelectedAndCopied)
{
    Qt::TextInteractionFlags flags;
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        flags = box->textInteractionFlags();
        shown = box->text();
        box->accept();
    });
    closer.start(10);
    WidgetPrompter().message(
        nullptr, "first line\r\nsudo setcap x /usr/bin/prog", PromptIcon::Error, QString());
    EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse));
    EXPECT_EQ(shown, "first line\nsudo setcap x /usr/bin/prog");
}
