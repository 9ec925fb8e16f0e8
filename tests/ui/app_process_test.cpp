// The program as a process: stale files go at start, a second start ends
// silently and leaves the first one's files alone, and the working files are
// deleted however the program ends.
#include "support/pcap_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <vector>
#include <sched.h>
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

// A network namespace of the test's own, with no interface to list (start-up
// then shows its "no interfaces" box). The single-instance name lives in the
// namespace, so programs started here meet only each other, not the
// instances other test runs on this machine start at the same time.
class PrivateNetwork
{
public:
    PrivateNetwork()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_holder = fork();
        if (m_holder == 0) {
            close(ready[0]);
            const char ok = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
            [[maybe_unused]] ssize_t n = write(ready[1], &ok, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char ok = 0;
        if (m_holder > 0 && read(ready[0], &ok, 1) == 1 && ok)
            m_fd = open(("/proc/" + std::to_string(m_holder) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        close(ready[0]);
    }
    ~PrivateNetwork()
    {
        if (m_fd >= 0)
            close(m_fd);
        if (m_holder > 0) {
            kill(m_holder, SIGKILL);
            waitpid(m_holder, nullptr, 0);
        }
    }
    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

private:
    pid_t m_holder = -1;
    int m_fd = -1;
};

// Starts the program with exactly the environment given (as env -i does),
// inside the network namespace.
pid_t startProgramIn(const PrivateNetwork &network, const std::vector<std::string> &environment,
    const std::string &file = {})
{
    std::vector<char *> envp;
    for (const std::string &entry : environment)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setns(network.fd(), CLONE_NEWNET) != 0)
            _exit(126);
        if (file.empty())
            execle(BRINDLE_APP, BRINDLE_APP, static_cast<char *>(nullptr), envp.data());
        else
            execle(BRINDLE_APP, BRINDLE_APP, file.c_str(), static_cast<char *>(nullptr), envp.data());
        _exit(127);
    }
    return pid;
}

std::vector<std::string> environmentFor(const std::string &temp, const std::string &home)
{
    return { "TEMP=" + temp, "XDG_RUNTIME_DIR=" + home, "XDG_CONFIG_HOME=" + home, "HOME=" + home,
        "QT_QPA_PLATFORM=offscreen" };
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

struct AppProcess : ::testing::Test
{
    PrivateNetwork network;
    void SetUp() override
    {
        if (!network.ok())
            GTEST_SKIP() << "needs a network namespace of its own (root)";
    }
};

} // namespace

TEST_F(AppProcess, StartupSecondInstanceAndExitCleanUp)
{
    const TempDir temp;
    chmod(temp.c_str(), 0700);
    const TempDir runtime;
    const std::string capture = temp + "/pcapture.cap";
    const std::string report = temp + "/pkttmp.html";
    testsupport::writeFile(capture, { 1, 2, 3 });
    testsupport::writeFile(report, { 4 });
    // The further pages of a long report go with it.
    const std::string page2 = temp + "/pkttmp-2.html", page31 = temp + "/pkttmp-31.html";
    testsupport::writeFile(page2, { 4 });
    testsupport::writeFile(page31, { 4 });

    const pid_t first = startProgramIn(network, environmentFor(temp, runtime));
    ASSERT_TRUE(waitFor([&] { return !exists(capture) && !exists(report) && !exists(page2) && !exists(page31); },
                        10000))
            << "stale files removed at start";

    // The first instance's files (as a capture would leave them) survive a second start.
    testsupport::writeFile(capture, { 5 });
    testsupport::writeFile(report, { 6 });
    EXPECT_EQ(exitStatusWithin(startProgramIn(network, environmentFor(temp, runtime)), 10000), 0);
    EXPECT_TRUE(exists(capture));
    EXPECT_TRUE(exists(report));

    // Ended by a signal, the first instance still deletes its working files.
    testsupport::writeFile(page2, { 6 });
    kill(first, SIGTERM);
    EXPECT_EQ(exitStatusWithin(first, 10000), 0);
    EXPECT_FALSE(exists(capture));
    EXPECT_FALSE(exists(report));
    EXPECT_FALSE(exists(page2));
}

// The guard is the user's, whatever the environment: a second start with
// another HOME, XDG_RUNTIME_DIR and settings folder, on the same TEMP, ends
// silently and leaves the first instance's working files alone.
TEST_F(AppProcess, SecondStartUnderAnotherEnvironmentEndsAndLeavesTheFiles)
{
    const TempDir temp, runtimeA, homeB;
    chmod(temp.c_str(), 0700);
    const std::string capture = temp + "/pcapture.cap";
    const pid_t first = startProgramIn(network, environmentFor(temp, runtimeA));
    ASSERT_TRUE(waitFor([&] { return exists(temp + "/brindle.lock"); }, 10000)) << "first instance up";
    testsupport::writeFile(capture, { 5 });

    EXPECT_EQ(exitStatusWithin(startProgramIn(network, environmentFor(temp, homeB)), 10000), 0);
    EXPECT_TRUE(exists(capture));

    kill(first, SIGTERM);
    EXPECT_EQ(exitStatusWithin(first, 10000), 0);
    EXPECT_FALSE(exists(capture));
    EXPECT_FALSE(exists(temp + "/brindle.lock"));
}

// A second start given a file hands it to the running instance, which says
// it took it (the start-up box of this namespace still waits for an answer,
// so the window loads it later): the second start ends with 0 at once and
// leaves the running instance's files alone.
TEST_F(AppProcess, ASecondStartWithAFileHandsItOver)
{
    const TempDir temp, runtime;
    chmod(temp.c_str(), 0700);
    const std::string capture = temp + "/pcapture.cap";
    const pid_t first = startProgramIn(network, environmentFor(temp, runtime));
    ASSERT_TRUE(waitFor([&] { return exists(temp + "/brindle.lock"); }, 10000)) << "first instance up";
    testsupport::writeFile(capture, { 5 });
    testsupport::writeFile(temp + "/trace.pcap", testsupport::buildSavefile({}));

    EXPECT_EQ(exitStatusWithin(startProgramIn(network, environmentFor(temp, runtime), temp + "/trace.pcap"), 10000), 0);
    EXPECT_EQ(testsupport::readFile(capture), testsupport::Bytes { 5 });

    kill(first, SIGTERM);
    EXPECT_EQ(exitStatusWithin(first, 10000), 0);
}

// A signal while a modal box is open closes the box and ends the program
// with its exit processing: the working capture file is deleted.
TEST_F(AppProcess, SignalWhileAModalBoxIsOpenEndsWithTheCleanUp)
{
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signal);
        const TempDir temp, runtime;
        chmod(temp.c_str(), 0700);
        const std::string capture = temp + "/pcapture.cap";
        const pid_t pid = startProgramIn(network, environmentFor(temp, runtime));
        ASSERT_TRUE(waitFor([&] { return exists(temp + "/brindle.lock"); }, 10000));
        // The "no interfaces" box is up once the window's event loop runs it;
        // the program holds the box until someone answers it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the box keeps the program waiting";
        testsupport::writeFile(capture, { 1 });
        kill(pid, signal);
        EXPECT_EQ(exitStatusWithin(pid, 10000), 0);
        EXPECT_FALSE(exists(capture));
    }
}
