// Where the working files go, and the one-instance guard.
#include "app/app_paths.h"
#include "app/single_instance.h"
#include "support/pcap_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {
app::EnvironmentLookup environment(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](const char *name) -> const char * {
        auto it = values.find(name);
        return it == values.end() ? nullptr : it->second.c_str();
    };
}

mode_t modeOf(const std::string &path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}
} // namespace

TEST(AppPaths, TempThenTmpThenAppdata)
{
    const TempDir a, b, c;
    chmod(a.c_str(), 0700), chmod(b.c_str(), 0700), chmod(c.c_str(), 0700);
    EXPECT_EQ(app::chooseTemporaryDirectory(environment({ { "TEMP", a }, { "TMP", b }, { "APPDATA", c } })), a.path());
    EXPECT_EQ(app::chooseTemporaryDirectory(environment({ { "TMP", b }, { "APPDATA", c } })), b.path());
    EXPECT_EQ(app::chooseTemporaryDirectory(environment({ { "APPDATA", c } })), c.path());
    const files::WorkingPaths paths = app::workingPaths("/opt/q/Brindle", environment({ { "TMP", b + "/" } }));
    EXPECT_EQ(paths.programDirectory, "/opt/q/");
    EXPECT_EQ(paths.workingCapturePath, b + "/pcapture.cap");
    EXPECT_EQ(paths.reportPath, b + "/pkttmp.html");
}

TEST(AppPaths, NoVariableGivesAPrivateUserDirectory)
{
    const TempDir runtime;
    const std::string dir = app::chooseTemporaryDirectory(environment({ { "XDG_RUNTIME_DIR", runtime } }));
    EXPECT_EQ(dir, runtime + "/brindle");
    EXPECT_EQ(modeOf(dir), 0700u);

    const TempDir home;
    const std::string cached = app::chooseTemporaryDirectory(environment({ { "HOME", home } }));
    EXPECT_EQ(cached, home + "/.cache/brindle");
    EXPECT_EQ(modeOf(cached), 0700u);
}

TEST(AppPaths, SharedDirectoryGetsAPrivateSubdirectory)
{
    const TempDir shared;
    chmod(shared.c_str(), 01777);
    const std::string own = shared + "/brindle-" + std::to_string(geteuid());
    EXPECT_EQ(app::chooseTemporaryDirectory(environment({ { "TEMP", shared } })), own);
    EXPECT_EQ(modeOf(own), 0700u);

    // A link planted at the private name is refused, never followed.
    const TempDir other;
    const TempDir planted;
    chmod(planted.c_str(), 01777);
    const std::string link = planted + "/brindle-" + std::to_string(geteuid());
    ASSERT_EQ(symlink(other.c_str(), link.c_str()), 0);
    const TempDir runtime;
    EXPECT_EQ(app::chooseTemporaryDirectory(environment({ { "TEMP", planted }, { "XDG_RUNTIME_DIR", runtime } })),
              runtime + "/brindle");
}

TEST(SingleInstance, SecondGuardOfTheSameUserIsRefused)
{
    const TempDir dir;
    const std::string lock = dir + "/instance.lock";
    {
        app::SingleInstanceGuard first(lock);
        EXPECT_TRUE(first.acquired());
        app::SingleInstanceGuard second(lock);
        EXPECT_FALSE(second.acquired());
    }
    app::SingleInstanceGuard afterwards(lock);
    EXPECT_TRUE(afterwards.acquired());
}
