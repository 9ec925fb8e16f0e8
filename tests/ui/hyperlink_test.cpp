// The hyperlink label and the About box.
#include "list_tools_test_support.h"
#include "ui/about_dlg.h"
#include "ui/button_images.h"
#include "ui/command_ids.h"
#include "ui/hyper_link.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sys/stat.h>

using namespace testsupport;

namespace {

// Checks the hyperlink label, the choice of program that opens its address, and the About box that
// shows it. A click first asks the desktop to open the address; if that fails, the registered
// browser's command line is taken apart and started, and a failure there ends in a beep and a
// message. The label counts as visited once a step reports success, which can come later through
// the event loop. Some tests replace the shared launcher with a recording one that answers at
// once, others run the system launcher on files and scripts made for the test.
const QString kAddress = QStringLiteral("https://www.example.com/");

// Replaces the launcher for a test and records what the click asked for.
struct RecordingLauncher
{
    bool desktopOpens = false;
    QString browserCommand;
    int startResult = linkresult::kOpened;
    std::vector<QUrl> desktopOpened;
    QString program;
    QStringList arguments;
    // Copied before the constructor body installs the replacement, as member initialisers run
    // first. The destructor puts it back for later tests.
    LinkLauncher saved = CHyperLink::launcher();

    // The installed functions hold this object's address, so it must stay where it is until the
    // destructor takes them out.
    RecordingLauncher()
    {
        // Answers at once; the system launcher answers later, on the event loop.
        CHyperLink::launcher() = LinkLauncher {
            [this](const QUrl &url, QObject *, LinkLauncher::Opened done) {
                desktopOpened.push_back(url);
                done(desktopOpens);
            },
            [this] { return browserCommand; },
            [this](const QString &started, const QStringList &with, QObject *, LinkLauncher::Result done) {
                program = started;
                arguments = with;
                done(startResult);
            },
        };
    }
    ~RecordingLauncher() { CHyperLink::launcher() = saved; }
};

void moveMouseOver(QWidget *widget)
{
    const QPointF inside(2, 2);
    QMouseEvent move(QEvent::MouseMove, inside, widget->mapToGlobal(inside), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    // Handled by the widget before the call returns. The real cursor does not move, which the
    // hover timer test depends on.
    QApplication::sendEvent(widget, &move);
}

void click(QWidget *widget)
{
    const QPointF inside(2, 2);
    // The second button argument is the state after the event: left is down for the press, and
    // nothing is down for the release.
    QMouseEvent press(QEvent::MouseButtonPress, inside, widget->mapToGlobal(inside), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, widget->mapToGlobal(inside),
        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

struct HyperlinkTest : ::testing::Test
{
    DialogFixture prompts;
    RecordingLauncher launcher;
};

TEST_F(HyperlinkTest, ColoursFollowHoverAndVisits)
{
    CHyperLink link(kAddress);
    EXPECT_EQ(link.url(), kAddress); // the text is the address
    EXPECT_EQ(link.toolTip(), kAddress);
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link.textColour(), QColor(0, 0, 238));
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 0, 238));
    EXPECT_FALSE(link.font().underline());

    moveMouseOver(&link);
    EXPECT_TRUE(link.isOverControl());
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_TRUE(link.font().underline()); // underlined while hovering
    EXPECT_TRUE(link.isHoverTimerActive());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_FALSE(link.isOverControl());
    EXPECT_FALSE(link.isHoverTimerActive());
    EXPECT_EQ(link.textColour(), QColor(0, 0, 238));
    EXPECT_FALSE(link.font().underline());

    // The recorder answers within the click, so the visited state can be checked without waiting.
    launcher.desktopOpens = true;
    click(&link);
    ASSERT_EQ(launcher.desktopOpened.size(), 1u);
    EXPECT_EQ(launcher.desktopOpened.front(), QUrl(kAddress));
    EXPECT_TRUE(link.visited());
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(85, 26, 139));
    EXPECT_TRUE(prompts.prompter->messages.empty());
}

TEST_F(HyperlinkTest, UnderlineModes)
{
    CHyperLink link(kAddress);
    link.setUnderline(CHyperLink::UnderlineNever);
    moveMouseOver(&link);
    EXPECT_FALSE(link.font().underline());
    link.setUnderline(CHyperLink::UnderlineAlways);
    // Leaving removes a hover underline, so the one that remains comes from the mode.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_TRUE(link.font().underline());
}

TEST_F(HyperlinkTest, TheHoverTimerEndsTheHoverWhenTheMouseIsElsewhere)
{
    CHyperLink link(kAddress);
    link.move(0, 0);
    // The real cursor is far from the label, while the event sent next says it is over it. No
    // leave event follows, so it is up to the timer to notice and end the hover.
    QCursor::setPos(QPoint(5000, 5000));
    moveMouseOver(&link);
    ASSERT_TRUE(link.isOverControl());
    QElapsedTimer waited;
    waited.start();
    // processEvents() lets the timer fire, and the 2000 ms limit keeps a failing test from
    // hanging.
    while (link.isOverControl() && waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(link.isOverControl());
    EXPECT_GE(waited.elapsed(), CHyperLink::kHoverIntervalMs - 10); // the tick, not a leave event
    EXPECT_FALSE(link.isHoverTimerActive());
    EXPECT_EQ(link.textColour(), QColor(0, 0, 238));
}

TEST_F(HyperlinkTest, WithoutADesktopHandlerTheRegisteredBrowserGetsTheAddress)
{
    CHyperLink link(kAddress);
    // The quotes keep the blank in the program path. The command is cut at %u: the address takes
    // its place and --other is dropped.
    launcher.browserCommand
        = QStringLiteral("\"/opt/web browser/run\" --new-window \"%u\" --other");
    click(&link);
    EXPECT_EQ(launcher.program, QStringLiteral("/opt/web browser/run"));
    EXPECT_EQ(launcher.arguments, (QStringList { QStringLiteral("--new-window"), kAddress }));
    EXPECT_TRUE(link.visited());
    EXPECT_TRUE(prompts.prompter->messages.empty());
}

TEST_F(HyperlinkTest, FailuresBeepAndExplain)
{
    CHyperLink link(kAddress);
    // Both ways fail here: the desktop refuses and the browser command is empty, so no program is
    // started.
    click(&link); // no browser registered
    EXPECT_FALSE(link.visited());
    EXPECT_EQ(prompts.prompter->beeps, 1);
    ASSERT_EQ(prompts.prompter->messages.size(), 1u);
    EXPECT_EQ(prompts.prompter->messages[0].text,
        QStringLiteral("Unable to open hyperlink:\n\nThere is no application associated\nwith the "
                       "given filename extension."));
    EXPECT_EQ(prompts.prompter->messages[0].icon, PromptIcon::Warning);

    launcher.browserCommand = QStringLiteral("browser");
    launcher.startResult = linkresult::kFileNotFound;
    click(&link);
    EXPECT_EQ(prompts.prompter->lastMessage(),
        QStringLiteral("Unable to open hyperlink:\n\nThe specified file was not found."));
    // The command has no placeholder, so the address is added at the end.
    EXPECT_EQ(launcher.arguments, QStringList { kAddress });
    EXPECT_FALSE(link.visited());
    EXPECT_EQ(link.textColour(), QColor(0, 0, 238));
}

// The texts are compared whole, with their line breaks and the blank at the end of the one for 26.
// Results without a text of their own, 4 and 33 here, are named by number.
TEST(HyperlinkTexts, ReasonsByResult)
{
    const struct
    {
        int result;
        const char *reason;
    } cases[] = {
        { 0, "The operating system is out\nof memory or resources." },
        { 5, "The operating system denied\naccess to the specified file." },
        { 26, "A sharing violation occurred. " },
        { 30,
            "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
            "being processed." },
        { 32, "The specified dynamic-link library was not found." },
        { 4, "Unknown Error (4) occurred." },
        { 33, "Unknown Error (33) occurred." },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CHyperLink::errorText(c.result),
            QStringLiteral("Unable to open hyperlink:\n\n") + QString::fromUtf8(c.reason));
}

TEST(HyperlinkBrowserCommand, CutAtThePlaceholderThenTheAddress)
{
    const QString url = QStringLiteral("https://www.example.com/");
    const struct
    {
        const char *line;
        const char *program;
        QStringList arguments;
    } cases[] = {
        { "firefox %u", "firefox", { url } },
        { "browser --private", "browser", { QStringLiteral("--private"), url } },
        { "env A=1 /usr/bin/b --x %U --after", "env",
            { QStringLiteral("A=1"), QStringLiteral("/usr/bin/b"), QStringLiteral("--x"), url } },
        { "\"C:\\Web\\b.exe\" -nohome \"%1\" -extra", "C:\\Web\\b.exe",
            { QStringLiteral("-nohome"), url } },
        // Double quotes group words; three of them in a row make one quote character.
        { "\"/opt/My Browser/b\" --title \"a \"\"\"b\"\"\" c\" %u", "/opt/My Browser/b",
            { QStringLiteral("--title"), QStringLiteral("a \"b\" c"), url } },
        // A backslash and a single quote are plain characters.
        { "b \\\"x y\\\" 'a b'", "b",
            { QStringLiteral("\\x y\\"), QStringLiteral("'a"), QStringLiteral("b'"), url } },
        { "b --ratio=50%% %f", "b", { QStringLiteral("--ratio=50%"), url } },
        { "", "", {} },
        { "%u", "", {} },
    };
    for (const auto &c : cases) {
        const BrowserStart start = browserStartFor(QString::fromUtf8(c.line), url);
        EXPECT_EQ(start.program, QString::fromUtf8(c.program)) << c.line;
        EXPECT_EQ(start.arguments, c.arguments) << c.line;
    }
}

// The system launcher's result for one started program, waited for on the event loop.
int systemStartResult(const QString &program)
{
    // Declared before context, so it outlives context; the callback writes to it by reference.
    std::optional<int> result;
    QObject context;
    LinkLauncher::system().startProcess(program, {}, &context, [&result](int r) { result = r; });
    // EXPECT rather than ASSERT, because a fatal check cannot be used in a function that returns a
    // value. With no answer after ten seconds the function gives -1.
    EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, 10000)) << program.toStdString();
    return result.value_or(-1);
}

TEST(HyperlinkSystemLauncher, ProgramsThatCannotStartGiveTheirReason)
{
    QTemporaryDir dir;
    EXPECT_EQ(systemStartResult(dir.filePath(QStringLiteral("missing"))), linkresult::kFileNotFound);
    EXPECT_EQ(systemStartResult(QStringLiteral("no-such-browser-program-here")), linkresult::kFileNotFound);
    // This file exists but has no execute permission, which has to give a different reason than a
    // missing file.
    QFile plain(dir.filePath(QStringLiteral("not-a-program")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(systemStartResult(plain.fileName()), linkresult::kAccessDenied);
}

// A desktop without a handler: the real launcher runs a stand-in for the
// desktop's opener from PATH, which exits as xdg-open does, and no browser
// is registered. Only an opener that exits 0 counts as opened.
struct FakeDesktopOpener : ::testing::Test
{
    DialogFixture prompts;
    TempDir bin;
    // Both variables are read as the fixture is built, before SetUp() changes them.
    QByteArray savedPath = qgetenv("PATH");
    QByteArray savedSettingsHome = qgetenv("XDG_CONFIG_HOME");

    void SetUp() override
    {
        // PATH holds just the test's directory, so an opener installed on the machine is not found
        // by name. The script can still run, as it names /bin/sh in full and needs no program but
        // the shell's own printf.
        qputenv("PATH", QByteArray::fromStdString(bin.path()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(bin.path()));
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        qputenv("XDG_CONFIG_HOME", savedSettingsHome);
    }
    // The opener records its arguments, then exits with status.
    void installOpener(int status)
    {
        const std::string script = bin + "/xdg-open";
        // The stream is a temporary, so the file is written and closed before chmod() and the
        // first run. The script puts each argument on its own line, and > replaces the record, so
        // it holds the last call.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << bin.path() << "/opened'\nexit "
                              << status << "\n";
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    }
    std::string opened() const
    {
        std::ifstream in(bin + "/opened");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(FakeDesktopOpener, FailingOpenerExplainsAndLeavesTheLinkUnvisited)
{
    // xdg-open exits with 3 when it finds no tool to open with and with 4 when the action failed;
    // both have to count as not opened.
    for (int status : { 3, 4 }) {
        SCOPED_TRACE(status);
        installOpener(status);
        CHyperLink link(kAddress);
        // Messages add up over the two rounds, so the wait compares with the count before this
        // click.
        const std::size_t before = prompts.prompter->messages.size();
        click(&link);
        ASSERT_TRUE(pumpUntil([&] { return prompts.prompter->messages.size() > before; }, 10000));
        EXPECT_EQ(prompts.prompter->lastMessage(),
            QStringLiteral("Unable to open hyperlink:\n\nThere is no application associated\nwith the "
                           "given filename extension."));
        // One line means one argument: the opener got the address and nothing else.
        EXPECT_EQ(opened(), kAddress.toStdString() + "\n");
        EXPECT_FALSE(link.visited());
    }
    EXPECT_EQ(prompts.prompter->beeps, 2);
}

TEST_F(FakeDesktopOpener, OpenerThatSucceedsMakesTheLinkVisited)
{
    installOpener(0);
    CHyperLink link(kAddress);
    click(&link);
    // The opener's exit is reported through the event loop, which has not run since the click.
    EXPECT_FALSE(link.visited()); // not before the opener has said so
    ASSERT_TRUE(pumpUntil([&] { return link.visited(); }, 10000));
    EXPECT_EQ(opened(), kAddress.toStdString() + "\n");
    EXPECT_TRUE(prompts.prompter->messages.empty());
}

TEST(AboutBox, ShowsTheProductAndAnAlwaysUnderlinedLink)
{
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("About Velkor\u00AE LE Quillmark"));
    EXPECT_EQ(about.link()->text(), kAddress);
    EXPECT_EQ(about.link()->url(), kAddress);
    EXPECT_EQ(about.link()->toolTip(), kAddress);
    EXPECT_EQ(about.link()->underline(), CHyperLink::UnderlineAlways);
    EXPECT_TRUE(about.link()->font().underline());
    EXPECT_EQ(about.okButton()->toolTip(), QStringLiteral("Close window"));
    EXPECT_TRUE(about.okButton()->isDefault());
    const auto image = [](const QIcon &icon) {
        return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    EXPECT_NE(image(about.okButton()->icon()), image(QIcon(images::closeApp())));
    EXPECT_EQ(image(about.okButton()->icon()), image(QIcon(images::accept())));
}

struct AboutCommandTest : ListToolsFixture, ::testing::Test
{
};

TEST_F(AboutCommandTest, TheMenuItemAndTheButtonOpenTheAboutBox)
{
    std::vector<QString> shown;
    runner = [&shown](QDialog &dialog) {
        // Another kind of dialog would be accepted without an entry, so two entries prove that
        // both commands opened an About box.
        if (auto *about = qobject_cast<CAboutDlg *>(&dialog))
            shown.push_back(about->link()->url());
        return int(QDialog::Accepted);
    };
    dlg->onCommand(ids::IDM_ABOUTBOX);
    dlg->onCommand(ids::IDC_ABOUT);
    EXPECT_EQ(shown, (std::vector<QString> { kAddress, kAddress }));
}

} // namespace
