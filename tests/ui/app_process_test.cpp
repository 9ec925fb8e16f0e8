// The program as a process: stale files go at start, a second start ends
// silently and leaves the first one's files alone (or, when the first does
// not answer, says so and ends with 1), another user can neither stop nor
// hear a start, file names stay bytes, and the working files are deleted
// however the program ends.
#include "support/pcap_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <regex>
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
// then shows its "no interfaces" box) unless asked for one. Abstract socket
// names live in the namespace: a squatter set in it meets only the programs
// started here.
class PrivateNetwork
{
public:
    // withEthernet: a veth pair in it, so the interface list is not empty and
    // the window comes up without a start-up box.
    explicit PrivateNetwork(bool withEthernet = false)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_holder = fork();
        if (m_holder == 0) {
            close(ready[0]);
            const bool ours = unshare(CLONE_NEWNET) == 0;
            const char ok = ours
                    && (!withEthernet
                        || std::system("ip link add brindle0 type veth peer name brindle1 >/dev/null 2>&1") == 0)
                ? 1
                : 0;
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
// errorFile: where its standard error goes (else where the test's goes).
pid_t startProgramIn(const PrivateNetwork &network, const std::vector<std::string> &environment,
    const std::string &file = {}, const std::string &errorFile = {})
{
    std::vector<char *> envp;
    for (const std::string &entry : environment)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setns(network.fd(), CLONE_NEWNET) != 0)
            _exit(126);
        if (!errorFile.empty()) {
            const int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
                _exit(126);
        }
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

// The window comes up at once: files given to it load.
struct AppWindow : ::testing::Test
{
    PrivateNetwork network { true };
    void SetUp() override
    {
        if (!network.ok())
            GTEST_SKIP() << "needs a network namespace of its own with a veth pair (root)";
    }
};

std::string contentsOf(const std::string &path)
{
    const testsupport::Bytes bytes = testsupport::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

testsupport::Bytes twoPacketCapture()
{
    testsupport::FrameBuilder frame;
    frame.ethernet(testsupport::mac("66:77:88:99:aa:bb"), testsupport::mac("00:11:22:33:44:55"), 0x0800).zeros(46);
    return testsupport::buildSavefile({ { frame.bytes }, { frame.bytes } });
}

bool holds(const std::string &path, const testsupport::Bytes &bytes)
{
    return exists(path) && testsupport::readFile(path) == bytes;
}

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

// A second start with another HOME, XDG_RUNTIME_DIR and settings folder has
// a guard of its own, but on the same TEMP the working files' lock ends it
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

// A file whose name is no valid text (bytes ff fe) loads from the command
// line and through the hand-over: its name stays the bytes it is.
TEST_F(AppWindow, AFileNamedInBytesThatAreNoTextLoadsFromTheCommandLineAndHandedOver)
{
    const TempDir temp, runtime, folder;
    chmod(temp.c_str(), 0700);
    const std::string capture = temp + "/pcapture.cap";
    const std::string named = folder + "/\xff\xfe.pcap";
    const testsupport::Bytes bytes = twoPacketCapture();
    testsupport::writeFile(named, bytes);

    pid_t first = startProgramIn(network, environmentFor(temp, runtime), named);
    EXPECT_TRUE(waitFor([&] { return holds(capture, bytes); }, 10000)) << "loaded from the command line";
    kill(first, SIGTERM);
    EXPECT_EQ(exitStatusWithin(first, 10000), 0);

    first = startProgramIn(network, environmentFor(temp, runtime));
    ASSERT_TRUE(waitFor([&] { return exists(runtime + "/brindle.socket"); }, 10000)) << "first instance up";
    EXPECT_EQ(exitStatusWithin(startProgramIn(network, environmentFor(temp, runtime), named), 10000), 0);
    EXPECT_TRUE(waitFor([&] { return holds(capture, bytes); }, 10000)) << "loaded handed over";
    kill(first, SIGTERM);
    EXPECT_EQ(exitStatusWithin(first, 10000), 0);
}

namespace {
// Another user (nobody) on the names an instance used to take: the abstract
// "brindle-<uid>" of the network namespace, and a socket called as ours in a
// folder of its own given as the runtime folder. It accepts and reads
// whoever comes, or lets them wait in its queue; asked, it says how many came.
class Squatter
{
public:
    Squatter(const PrivateNetwork &network, const std::string &folder, bool accepting)
    {
        int ready[2], control[2], report[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(control[1]);
            close(report[0]);
            _exit(serve(network, folder, accepting, ready[1], control[0], report[1]));
        }
        close(ready[1]);
        close(control[0]);
        close(report[1]);
        m_control = control[1];
        m_report = report[0];
        char byte = 0;
        m_ready = read(ready[0], &byte, 1) == 1 && byte == 1;
        close(ready[0]);
    }
    ~Squatter()
    {
        if (m_control >= 0)
            close(m_control);
        if (m_report >= 0)
            close(m_report);
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }
    // "connections bytes" it got, once told to stop.
    std::string whatCame()
    {
        close(m_control);
        m_control = -1;
        std::string text;
        pollfd wait { m_report, POLLIN, 0 };
        char block[64];
        ssize_t n;
        while (poll(&wait, 1, 10000) == 1 && (n = read(m_report, block, sizeof block)) > 0)
            text.append(block, std::size_t(n));
        return text;
    }

private:
    static int listenAt(const sockaddr_un &address, socklen_t length)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        return fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0 && listen(fd, 16) == 0
            ? fd
            : -1;
    }
    static int serve(const PrivateNetwork &network, const std::string &folder, bool accepting, int ready, int control,
        int report)
    {
        // The name the victim (this test's user) used to take.
        const std::string name = "brindle-" + std::to_string(geteuid());
        if (setns(network.fd(), CLONE_NEWNET) != 0 || setgroups(0, nullptr) != 0 || setgid(65534) != 0
            || setuid(65534) != 0)
            return 1;
        sockaddr_un abstract {};
        abstract.sun_family = AF_UNIX;
        std::memcpy(abstract.sun_path + 1, name.data(), name.size());
        sockaddr_un path {};
        path.sun_family = AF_UNIX;
        const std::string socketPath = folder + "/brindle.socket";
        std::strncpy(path.sun_path, socketPath.c_str(), sizeof path.sun_path - 1);
        const int fds[] = { listenAt(abstract, socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
            listenAt(path, sizeof path) };
        const char ok = fds[0] >= 0 && fds[1] >= 0 && chmod(socketPath.c_str(), 0777) == 0 ? 1 : 0;
        if (write(ready, &ok, 1) != 1 || !ok)
            return 1;
        long connections = 0, bytes = 0;
        const auto take = [&](int listening) {
            for (int peer; (peer = accept(listening, nullptr, nullptr)) >= 0;) {
                ++connections;
                char block[256];
                for (ssize_t n; (n = recv(peer, block, sizeof block, MSG_DONTWAIT)) > 0;)
                    bytes += n;
                close(peer);
            }
        };
        for (;;) {
            pollfd waits[] = { { control, POLLIN, 0 }, { fds[0], short(accepting ? POLLIN : 0), 0 },
                { fds[1], short(accepting ? POLLIN : 0), 0 } };
            if (poll(waits, 3, -1) < 0 && errno != EINTR)
                return 1;
            if (waits[0].revents)
                break;
            take(fds[0]);
            take(fds[1]);
        }
        // Those who waited in the queue came too.
        take(fds[0]);
        take(fds[1]);
        const std::string text = std::to_string(connections) + " " + std::to_string(bytes);
        return write(report, text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1;
    }

    pid_t m_pid = -1;
    int m_control = -1;
    int m_report = -1;
    bool m_ready = false;
};
} // namespace

// Neither squatter stops the start, makes it start without its guard, or
// hears from it: the first start comes up, a second hands its file to it,
// a third without a file ends with 0, and no one came to the squatter.
TEST_F(AppWindow, AnotherUsersSquattersNeitherStopNorHearTheStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a squatter as another user";
    for (const bool accepting : { false, true }) {
        SCOPED_TRACE(accepting ? "accepting" : "never accepting");
        const TempDir temp, theirs, home, folder;
        chmod(temp.c_str(), 0700);
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(theirs.c_str(), 0755), 0);
        Squatter squatter(network, theirs, accepting);
        ASSERT_TRUE(squatter.ready());
        const std::vector<std::string> victim = { "TEMP=" + temp, "XDG_RUNTIME_DIR=" + theirs, "XDG_CONFIG_HOME=" + home,
            "HOME=" + home, "QT_QPA_PLATFORM=offscreen" };
        const std::string capture = temp + "/pcapture.cap";
        const std::string named = folder + "/trace.pcap";
        const testsupport::Bytes bytes = twoPacketCapture();
        testsupport::writeFile(named, bytes);

        // The runtime folder is theirs: the private folder under HOME holds the guard.
        const pid_t first = startProgramIn(network, victim);
        ASSERT_TRUE(waitFor([&] { return exists(home + "/.cache/brindle/brindle.socket"); }, 10000))
            << "the guard in the private folder";
        EXPECT_EQ(exitStatusWithin(startProgramIn(network, victim, named), 10000), 0);
        EXPECT_TRUE(waitFor([&] { return holds(capture, bytes); }, 10000)) << "the running window took it";
        EXPECT_EQ(exitStatusWithin(startProgramIn(network, victim), 10000), 0);
        EXPECT_EQ(squatter.whatCame(), "0 0");

        kill(first, SIGTERM);
        EXPECT_EQ(exitStatusWithin(first, 10000), 0);
    }
}

// A running instance that does not answer (stopped, and its queue then
// full) gets no second window over its files: a later start says so on
// standard error and ends with 1, after a bounded wait.
TEST_F(AppWindow, AnInstanceThatDoesNotAnswerGetsNoSecondWindow)
{
    const TempDir temp, runtime, folder;
    chmod(temp.c_str(), 0700);
    const std::string capture = temp + "/pcapture.cap";
    const std::string socketPath = runtime + "/brindle.socket";
    const std::string named = folder + "/trace.pcap";
    testsupport::writeFile(named, twoPacketCapture());
    const pid_t first = startProgramIn(network, environmentFor(temp, runtime));
    ASSERT_TRUE(waitFor([&] { return exists(socketPath); }, 10000)) << "first instance up";
    testsupport::writeFile(capture, { 5 });
    ASSERT_EQ(kill(first, SIGSTOP), 0);

    const std::string said = folder + "/stderr";
    EXPECT_EQ(exitStatusWithin(startProgramIn(network, environmentFor(temp, runtime), named, said), 15000), 1);
    EXPECT_EQ(contentsOf(said), "Brindle: the running Brindle did not take " + named + "\n");
    EXPECT_EQ(exitStatusWithin(startProgramIn(network, environmentFor(temp, runtime), {}, said), 15000), 1);
    EXPECT_EQ(contentsOf(said), "Brindle: another Brindle runs but does not answer\n");

    // Its queue full, connecting itself would wait: that wait is bounded too.
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    EXPECT_LT(queued.size(), 64u) << "the queue filled";
    EXPECT_EQ(exitStatusWithin(startProgramIn(network, environmentFor(temp, runtime), named, said), 15000), 1);
    for (const int fd : queued)
        close(fd);
    EXPECT_EQ(testsupport::readFile(capture), testsupport::Bytes { 5 }) << "the first one's files stay";

    kill(first, SIGCONT);
    kill(first, SIGTERM);
    EXPECT_EQ(exitStatusWithin(first, 10000), 0);
}

namespace {
struct Finished
{
    int status = -1;
    std::string out, err;
};

// Runs the program with arguments and no display at all (or the offscreen
// one); what it printed.
Finished runWithoutDisplay(const std::vector<std::string> &arguments, bool offscreen = false)
{
    const TempDir folder;
    const std::string out = folder + "/out", err = folder + "/err";
    const std::string home = "HOME=" + folder;
    std::vector<char *> argv { const_cast<char *>(BRINDLE_APP) };
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string platform = "QT_QPA_PLATFORM=offscreen";
    char *envp[] = { const_cast<char *>(home.c_str()), offscreen ? const_cast<char *>(platform.c_str()) : nullptr,
        nullptr };
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (o < 0 || e < 0 || dup2(o, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0)
            _exit(126);
        execve(BRINDLE_APP, argv.data(), envp);
        _exit(127);
    }
    Finished finished;
    finished.status = exitStatusWithin(pid, 10000);
    finished.out = contentsOf(out);
    finished.err = contentsOf(err);
    return finished;
}
} // namespace

// --help and --version answer on standard output with 0 and open no window
// (they need no display); an unknown option is named on standard error with 1.
// The file named "--help" is still `Brindle -- --help` (see CommandLine).
TEST(AppOptions, HelpAndVersionAnswerWithoutAWindow)
{
    for (const char *help : { "--help", "-h" }) {
        const Finished finished = runWithoutDisplay({ help });
        EXPECT_EQ(finished.status, 0) << help;
        EXPECT_TRUE(finished.out.starts_with("Usage: ")) << finished.out;
        EXPECT_NE(finished.out.find("[FILE]"), std::string::npos) << finished.out;
        EXPECT_NE(finished.out.find("--version"), std::string::npos) << finished.out;
        EXPECT_EQ(finished.err, "");
    }
    const Finished version = runWithoutDisplay({ "--version" });
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("Brindle [0-9]+\\.[0-9]+(\\.[0-9]+)?\n"))) << version.out;
    // Found among the arguments wherever it stands, before any file.
    EXPECT_EQ(runWithoutDisplay({ "trace.pcap", "--help" }).status, 0);

    // Known only once the toolkit took its own options (-platform, -style...).
    const Finished unknown = runWithoutDisplay({ "--frobnicate" }, true);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("frobnicate"), std::string::npos) << unknown.err;
}

// A working capture that a killed run left is kept at start, cut back to its
// whole records, and offered; a signal that ends the program while it asks
// keeps it for the next start. A file that is no capture still goes.
TEST_F(AppWindow, AWorkingCaptureLeftByAnEndedRunIsOfferedNotDeleted)
{
    const TempDir temp, runtime;
    chmod(temp.c_str(), 0700);
    const std::string capture = temp + "/pcapture.cap";
    const testsupport::Bytes whole = twoPacketCapture();
    testsupport::Bytes cut = whole;
    cut.insert(cut.end(), whole.begin() + 24, whole.begin() + 24 + 30); // half a third record
    testsupport::writeFile(capture, cut);

    const pid_t pid = startProgramIn(network, environmentFor(temp, runtime));
    ASSERT_TRUE(waitFor([&] { return exists(capture) && testsupport::readFile(capture).size() == whole.size(); }, 10000))
        << "cut back to its whole records";
    // The question holds the program until someone answers it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0);
    kill(pid, SIGTERM);
    EXPECT_EQ(exitStatusWithin(pid, 10000), 0);
    EXPECT_TRUE(holds(capture, whole));

    // A symbolic link in its place is never followed nor offered: removed as before.
    const std::string elsewhere = runtime + "/elsewhere.cap";
    testsupport::writeFile(elsewhere, whole);
    ASSERT_EQ(::unlink(capture.c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), capture.c_str()), 0);
    const pid_t second = startProgramIn(network, environmentFor(temp, runtime));
    ASSERT_TRUE(waitFor([&] { return !exists(capture); }, 10000));
    kill(second, SIGTERM);
    EXPECT_EQ(exitStatusWithin(second, 10000), 0);
    EXPECT_TRUE(holds(elsewhere, whole));
}
