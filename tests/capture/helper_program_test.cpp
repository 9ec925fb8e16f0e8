// brindle-capture itself, started as the window starts it, refusing what it
// must not capture with: a descriptor that is not a writable regular file, a
// device libpcap does not list, a device that is not an Ethernet network
// interface, arguments out of range; and never held by a window that does
// not read its reports.
#include "capture/helper_process.h"
#include "capture/spawn_argv.h"
#include "capture/helper_protocol.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using namespace capture;

namespace {

// How long a helper gets to end by itself before the test gives up on it.
constexpr int kHangMs = 30000;

struct Outcome
{
    std::string reports;
    std::string end;
};

Outcome runHelper(const helper::HelperArguments &arguments, int output)
{
    HelperProcess process(BRINDLE_CAPTURE_HELPER, arguments, output);
    EXPECT_TRUE(process.started()) << process.startError();
    Outcome outcome;
    char buffer[4096];
    for (;;) {
        pollfd ready { process.reportDescriptor(), POLLIN, 0 };
        if (poll(&ready, 1, kHangMs) <= 0) {
            ADD_FAILURE() << "the helper neither reported nor ended";
            break;
        }
        const ssize_t n = read(process.reportDescriptor(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        outcome.reports.append(buffer, std::size_t(n));
    }
    outcome.end = process.waitForEnd();
    return outcome;
}

// Arguments that are in range, so that each case below spoils one thing only.
helper::HelperArguments arguments(const std::string &device, const std::string &filter = {})
{
    helper::HelperArguments out;
    out.device = device;
    out.filter = filter;
    out.snapshotLength = 65536;
    out.bufferBytes = 1 << 20;
    return out;
}

std::string refused(const std::string &why)
{
    helper::Report report = helper::reportOf(helper::ReportKind::Failed);
    report.failure = helper::FailureKind::Refused;
    report.text = why;
    return helper::formatReport(report);
}

} // namespace

TEST(HelperProgram, RefusesWhatItMustNotCaptureWith)
{
    const testsupport::TempDir dir;
    const std::string path = dir + "/working.cap";
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    const int readOnly = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);

    struct Case
    {
        const char *name;
        helper::HelperArguments arguments;
        int output;
        std::string reports;
        std::string end;
    };
    std::vector<Case> cases = {
        { "a pipe as the file", arguments("eth0"), pipeEnds[1], "failed output 22\n",
            "exit status 1" },
        { "a file open for reading only", arguments("eth0"), readOnly, "failed output 22\n",
            "exit status 1" },
        { "a device libpcap does not list", arguments("no-such-dev9"), file, "failed device\n",
            "exit status 1" },
        { "a snapshot length out of range", arguments("eth0"), file, "", "exit status 2" },
        // Refused by name before libpcap is asked anything: opening these
        // would take them from their owners.
        { "any", arguments("any"), file,
            refused("\"any\" is every interface at once, not a network interface"),
            "exit status 1" },
        { "nflog", arguments("nflog"), file,
            refused("\"nflog\" is a netfilter log group, not a network interface"),
            "exit status 1" },
        { "nflog with groups", arguments("nflog:0,5"), file,
            refused("\"nflog:0,5\" is a netfilter log group, not a network interface"),
            "exit status 1" },
        { "nfqueue", arguments("nfqueue"), file,
            refused("\"nfqueue\" is a netfilter queue, not a network interface"), "exit status 1" },
        { "dbus", arguments("dbus-system"), file,
            refused("\"dbus-system\" is a D-Bus message bus, not a network interface"),
            "exit status 1" },
        { "bluetooth", arguments("bluetooth-monitor"), file,
            refused(
                "\"bluetooth-monitor\" is a Bluetooth adapter or monitor, not a network interface"),
            "exit status 1" },
        { "usbmon", arguments("usbmon0"), file,
            refused("\"usbmon0\" is a USB bus monitor, not a network interface"), "exit status 1" },
        // libpcap lists it, but the window never offers it.
        { "loopback", arguments("lo"), file, refused("\"lo\" is the loopback interface"),
            "exit status 1" },
    };
    cases[3].arguments.snapshotLength = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runHelper(c.arguments, c.output);
        EXPECT_EQ(outcome.reports, c.reports);
        EXPECT_EQ(outcome.end, c.end);
    }
    EXPECT_EQ(lseek(file, 0, SEEK_END), 0) << "nothing was written";
    for (const int fd : { file, readOnly, pipeEnds[0], pipeEnds[1] })
        close(fd);
}

// A window that does not read: the helper's report pipe is full before it
// starts. Its failure report cannot go out, and it must not wait for the
// window while it still holds its capabilities (all of them, run as root):
// it gives up and ends by itself.
TEST(HelperProgram, AFullReportPipeDoesNotHoldItBeforeItsRightsAreGone)
{
    const testsupport::TempDir dir;
    const int file = open((dir + "/working.cap").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string filler(4096, 'x');
    std::size_t filled = 0;
    for (ssize_t n; (n = write(report[1], filler.data(), filler.size())) > 0;)
        filled += std::size_t(n);
    ASSERT_EQ(errno, EAGAIN);
    // The helper's end of the pipe blocks unless the helper says otherwise.
    ASSERT_EQ(fcntl(report[1], F_SETFL, 0), 0);

    helper::HelperArguments given = arguments("no-such-dev9");
    given.outputDescriptor = 3;
    given.reportDescriptor = 4;
    std::vector<std::string> words = helper::helperArgumentList(given);
    words.insert(words.begin(), BRINDLE_CAPTURE_HELPER);
    std::vector<char *> argv = capture::spawnArgv(words);
    char *environment[] = { nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, file, 3);
    posix_spawn_file_actions_adddup2(&actions, report[1], 4);
    pid_t pid = -1;
    const int spawned
        = posix_spawn(&pid, BRINDLE_CAPTURE_HELPER, &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);

    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; waited < kHangMs && (ended = waitpid(pid, &status, WNOHANG)) == 0;
         waited += 10)
        usleep(10000);
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the helper waited for a window that does not read";
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
    // Only the filler is in the pipe: the report was dropped, not half written.
    std::string held(filled + 1, '\0');
    EXPECT_EQ(read(report[0], held.data(), held.size()), ssize_t(filled));
    for (const int fd : { file, report[0], report[1] })
        close(fd);
}
