#include "files/desktop_launch.h"
#include "files_test_support.h"
#include "support/pcap_builder.h"

#include <QSettings>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

using filestest::textOf;

TEST(DesktopLaunch, BrowserProgramComesFromLauncherSetup)
{
    const std::string dir = testsupport::makeTempDir();
    const QString ini = QString::fromStdString(dir + "/settings.ini");
    {
        QSettings settings(ini, QSettings::IniFormat);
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
    EXPECT_FALSE(files::startBrowserProgram(desktop, QString()));

    const files::BrowserLaunch program = files::chooseReportBrowser("/usr/bin/browse", "/tmp/a b.html");
    EXPECT_FALSE(program.useDesktopHandler);
    EXPECT_EQ(program.program, "/usr/bin/browse");
    EXPECT_EQ(program.arguments, QStringList { "/tmp/a b.html" });
}

TEST(DesktopLaunch, BrowserGetsTheReportPathAsItsOnlyArgumentWithoutAShell)
{
    const std::string dir = testsupport::makeTempDir();
    const std::string script = dir + "/browser.sh";
    const std::string record = dir + "/arguments";
    testsupport::writeFile(script, testsupport::Bytes {});
    {
        FILE *f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "#!/bin/sh\nprintf '%%s|%%s' \"$#\" \"$1\" > '%s.part'\nmv '%s.part' '%s'\n",
                     record.c_str(), record.c_str(), record.c_str());
        std::fclose(f);
    }
    chmod(script.c_str(), 0755);
    // Characters a shell line would act on stay part of the one argument.
    const std::string report = dir + "/my report; touch " + dir + "/pwned $(id).html";
    const files::BrowserLaunch launch =
            files::chooseReportBrowser(QString::fromStdString(script), QString::fromStdString(report));
    ASSERT_TRUE(files::startBrowserProgram(launch, QString::fromStdString(dir)));
    for (int i = 0; i < 100 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(textOf(testsupport::readFile(record)), "1|" + report);
    EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));
}

TEST(DesktopLaunch, FailedStartsAndTheirTexts)
{
    const files::BrowserLaunch launch = files::chooseReportBrowser("/no/such/browser", "/tmp/pkttmp.html");
    EXPECT_FALSE(files::startBrowserProgram(launch, QString()));
    EXPECT_EQ(files::browserLaunchFailedNotice().text, "Failed to launch Web browser.");

    const std::string dir = testsupport::makeTempDir();
    EXPECT_FALSE(files::externalAnalyzerCanOpen(QString::fromStdString(dir + "/pcapture.cap")));
    testsupport::writeFile(dir + "/pcapture.cap", { 1 });
    EXPECT_TRUE(files::externalAnalyzerCanOpen(QString::fromStdString(dir + "/pcapture.cap")));
    EXPECT_EQ(files::externalAnalyzerFailedNotice().text,
              "Failed to launch external Network Protocol Analyzer. There may be no program associated "
              "with '.cap' file extensions.");
}
