/*
 * Checks how a report page or a capture is handed over to another program: where the browser's
 * path is set, whether that browser or the desktop's own handler is used, the start itself, and
 * the texts for a start that fails. The outcome of a start arrives through a callback, so
 * launchAndWait pumps the Qt event loop until one is stored and hands it back as a plain value.
 * The programs started are mostly small shell scripts that writeScript puts in a temporary folder;
 * where a test needs to know what the program saw, the script writes it to a file there.
 */
#include "files/desktop_launch.h"
#include "files/program_launch.h"
#include "files_test_support.h"
#include "support/pcap_builder.h"
#include "support/qt_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <unistd.h>

#include <filesystem>
#include <sys/stat.h>

using filestest::textOf;

TEST(DesktopLaunch, BrowserProgramComesFromLauncherSetup)
{
    const testsupport::TempDir dir;
    const QString ini = QString::fromStdString(dir + "/settings.ini");
    {
        // The scope ends this object before the next one is made: its destructor writes pending
        // values to the ini file, and the second object then has to find the key by path and name.
        QSettings settings(ini, QSettings::IniFormat);
        // A key that was never set reads as an empty string, the value the next test passes on to
        // choose the desktop's handler.
        EXPECT_EQ(files::browserProgramSetting(settings), QString());
        settings.setValue("LauncherSetup/httpExePath", "/opt/browser/bin/browse");
    }
    QSettings settings(ini, QSettings::IniFormat);
    EXPECT_EQ(files::browserProgramSetting(settings), "/opt/browser/bin/browse");
}

TEST(DesktopLaunch, EmptyProgramLeavesTheReportToTheDesktop)
{
    const files::BrowserLaunch desktop = files::chooseReportBrowser("", "/tmp/pkttmp.html");
    EXPECT_TRUE(desktop.useDesktopHandler);

    const files::BrowserLaunch program = files::chooseReportBrowser("/usr/bin/browse", "/tmp/a b.html");
    EXPECT_FALSE(program.useDesktopHandler);
    EXPECT_EQ(program.program, "/usr/bin/browse");
    // The argument is one list element with its space kept as it is, since no command line is put
    // together that would need quotes.
    EXPECT_EQ(program.arguments, QStringList { "/tmp/a b.html" });

    // A relative path would name another file in the browser's folder, or an option.
    const files::BrowserLaunch relative = files::chooseReportBrowser("/usr/bin/browse", "-x dir/pkttmp.html");
    EXPECT_EQ(relative.arguments, QStringList { QDir::currentPath() + "/-x dir/pkttmp.html" });
}

// Starts the program and runs an event loop until its outcome is known.
files::LaunchOutcome launchAndWait(const std::string &program, const QStringList &arguments,
    const std::string &folder = std::string())
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // must be static and not locals of one call.
    static int argc = 1;
    static char name[] = "files_tests";
    static char *argv[] = { name, nullptr };
    // Made on the first call and only where no application exists yet, because Qt allows one per
    // process. Later calls reuse it, and it is never deleted.
    static QCoreApplication *application
        = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
    std::optional<files::LaunchOutcome> outcome;
    // The callback writes to outcome by reference. context is declared after outcome and is
    // therefore destroyed before it when the function returns.
    QObject context;
    files::launchProgram(QString::fromStdString(program), arguments, QString::fromStdString(folder), &context,
        [&outcome](const files::LaunchOutcome &o) { outcome = o; });
    // If no outcome arrives the test is marked as failed but goes on, so the return below falls
    // back to a default outcome instead of reading an empty optional.
    EXPECT_TRUE(testsupport::pumpUntil([&] { return outcome.has_value(); }, 10000));
    return outcome.value_or(files::LaunchOutcome {});
}

void writeScript(const std::string &path, const std::string &body)
{
    // The stream is a temporary that closes at the end of this statement. A script still open for
    // writing could not be started: exec refuses it with ETXTBSY.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    // A failed ASSERT leaves this helper only. The calling test carries on and then fails at the
    // launch.
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

TEST(DesktopLaunch, ProgramGetsItsArgumentsWithoutAShellInItsFolder)
{
    const testsupport::TempDir dir;
    const std::string script = dir + "/browser.sh";
    // The script writes the argument count, the first argument and its working folder. The output
    // name is relative, so finding the file in dir already shows where the script ran.
    writeScript(script, "printf '%s|%s|%s' \"$#\" \"$1\" \"$(pwd)\" > arguments\n");
    // Characters a shell line would act on stay part of the one argument.
    const std::string report = dir + "/my report; touch " + dir + "/pwned $(id).html";
    const files::BrowserLaunch launch =
            files::chooseReportBrowser(QString::fromStdString(script), QString::fromStdString(report));
    const files::LaunchOutcome outcome = launchAndWait(script, launch.arguments, dir);
    EXPECT_EQ(outcome.status, files::LaunchStatus::Succeeded);
    EXPECT_EQ(textOf(testsupport::readFile(dir + "/arguments")), "1|" + report + "|" + dir.path());
    // Had a shell split the path at the semicolon, its touch command would have made this file.
    EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));
}

// The exit status is the verdict: xdg-open exits 3 or 4 when nothing could
// open the file; a program that cannot start says why.
TEST(DesktopLaunch, OutcomesFollowTheExitStatus)
{
    const testsupport::TempDir dir;
    struct Case
    {
        const char *name;
        const char *body; // null: no such file
        files::LaunchStatus status;
        // An exit status, or 128 plus the signal number for a killed program (SIGKILL is 9, so
        // 137), or the errno of a start that failed. The status field tells which reading applies.
        int code;
    };
    const Case cases[] = {
        { "opens", "exit 0\n", files::LaunchStatus::Succeeded, 0 },
        { "no-tool", "exit 3\n", files::LaunchStatus::Failed, 3 },
        { "action-failed", "exit 4\n", files::LaunchStatus::Failed, 4 },
        { "killed", "kill -9 $$\n", files::LaunchStatus::Failed, 128 + SIGKILL },
        { "missing", nullptr, files::LaunchStatus::NotStarted, ENOENT },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = dir + "/" + c.name;
        if (c.body)
            writeScript(program, c.body);
        const files::LaunchOutcome outcome = launchAndWait(program, {});
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.code, c.code);
    }
    // A name without a slash is looked up on the PATH, unlike the full paths above. Only the
    // status is checked here.
    EXPECT_EQ(launchAndWait("no-such-program-on-the-path", {}).status, files::LaunchStatus::NotStarted);
}

// A descriptor of this process (a capture's packet socket, a working file)
// does not reach the started program, close-on-exec or not.
TEST(DesktopLaunch, StartedProgramInheritsNoOtherDescriptor)
{
    const testsupport::TempDir dir;
    const int opened = open((dir + "/held").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(opened, 0);
    // F_DUPFD takes the lowest free number from 50 up and leaves close-on-exec off. A number that
    // high is one the shell is unlikely to open for itself, so finding it there would mean it was
    // inherited.
    const int held = fcntl(opened, F_DUPFD, 50); // not close-on-exec
    close(opened);
    ASSERT_GE(held, 50);
    const std::string script = dir + "/probe.sh";
    // $$ is the script's own process id, so the test looks at the descriptors of the started shell
    // and not at those of this process.
    writeScript(script,
        "if [ -e /proc/$$/fd/" + std::to_string(held) + " ]; then echo inherited; else echo closed; fi > '"
            + dir + "/verdict'\n");
    EXPECT_TRUE(launchAndWait(script, {}).succeeded());
    // Closed only after the script has ended, so the descriptor was open here for the whole run
    // and had every chance to be passed on.
    close(held);
    EXPECT_EQ(textOf(testsupport::readFile(dir + "/verdict")), "closed\n");
}

TEST(DesktopLaunch, FailedStartsAndTheirTexts)
{
    EXPECT_EQ(files::browserLaunchFailedNotice().text, "Failed to launch Web browser.");

    const testsupport::TempDir dir;
    EXPECT_FALSE(files::externalAnalyzerCanOpen(QString::fromStdString(dir + "/pcapture.cap")));
    // One byte is not a capture, yet it is enough for a yes: the answer turns on the file being
    // there, not on what it holds.
    testsupport::writeFile(dir + "/pcapture.cap", { 1 });
    EXPECT_TRUE(files::externalAnalyzerCanOpen(QString::fromStdString(dir + "/pcapture.cap")));
    EXPECT_EQ(files::externalAnalyzerFailedNotice().text,
              "Failed to launch external Network Protocol Analyzer. There may be no program associated "
              "with '.cap' file extensions.");
}
