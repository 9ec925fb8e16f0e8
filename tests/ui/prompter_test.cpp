// The real message box, as users see it.
#include "ui/prompter.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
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

// The boxes are wide enough for their whole title beside the frame's buttons,
// for the program's own title and a long one, messages and questions alike.
TEST(WidgetPrompterMessage, BoxesAreAsWideAsTheirTitles)
{
    const QString programTitle = QString::fromUtf8("Quillmark for Velkor\u00AE LE");
    const QString longTitle
        = QStringLiteral("A title much longer than the short text of the box it names");
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    std::vector<std::pair<QString, int>> shown; // title, width
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        shown.emplace_back(box->windowTitle(), box->width());
        box->done(QMessageBox::No);
    });
    closer.start(10);
    WidgetPrompter prompter;
    prompter.message(nullptr, "OK.", PromptIcon::None, QString());
    prompter.message(nullptr, "OK.", PromptIcon::Warning, longTitle);
    prompter.question(nullptr, "Go?", false);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].first, programTitle);
    EXPECT_EQ(shown[1].first, longTitle);
    EXPECT_EQ(shown[2].first, programTitle);
    for (const auto &[title, width] : shown) {
        EXPECT_GE(width, messageBoxWidthForTitle(title)) << title.toStdString();
        // Room for three frame buttons at least, each as wide as a line of the title.
        EXPECT_GE(width, metrics.horizontalAdvance(title) + 3 * metrics.height())
            << title.toStdString();
    }
}
