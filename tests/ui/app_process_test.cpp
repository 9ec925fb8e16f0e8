// The program as a process: stale files go at start, a second start ends
// silently and leaves the first one's files alone, and the working files are
// deleted however the program ends.
#include "support/pcap_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testsupport::TempDir;

namespace {

bool exists(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

pid_t startProgram(const std::string &temp, const std::string &runtime)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TEMP", temp.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("XDG_CONFIG_HOME", runtime.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(BRINDLE_APP, BRINDLE_APP, static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

template<typename Done> bool waitFor(Done done, int timeoutMs)
{
    for (int waited = 0; !done(); waited += 20) {
        if (waited > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int exitStatusWithin(pid_t pid, int timeoutMs)
{
    int status = 0;
    if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(AppProcess, StartupSecondInstanceAndExitCleanUp)
{
    const TempDir temp;
    chmod(temp.c_str(), 0700);
    const TempDir runtime;
    const std::string capture = temp + "/pcapture.cap";
    const std::string report = temp + "/pkttmp.html";
    testsupport::writeFile(capture, { 1, 2, 3 });
    testsupport::writeFile(report, { 4 });

    const pid_t first = startProgram(temp, runtime);
    ASSERT_TRUE(waitFor([&] { return !exists(capture) && !exists(report); }, 10000)) << "stale files removed at start";

    // The first instance's files (as a capture would leave them) survive a second start.
    testsupport::writeFile(capture, { 5 });
    testsupport::writeFile(report, { 6 });
    EXPECT_EQ(exitStatusWithin(startProgram(temp, runtime), 10000), 0);
    EXPECT_TRUE(exists(capture));
    EXPECT_TRUE(exists(report));

    // Ended by a signal, the first instance still deletes its working files.
    kill(first, SIGTERM);
    EXPECT_EQ(exitStatusWithin(first, 10000), 0);
    EXPECT_FALSE(exists(capture));
    EXPECT_FALSE(exists(report));
}
