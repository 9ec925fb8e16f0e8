// Where the working files go, and the one-instance guard.
#include "app/app_paths.h"
#include "app/single_instance.h"
#include "app/working_files_lock.h"
#include "support/pcap_builder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/wait.h>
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

// A TEMP (TMP, APPDATA) that does not exist is made private here, or passed over.
TEST(AppPaths, MissingTemporaryFolderIsMadePrivateOrPassedOver)
{
    const TempDir base, runtime;
    const std::string missing = base + "/made-here";
    EXPECT_EQ(app::chooseTemporaryDirectory(environment({ { "TEMP", missing } })), missing);
    EXPECT_EQ(modeOf(missing), 0700u);
    struct stat st {};
    ASSERT_EQ(lstat(missing.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());

    // One that cannot be made goes to the private per-user folder.
    EXPECT_EQ(app::chooseTemporaryDirectory(
                  environment({ { "TMP", base + "/no/such/parent" }, { "XDG_RUNTIME_DIR", runtime } })),
        runtime + "/brindle");
}

TEST(SingleInstance, KeyedOnTheUserNotTheEnvironment)
{
    const std::string name = "brindle-test-guard-" + std::to_string(getpid());
    {
        app::SingleInstanceGuard first(name);
        EXPECT_TRUE(first.acquired());
        app::SingleInstanceGuard second(name);
        EXPECT_FALSE(second.acquired());
    }
    app::SingleInstanceGuard afterwards(name);
    EXPECT_TRUE(afterwards.acquired());
    EXPECT_EQ(app::SingleInstanceGuard::defaultName(), "brindle-" + std::to_string(geteuid()));
}

// Another user's process squatting on the name is no instance of ours.
TEST(SingleInstance, NameHeldByAnotherUserDoesNotStopTheStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a holder as another user";
    const std::string name = "brindle-test-squat-" + std::to_string(getpid());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t squatter = fork();
    if (squatter == 0) {
        close(ready[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(1);
        app::SingleInstanceGuard held(name);
        const char byte = held.acquired() ? 1 : 0;
        [[maybe_unused]] ssize_t n = write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_EQ(byte, 1);
    app::SingleInstanceGuard mine(name);
    EXPECT_TRUE(mine.acquired());
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
}

TEST(WorkingFilesLock, HeldByOneInstanceAtATimeAndRemovedAtItsEnd)
{
    const TempDir dir;
    const std::string lock = dir + "/brindle.lock";
    {
        app::WorkingFilesLock first(lock);
        EXPECT_FALSE(first.heldElsewhere());
        app::WorkingFilesLock second(lock);
        EXPECT_TRUE(second.heldElsewhere());
    }
    struct stat st {};
    EXPECT_NE(lstat(lock.c_str(), &st), 0);
    app::WorkingFilesLock third(lock);
    EXPECT_FALSE(third.heldElsewhere());

    // A link planted at the name is neither followed nor taken for a holder.
    const TempDir other;
    const std::string target = other + "/victim";
    const std::string planted = other + "/brindle.lock";
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    app::WorkingFilesLock beside(planted);
    EXPECT_FALSE(beside.heldElsewhere());
    EXPECT_NE(lstat(target.c_str(), &st), 0);
    EXPECT_EQ(app::workingFilesLockPath({ "/p/", "/t/pkttmp.html", "/t/pcapture.cap" }), "/t/brindle.lock");
}
