// The boundary between the window and the capture helper, tried from both
// sides: helpers that misbehave (stand-in scripts written in the helper's
// place) against the window, and the real helper against what it must not
// capture on, also run by a second user in its group with its capabilities.
#include "capture/capture_messages.h"
#include "capture/spawn_argv.h"
#include "capture/capture_session.h"
#include "capture/helper/capability_drop.h"
#include "capture/helper_process.h"
#include "capture/helper_protocol.h"
#include "capture/interface_discovery.h"
#include "capture/savefile_writer.h"
#include "eventlist/event_list_model.h"
#include "known_frames.h"
#include "support/child_processes.h"
#include "support/pcap_builder.h"
#include "support/program_run.h"
#include "support/qt_wait.h"
#include "support/session_probe.h"
#include "ui/command_ids.h"
#include "ui/tidewell_dlg.h"
#include "ui/ui_test_support.h"
#include "veth_test.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <pcap/pcap.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using testsupport::Bytes;
using testsupport::pumpUntil;
using testsupport::SessionProbe;

namespace {

// Long enough for anything these tests wait for to happen; they only fail
// when it does not happen at all.
constexpr int kHangMs = 20000;

std::string ended(std::string_view how)
{
    return capture::messages::formatMessage(capture::messages::kHelperEndedUnexpectedly, { how });
}

// A savefile of count small frames, and its size.
Bytes savefileOf(int count)
{
    std::vector<testsupport::TestPacket> packets;
    for (int i = 0; i < count; ++i)
        packets.push_back({ livetest::udpFrameOfSize(60 + i) });
    return testsupport::buildSavefile(packets);
}

// A shell script run in the helper's place. It gets what the helper gets: the
// working file as descriptor 3, the report pipe as 4, an empty environment.
// What it leaves running it notes in pids(), and those are killed at the end.
class StandInHelper
{
public:
    ~StandInHelper()
    {
        capture::setCaptureHelperPath(BRINDLE_CAPTURE_HELPER);
        std::ifstream noted(pids());
        for (long pid; noted >> pid;)
            kill(pid_t(pid), SIGKILL);
    }
    // Puts the script with this body in the helper's place.
    void install(const std::string &body) const
    {
        std::ofstream script(path);
        script << "#!/bin/sh\n" << body;
        script.close();
        chmod(path.c_str(), 0755);
        capture::setCaptureHelperPath(path);
    }
    std::string pids() const { return dir + "/pids"; }
    // Shell lines that leave a child holding the report pipe, deaf to SIGTERM.
    std::string leaveAChildHoldingThePipe() const
    {
        return "(trap '' TERM; exec /bin/sleep 600) &\necho $! >> " + pids() + "\n";
    }
    // A file the script can copy to descriptor 3.
    std::string place(const std::string &name, const Bytes &bytes) const
    {
        const std::string at = dir + "/" + name;
        testsupport::writeFile(at, bytes);
        return at;
    }

    testsupport::TempDir dir;
    const std::string path = dir + "/brindle-capture";
};

class HelperBoundary : public livetest::VethTest
{
protected:
    void SetUp() override
    {
        VethTest::SetUp();
        if (!ready())
            return;
        path = dir + "/working.cap";
    }

    void startCapture(SessionProbe &probe)
    {
        livetest::NamespaceScope scope(veth->captureNamespace);
        ASSERT_TRUE(scope.entered());
        const capture::DiscoveryResult found = capture::discoverInterfaces();
        capture::CaptureRequest request;
        for (const capture::InterfaceLine &line : capture::interfaceLines(found.table))
            if (found.table.adapter(line.adapterIndex)->adapterName == veth->captureInterface)
                request.adapterIndex = line.adapterIndex;
        ASSERT_GE(request.adapterIndex, 0) << "the veth end is not listed";
        request.adapterName = veth->captureInterface;
        request.adapterIpv4Text = livetest::VethNamespaces::kCaptureAddress;
        request.workingCapture = path;
        ASSERT_TRUE(probe.session.start(request));
    }

    testsupport::TempDir dir;
    std::string path;
};

// Its report pipe closed, the helper runs on, deaf to SIGTERM: the window
// takes the end of the pipe for the helper's end, ends it and says so.
TEST_F(HelperBoundary, AHelperThatClosesItsReportPipeButRunsOnIsEnded)
{
    const StandInHelper helper;
    helper.install("printf 'opened\\n' >&4\nexec 4>&-\ntrap '' TERM\nexec /bin/sleep 600\n");
    SessionProbe probe;
    startCapture(probe);
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, kHangMs));
    EXPECT_TRUE(probe.captured);
    EXPECT_EQ(probe.failures,
        QStringList { QString::fromStdString(ended(capture::messages::kHelperKeptRunning)) });
    EXPECT_TRUE(testsupport::childProcesses("sleep").empty()) << "the helper was ended and reaped";
    EXPECT_EQ(probe.session.phase(), capture::CapturePhase::Idle);
}

// The helper ends but a child of its own keeps the report pipe open: the
// helper's end is seen all the same, with and without a Stop.
TEST_F(HelperBoundary, AHelperWhoseChildKeepsTheReportPipeIsOverWhenItEnds)
{
    struct Case
    {
        const char *name;
        std::string rest; // after the child is left
        bool stop;
        std::string message;
    };
    const Case cases[] = {
        { "ending by itself", "exit 3\n", false, ended("exit status 3") },
        { "ending at a Stop", "trap 'exit 0' TERM\nwhile :; do /bin/sleep 0.1; done\n", true,
            ended("exit status 0") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StandInHelper helper;
        helper.install("printf 'opened\\n' >&4\n" + helper.leaveAChildHoldingThePipe() + c.rest);
        SessionProbe probe;
        startCapture(probe);
        ASSERT_TRUE(pumpUntil([&] { return probe.started; }, kHangMs));
        if (c.stop)
            probe.session.requestStop();
        ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, kHangMs));
        EXPECT_TRUE(probe.captured);
        EXPECT_EQ(probe.failures, QStringList { QString::fromStdString(c.message) });
        std::ifstream noted(helper.pids());
        long child = 0;
        EXPECT_TRUE(noted >> child) << "the child was left running";
    }
}

// Counts that the working file does not bear out end the capture as any
// report that cannot be read does; after the end the count is what the
// file holds, whatever the helper said.
TEST_F(HelperBoundary, CountsTheFileDoesNotBearOutAreNotBelieved)
{
    const Bytes ten = savefileOf(10);
    const std::string tenBytes = std::to_string(ten.size());
    const std::string unreadable = ended(capture::messages::kHelperUnreadableReport);
    struct Case
    {
        const char *name;
        bool writesTen; // the file it writes: ten records, else none at all
        std::string reports;
        std::string message;
        std::string finalCount;
    };
    const std::vector<Case> cases = {
        { "the 64-bit limit with an empty file", false, "counts 18446744073709551615 0 0 - - -\n",
            unreadable, "0 packets" },
        { "four billion with an empty file", false, "counts 4000000000 0 0 - - -\n", unreadable,
            "0 packets" },
        { "more than the file's growth allows", true,
            "counts 10 10 " + tenBytes + " - - -\ncounts 70000 10 " + tenBytes + " - - -\n",
            unreadable, "10 packets" },
        { "the count going back", true,
            "counts 10 5 " + tenBytes + " - - -\ncounts 8 5 " + tenBytes + " - - -\n", unreadable,
            "10 packets" },
        { "dropped figures past 32 bits", true,
            "counts 10 10 " + tenBytes + " 4294967296 4294967295 0\n", unreadable, "10 packets" },
        { "fewer than the file holds, then a proper end", true,
            "counts 7 7 " + tenBytes + " 7 0 0\nended\n", "", "10 packets" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StandInHelper helper;
        const std::string tenFile = helper.place("ten.cap", ten);
        std::string body = c.writesTen ? "/bin/cat " + tenFile + " >&3\n" : std::string();
        body += "printf '%s' 'opened\n" + c.reports + "' >&4\n";
        body += c.message.empty() ? "exit 0\n" : "exec /bin/sleep 600\n";
        helper.install(body);
        SessionProbe probe;
        startCapture(probe);
        ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, kHangMs));
        EXPECT_TRUE(probe.captured);
        EXPECT_EQ(probe.failures,
            c.message.empty() ? QStringList() : QStringList { QString::fromStdString(c.message) });
        ASSERT_FALSE(probe.counterTexts.isEmpty());
        EXPECT_EQ(probe.counterTexts.last().toStdString(), c.finalCount);
        EXPECT_EQ(probe.session.statistics().packetsWritten, c.writesTen ? 10u : 0u);
    }
}

// Through the window: a helper that closed its report pipe and ran on is
// ended, its message shown, the list rebuilt from the file and Start offered
// again; one whose child holds the pipe does not keep the window from
// closing when told to end (as SIGTERM tells it).
TEST_F(HelperBoundary, TheWindowComesBackFromAHelperThatStoppedReporting)
{
    const Bytes three = savefileOf(3);
    const StandInHelper helper;
    const std::string file = helper.place("three.cap", three);
    helper.install("/bin/cat " + file + " >&3\nprintf 'opened\\ncounts 3 3 "
        + std::to_string(three.size())
        + " - - -\\n' >&4\nexec 4>&-\ntrap '' TERM\nexec /bin/sleep 600\n");
    testsupport::DialogFixture fixture;
    std::unique_ptr<CTidewellDlg> dialog;
    {
        livetest::NamespaceScope scope(veth->captureNamespace);
        dialog = std::make_unique<CTidewellDlg>(fixture.paths, capture::discoverInterfaces().table);
        auto *combo = qobject_cast<QComboBox *>(dialog->control(ids::IDC_INTERFACE));
        const int line
            = combo->findText(QString::fromStdString(veth->captureInterface), Qt::MatchStartsWith);
        ASSERT_GE(line, 0);
        combo->setCurrentIndex(line);
        dialog->onCommand(ids::IDC_START_STOP);
    }
    ASSERT_TRUE(pumpUntil(
        [&] { return fixture.prompter->lastMessage().startsWith("Error: the capture helper"); },
        kHangMs));
    EXPECT_EQ(fixture.prompter->lastMessage().toStdString(),
        ended(capture::messages::kHelperKeptRunning));
    ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() == 3; }, kHangMs));
    auto *start = qobject_cast<QPushButton *>(dialog->control(ids::IDC_START_STOP));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(start->text(), "Start Capture");
    EXPECT_TRUE(dialog->control(ids::IDOK_CLOSE)->isEnabled());
    EXPECT_EQ(
        qobject_cast<QLineEdit *>(dialog->control(ids::IDC_PACKET_COUNTER))->text(), "3 packets");

    helper.install("printf 'opened\\n' >&4\n" + helper.leaveAChildHoldingThePipe()
        + "trap 'exit 0' TERM\nwhile :; do /bin/sleep 0.1; done\n");
    fixture.prompter->saveChoices = { SaveChoice::Discard }; // the three packets before
    {
        livetest::NamespaceScope scope(veth->captureNamespace);
        dialog->onCommand(ids::IDC_START_STOP);
    }
    ASSERT_TRUE(pumpUntil([&] { return dialog->isCapturing(); }, kHangMs));
    dialog->reject();
    dialog.reset(); // returns: the capture's end is waited for with a bound
    EXPECT_TRUE(testsupport::childProcesses("brindle-capture").empty());
}

// The helper run as a given user inside a namespace, with a working file and
// a report pipe; its reports and how it ended.
struct HelperRunSetup
{
    std::string program = BRINDLE_CAPTURE_HELPER;
    std::string netns {};
    std::string device {};
    std::string filter {};
    std::string filePath {};
    uid_t uid = uid_t(-1); // -1: as this process
    gid_t gid = gid_t(-1);
    int reportPipe = -1; // a write end to report to instead of one made here
};

class HelperRun
{
public:
    explicit HelperRun(const HelperRunSetup &setup)
    {
        const std::string &program = setup.program;
        const uid_t uid = setup.uid;
        const gid_t gid = setup.gid;
        const int ns = open(("/run/netns/" + setup.netns).c_str(), O_RDONLY | O_CLOEXEC);
        int file = open(setup.filePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int report[2] = { -1, -1 };
        if (setup.reportPipe < 0 && pipe2(report, O_CLOEXEC) != 0)
            return;
        int write = fcntl(setup.reportPipe >= 0 ? setup.reportPipe : report[1], F_DUPFD_CLOEXEC, 10);
        file = fcntl(file, F_DUPFD_CLOEXEC, 10);
        if (report[1] >= 0)
            close(report[1]);
        m_read = report[0];
        if (ns < 0 || file < 0 || write < 0)
            return;
        capture::helper::HelperArguments arguments;
        arguments.device = setup.device;
        arguments.filter = setup.filter;
        arguments.snapshotLength = 65536;
        arguments.bufferBytes = 1 << 20;
        arguments.outputDescriptor = 3;
        arguments.reportDescriptor = 4;
        std::vector<std::string> words = capture::helper::helperArgumentList(arguments);
        words.insert(words.begin(), program);
        std::vector<char *> argv = capture::spawnArgv(words);
        char *environment[] = { nullptr };
        m_pid = fork();
        if (m_pid == 0) {
            if (setns(ns, CLONE_NEWNET) != 0 || dup2(file, 3) != 3 || dup2(write, 4) != 4)
                _exit(126);
            if (uid != uid_t(-1)
                && (setgroups(1, &gid) != 0 || setresgid(gid, gid, gid) != 0
                    || setresuid(uid, uid, uid) != 0))
                _exit(126);
            execve(program.c_str(), argv.data(), environment);
            _exit(127);
        }
        close(write);
        close(file);
        close(ns);
    }
    ~HelperRun()
    {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_read >= 0)
            close(m_read);
    }
    pid_t pid() const { return m_pid; }
    // The first report line, or "" when the pipe ended first.
    std::string firstReport()
    {
        while (m_reports.find('\n') == std::string::npos && readSome()) { }
        return m_reports.substr(0, m_reports.find('\n'));
    }
    // Waits for its end (killing it when it does not come): its wait status.
    int end()
    {
        int status = -1;
        for (int waited = 0; waited < kHangMs; waited += 10) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                return status;
            }
            usleep(10000);
        }
        ADD_FAILURE() << "the helper did not end by itself";
        return status;
    }

private:
    bool readSome()
    {
        pollfd ready { m_read, POLLIN, 0 };
        char buffer[4096];
        if (m_read < 0 || poll(&ready, 1, kHangMs) <= 0)
            return false;
        const ssize_t n = read(m_read, buffer, sizeof buffer);
        if (n > 0)
            m_reports.append(buffer, std::size_t(n));
        return n > 0;
    }
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_read = -1;
    std::string m_reports;
};

std::string refused(const std::string &why)
{
    capture::helper::Report report = capture::helper::reportOf(capture::helper::ReportKind::Failed);
    report.failure = capture::helper::FailureKind::Refused;
    report.text = why;
    const std::string line = capture::helper::formatReport(report);
    return line.substr(0, line.size() - 1);
}

// Whether root can open device in the namespace (and closes it again).
bool rootCanOpen(const std::string &netns, const std::string &device)
{
    livetest::NamespaceScope scope(netns);
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = scope.entered() ? pcap_create(device.c_str(), error) : nullptr;
    if (!handle)
        return false;
    const int status = pcap_activate(handle);
    pcap_close(handle);
    return status >= 0;
}

bool exitedWith(int status, int code)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// A network interface that carries no Ethernet frames (a tun device) is not
// offered by the window, and the helper, asked for it all the same, refuses
// it once the open shows its link type.
TEST_F(HelperBoundary, AnInterfaceWhoseLinkIsNotEthernetIsNeitherListedNorCapturedOn)
{
    const std::string tun = "bxtun" + std::to_string(getpid() % 100000);
    std::string error;
    ASSERT_TRUE(testsupport::runProgram(
        { "ip", "-n", veth->captureNamespace, "tuntap", "add", "dev", tun, "mode", "tun" }, {},
        &error))
        << error;
    ASSERT_TRUE(testsupport::runProgram(
        { "ip", "-n", veth->captureNamespace, "link", "set", tun, "up" }, {}, &error))
        << error;
    {
        livetest::NamespaceScope scope(veth->captureNamespace);
        const capture::DiscoveryResult found = capture::discoverInterfaces();
        std::vector<std::string> listed;
        for (const capture::InterfaceLine &line : capture::interfaceLines(found.table))
            listed.push_back(found.table.adapter(line.adapterIndex)->adapterName);
        EXPECT_EQ(listed, std::vector<std::string> { veth->captureInterface });
    }
    HelperRun run({ .netns = veth->captureNamespace, .device = tun, .filePath = path });
    EXPECT_EQ(run.firstReport(), refused("\"" + tun + "\" has the link type RAW, not Ethernet"));
    EXPECT_TRUE(exitedWith(run.end(), 1));
    struct stat st
    {
    };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0) << "nothing was written";
}

// On the interface the window offers, the helper captures; a filter libpcap
// does not compile is refused after the open, as before.
TEST_F(HelperBoundary, OnTheOfferedInterfaceOnlyABadFilterIsRefused)
{
    HelperRun good(
        { .netns = veth->captureNamespace, .device = veth->captureInterface, .filePath = path });
    EXPECT_EQ(good.firstReport(), "opened");
    kill(good.pid(), SIGTERM);
    EXPECT_TRUE(exitedWith(good.end(), 0));

    HelperRun bad({ .netns = veth->captureNamespace,
        .device = veth->captureInterface,
        .filter = "port 70000 and",
        .filePath = path });
    EXPECT_EQ(bad.firstReport().rfind("failed filter-compile ", 0), 0u) << bad.firstReport();
    EXPECT_TRUE(exitedWith(bad.end(), 1));
}

// The user nobody, in the group of a copy of the helper that holds the
// capture capabilities (root:group, mode 0750, as the package installs it):
// it captures on the veth end, but netfilter's queues and log groups, "any"
// and the loopback interface are refused before anything is opened.
TEST_F(HelperBoundary, ASecondUserInTheHelpersGroupCannotTakeWhatIsNotAnInterface)
{
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const testsupport::TempDir rights;
    ASSERT_EQ(chmod(rights.c_str(), 0755), 0);
    const std::string helper = rights + "/brindle-capture";
    std::filesystem::copy_file(BRINDLE_CAPTURE_HELPER, helper);
    ASSERT_EQ(chown(helper.c_str(), 0, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(helper.c_str(), 0750), 0);
    ASSERT_EQ(std::system(("setcap cap_net_raw,cap_net_admin=ep " + helper).c_str()), 0);

    struct Case
    {
        std::string device;
        std::string report;
        bool groupZero; // a netfilter log group or queue: libpcap would bind number 0
    };
    const std::vector<Case> cases = {
        { "nflog", refused("\"nflog\" is a netfilter log group, not a network interface"), true },
        { "nflog:0", refused("\"nflog:0\" is a netfilter log group, not a network interface"),
            true },
        { "nfqueue", refused("\"nfqueue\" is a netfilter queue, not a network interface"), true },
        { "nfqueue:0", refused("\"nfqueue:0\" is a netfilter queue, not a network interface"),
            true },
        { "any", refused("\"any\" is every interface at once, not a network interface"), false },
        { "lo", refused("\"lo\" is the loopback interface"), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        HelperRun run({ .program = helper,
            .netns = veth->captureNamespace,
            .device = c.device,
            .filePath = path,
            .uid = nobody->pw_uid,
            .gid = nobody->pw_gid });
        EXPECT_EQ(run.firstReport(), c.report);
        // Had it opened the group or queue, it would hold it now, and root's
        // own listener could not bind it: one listener each.
        if (c.groupZero) {
            EXPECT_TRUE(rootCanOpen(veth->captureNamespace, c.device));
        }
        EXPECT_TRUE(exitedWith(run.end(), 1));
    }
    // The same user with the same copy does capture where it may: the
    // refusals above are the helper's rule, not a lack of rights.
    HelperRun run({ .program = helper,
        .netns = veth->captureNamespace,
        .device = veth->captureInterface,
        .filePath = path,
        .uid = nobody->pw_uid,
        .gid = nobody->pw_gid });
    EXPECT_EQ(run.firstReport(), "opened");
    EXPECT_EQ(capture::helper::effectiveCapabilitiesOf(run.pid()), 0u);
    kill(run.pid(), SIGTERM);
    EXPECT_TRUE(exitedWith(run.end(), 0));
}

// A window that has stopped reading, after the helper's capabilities are
// gone: the helper waits a while for room in its full report pipe, then
// gives up, closes its file with whole records and ends.
TEST_F(HelperBoundary, AHelperWhoseReportsAreNotReadGivesUp)
{
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string filler(4096, 'x');
    while (write(report[1], filler.data(), filler.size()) > 0) { }
    ASSERT_EQ(fcntl(report[1], F_SETFL, 0), 0);
    HelperRun run({ .netns = veth->captureNamespace,
        .device = veth->captureInterface,
        .filePath = path,
        .reportPipe = report[1] });
    close(report[1]);
    EXPECT_TRUE(exitedWith(run.end(), 1));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st
    {
    };
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(capture::countWholeRecords(fd).end, std::uint64_t(st.st_size));
    EXPECT_GE(st.st_size, 24) << "the file was closed as a capture file";
    close(fd);
    close(report[0]);
}

} // namespace
