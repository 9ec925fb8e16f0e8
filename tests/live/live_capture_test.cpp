// Real captures on a veth pair inside namespaces of the test's own making.
#include "capture/capture_file.h"
#include "capture/capture_session.h"
#include "capture/helper/capability_drop.h"
#include "capture/helper_process.h"
#include "capture/savefile_writer.h"
#include "capture/interface_discovery.h"
#include "known_frames.h"
#include "support/child_processes.h"
#include "support/frames_in_file.h"
#include "support/pcap_builder.h"
#include "support/qt_wait.h"
#include "support/session_probe.h"
#include "eventlist/event_list_model.h"
#include "ui/command_ids.h"
#include "ui/tidewell_dlg.h"
#include "ui/ui_test_support.h"
#include "veth_test.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

using testsupport::Bytes;
using testsupport::FrameBuilder;
using testsupport::ip4;
using testsupport::ip6;
using testsupport::mac;
using testsupport::SessionProbe;

using livetest::KnownFrames;
using livetest::tcpFrame;

namespace {

using testsupport::pumpUntil;

// What a live capture wrote: Ethernet frames.
std::vector<Bytes> framesInFile(const std::string &path)
{
    return testsupport::framesInFile(path, 1);
}

// The capture helper this process started, or -1.
pid_t capturingHelper()
{
    const std::vector<pid_t> helpers = testsupport::childProcesses("brindle-capture");
    return helpers.empty() ? -1 : helpers.front();
}

std::string hexText(const Bytes &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

class LiveCapture : public livetest::VethTest
{
protected:
    void SetUp() override
    {
        VethTest::SetUp();
        if (!ready())
            return;
        path = dir + "/working.cap";
    }

    // Discovers the interfaces inside the capture namespace and starts a
    // capture on the veth end there; the capture thread stays in it.
    void startCapture(SessionProbe &probe, const capture::CaptureSettings &settings)
    {
        livetest::NamespaceScope scope(veth->captureNamespace);
        ASSERT_TRUE(scope.entered());
        const capture::DiscoveryResult found = capture::discoverInterfaces();
        ASSERT_TRUE(found.messages.empty());
        capture::CaptureRequest request;
        for (const capture::InterfaceLine &line : capture::interfaceLines(found.table)) {
            if (found.table.adapter(line.adapterIndex)->adapterName == veth->captureInterface) {
                EXPECT_EQ(line.text.toStdString(),
                    veth->captureInterface + " (" + livetest::VethNamespaces::kCaptureAddress
                        + ") - Network interface");
                request.adapterIndex = line.adapterIndex;
            }
        }
        ASSERT_GE(request.adapterIndex, 0) << "the veth end is not listed";
        request.adapterName = veth->captureInterface;
        request.adapterIpv4Text = livetest::VethNamespaces::kCaptureAddress;
        request.settings = settings;
        request.workingCapture = path;
        ASSERT_TRUE(probe.session.start(request));
        EXPECT_FALSE(probe.session.start(request)) << "a second start while one runs";
        EXPECT_NE(probe.session.phase(), capture::CapturePhase::Idle);
    }

    void captureAndInject(const capture::CaptureSettings &settings,
        const std::vector<Bytes> &frames, SessionProbe &probe)
    {
        startCapture(probe, settings);
        ASSERT_TRUE(pumpUntil([&] { return probe.started || probe.finishedCount; }, 5000));
        ASSERT_TRUE(probe.failures.isEmpty()) << probe.failures.join('\n').toStdString();
        EXPECT_TRUE(probe.session.isCapturing());
        livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
        ASSERT_TRUE(injector.ok());
        for (const Bytes &frame : frames)
            ASSERT_TRUE(injector.send(frame));
        // Stop at once: the frames still held by the kernel must reach the file.
        QElapsedTimer stopping;
        stopping.start();
        probe.session.requestStop();
        EXPECT_EQ(probe.session.phase(), capture::CapturePhase::Stopping);
        ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 3000));
        EXPECT_LT(stopping.elapsed(), 1500);
        EXPECT_TRUE(probe.captured);
        EXPECT_FALSE(probe.session.isCapturing());
        EXPECT_EQ(probe.session.phase(), capture::CapturePhase::Idle);
    }

    testsupport::TempDir dir;
    std::string path;
    KnownFrames known;
};

TEST_F(LiveCapture, EveryInjectedFrameLandsInTheWorkingFile)
{
    SessionProbe probe;
    captureAndInject(capture::CaptureSettings {}, known.all(), probe);
    EXPECT_EQ(framesInFile(path), known.all());
    ASSERT_FALSE(probe.counterTexts.isEmpty());
    EXPECT_EQ(probe.counterTexts.first(), "0 packets");
    EXPECT_EQ(probe.counterTexts.last(), "6 packets");
    EXPECT_EQ(probe.session.packetCount(), 6u);
    const capture::CaptureStatistics stats = probe.session.statistics();
    EXPECT_TRUE(stats.valid);
    EXPECT_EQ(stats.packetsWritten, 6u);
    EXPECT_EQ(stats.dropped, 0u);
    EXPECT_EQ(stats.writeError, 0);
    EXPECT_EQ(probe.toolTips.last(),
        "Received: 6, dropped by the kernel: 0, dropped by the interface: 0");
}

TEST_F(LiveCapture, PortFilterKeepsOnlyThatPort)
{
    capture::CaptureSettings settings;
    settings.filterByPort = 1;
    settings.filterPortNumber = 80;
    SessionProbe probe;
    captureAndInject(settings, known.all(), probe);
    EXPECT_EQ(framesInFile(path), std::vector<Bytes> { known.http });
}

TEST_F(LiveCapture, SelectedTypesWithOnlyArpKeepOnlyArp)
{
    capture::CaptureSettings settings;
    settings.allowAllPacketTypes = 1;
    settings.allowTcp = settings.allowUdp = settings.allowIcmp = settings.allowIgmp = 0;
    settings.allowArp = 1;
    SessionProbe probe;
    captureAndInject(settings, known.all(), probe);
    EXPECT_EQ(framesInFile(path), std::vector<Bytes> { known.arp });
}

TEST_F(LiveCapture, StopOnAQuietInterfaceEndsWithinASecond)
{
    SessionProbe probe;
    startCapture(probe, capture::CaptureSettings {});
    ASSERT_TRUE(pumpUntil([&] { return probe.started; }, 5000));
    // Long enough for the read to be blocked waiting for a frame.
    pumpUntil([] { return false; }, 1500);
    QElapsedTimer stopping;
    stopping.start();
    probe.session.requestStop();
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 5000));
    EXPECT_LT(stopping.elapsed(), 1000);
    EXPECT_TRUE(probe.captured);
    EXPECT_TRUE(framesInFile(path).empty());
    EXPECT_EQ(probe.counterTexts.last(), "0 packets");
}

TEST_F(LiveCapture, AFloodUpdatesTheCounterAtABoundedRateAndKeepsEveryFrame)
{
    SessionProbe probe;
    startCapture(probe, capture::CaptureSettings {});
    ASSERT_TRUE(pumpUntil([&] { return probe.started; }, 5000));
    livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
    ASSERT_TRUE(injector.ok());
    constexpr int kFrames = 30000;
    QElapsedTimer capturing;
    capturing.start();
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(injector.send(known.udp));
        if (i % 500 == 0)
            QCoreApplication::processEvents(); // the window keeps its events going
    }
    pumpUntil([] { return false; }, 300);
    probe.session.requestStop();
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 3000));
    const qint64 elapsedMs = capturing.elapsed();
    EXPECT_EQ(probe.session.packetCount(), std::uint64_t(kFrames));
    EXPECT_EQ(framesInFile(path).size(), std::size_t(kFrames));
    EXPECT_EQ(probe.counterTexts.last(), QString("%1 packets").arg(kFrames));
    // "0 packets", one text per timer tick at most, and the final one.
    EXPECT_LE(
        probe.counterTexts.size(), 2 + elapsedMs / capture::CaptureSession::kCounterIntervalMs + 1);
}

// Exit stops the capture and waits for it, so the file can be deleted next.
TEST_F(LiveCapture, StopAndWaitEndsTheCaptureBeforeReturning)
{
    SessionProbe probe;
    startCapture(probe, capture::CaptureSettings {});
    ASSERT_TRUE(pumpUntil([&] { return probe.started; }, 5000));
    QElapsedTimer stopping;
    stopping.start();
    probe.session.stopAndWait();
    EXPECT_LT(stopping.elapsed(), 1000);
    EXPECT_EQ(probe.finishedCount, 1);
    EXPECT_EQ(probe.session.phase(), capture::CapturePhase::Idle);
    EXPECT_TRUE(framesInFile(path).empty());
    // The thread's own end notice, still queued, is not a second finish.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(probe.finishedCount, 1);
}

// The file is opened by the capture itself; a symbolic link planted at its
// path is not followed, and the capture then ends without writing anything.
TEST_F(LiveCapture, WorkingFileIsNotWrittenThroughASymbolicLink)
{
    const std::string target = path + ".target";
    testsupport::writeFile(target, { 1, 2, 3 });
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    SessionProbe probe;
    startCapture(probe, capture::CaptureSettings {});
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 5000));
    EXPECT_FALSE(probe.captured);
    EXPECT_TRUE(probe.failures.isEmpty());
    EXPECT_EQ(testsupport::readFile(target), (Bytes { 1, 2, 3 }));
}

// Without the right to capture, the open failure shows libpcap's reason.
TEST_F(LiveCapture, OpenFailureShowsLibpcapsReason)
{
    // A root helper gets every capability in its thread's bounding set, and a
    // new thread inherits its creator's: the session's thread is started from
    // a thread without CAP_NET_RAW there, so its helper has none either.
    SessionProbe probe;
    std::thread([&] {
        ASSERT_EQ(prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0), 0);
        startCapture(probe, capture::CaptureSettings {});
    }).join();

    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 5000));
    EXPECT_FALSE(probe.captured);
    ASSERT_EQ(probe.failures.size(), 1);
    const QString text = probe.failures.first();
    EXPECT_TRUE(text.startsWith("Error:pcap_open: Cannot open WinPcap interface.\r\n"))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QString::fromStdString("Device Name:" + veth->captureInterface + "\r\n")));
    EXPECT_TRUE(text.contains("IPv4: 10.99.1.1\r\n"));
    // The reasons follow their labels; libpcap says why (permission).
    const QString promiscuousReason = text.section("Prom Error: ", 1).section("\r\n", 0, 0);
    EXPECT_TRUE(
        promiscuousReason.contains("ermission") || promiscuousReason.contains("not permitted"))
        << text.toStdString();
    EXPECT_FALSE(text.section("No Prom Error: ", 1).isEmpty());
}

// The reader stopped while a flood fills the kernel's ring: the counter says
// how many were dropped, during the capture and after it, and its tooltip
// gives the kernel's figures.
TEST_F(LiveCapture, DroppedPacketsShowInTheCounter)
{
    SessionProbe probe;
    startCapture(probe, capture::CaptureSettings {});
    ASSERT_TRUE(pumpUntil([&] { return probe.started; }, 5000));
    livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
    ASSERT_TRUE(injector.ok());
    const Bytes frame = livetest::udpFrameOfSize(1514);
    // More than the 64 MiB ring holds.
    constexpr int kFrames = 80000;

    // The child stops the capture helper, floods, and lets it go on again.
    const pid_t parent = capturingHelper();
    ASSERT_GT(parent, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kill(parent, SIGSTOP);
        char statPath[64];
        std::snprintf(statPath, sizeof statPath, "/proc/%d/stat", int(parent));
        for (int wait = 0; wait < 1000; ++wait) { // until the kernel has stopped it
            char stat[512] = {};
            const int fd = open(statPath, O_RDONLY | O_CLOEXEC);
            const ssize_t n = fd >= 0 ? read(fd, stat, sizeof stat - 1) : -1;
            if (fd >= 0)
                close(fd);
            const char *state = n > 0 ? std::strrchr(stat, ')') : nullptr;
            if (state && state[2] == 'T')
                break;
            usleep(1000);
        }
        for (int i = 0; i < kFrames; ++i)
            injector.send(frame);
        kill(parent, SIGCONT);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    const QRegularExpression withDrops(R"(^(\d+) packets \((\d+) dropped\)$)");
    EXPECT_TRUE(
        pumpUntil([&] { return withDrops.match(probe.counterTexts.last()).hasMatch(); }, 5000))
        << probe.counterTexts.last().toStdString();
    probe.session.requestStop();
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 5000));

    const QRegularExpressionMatch counter = withDrops.match(probe.counterTexts.last());
    ASSERT_TRUE(counter.hasMatch()) << probe.counterTexts.last().toStdString();
    const std::uint64_t written = counter.captured(1).toULongLong();
    const std::uint64_t dropped = counter.captured(2).toULongLong();
    const capture::CaptureStatistics stats = probe.session.statistics();
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(written, framesInFile(path).size());
    EXPECT_EQ(dropped, std::uint64_t(stats.dropped) + stats.interfaceDropped);
    // The kernel counts a dropped frame as received too.
    EXPECT_GE(stats.received, written + stats.dropped);
    EXPECT_EQ(probe.toolTips.last(),
        QString("Received: %1, dropped by the kernel: %2, dropped by the interface: %3")
            .arg(stats.received)
            .arg(stats.dropped)
            .arg(stats.interfaceDropped));
}

// The descriptors beyond standard input, output and error that a started
// program holds, as "fd -> target", but for the folder ls opened to list them.
QStringList descriptorsOfAStartedProgram()
{
    QProcess child;
    child.start("/bin/ls", { "-l", "/proc/self/fd" });
    EXPECT_TRUE(child.waitForFinished(5000));
    QStringList held;
    const QRegularExpression entry(R"( (\d+ -> (.*))$)");
    for (const QString &line : QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch() && match.captured(1).section(' ', 0, 0).toInt() > 2
            && !match.captured(2).startsWith("/proc/"))
            held << match.captured(1);
    }
    return held;
}

// A program started during a capture inherits none of the capture's
// descriptors: neither the packet socket nor the working file. (What this
// test process was given by its own parent is passed on, as before.)
TEST_F(LiveCapture, ProgramsStartedDuringACaptureInheritNoDescriptor)
{
    const QStringList before = descriptorsOfAStartedProgram();
    SessionProbe probe;
    startCapture(probe, capture::CaptureSettings {});
    ASSERT_TRUE(pumpUntil([&] { return probe.started; }, 5000));
    // Once a packet is written the working file is certainly open.
    livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
    ASSERT_TRUE(injector.ok());
    ASSERT_TRUE(injector.send(known.udp));
    const QStringList during = descriptorsOfAStartedProgram();
    probe.session.stopAndWait();

    QStringList inherited;
    for (const QString &held : during)
        if (!before.contains(held))
            inherited << held;
    EXPECT_TRUE(inherited.isEmpty()) << inherited.join('\n').toStdString();
}

// A run of this test program as the user nobody, inside the capture
// namespace, limited to the tests that filter names; extra goes into its
// environment. The child's standard input and output are pipes held here.
class NobodyRun
{
public:
    NobodyRun(const std::string &captureNamespace, const std::string &filter,
        const std::vector<std::string> &extra)
    {
        const passwd *nobody = getpwnam("nobody");
        if (!nobody)
            return;
        const int netns = open(("/run/netns/" + captureNamespace).c_str(), O_RDONLY | O_CLOEXEC);
        int output[2];
        int input[2];
        if (netns < 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0)
            return;
        // The child's own runtime folder, so Qt makes none of its own in /tmp.
        if (chown(m_runtime.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            return;

        // Everything the child needs is made before fork: it may not allocate.
        std::vector<std::string> environment;
        for (char **variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "XDG_RUNTIME_DIR=", 16) != 0)
                environment.emplace_back(*variable);
        environment.push_back("XDG_RUNTIME_DIR=" + m_runtime.path());
        environment.insert(environment.end(), extra.begin(), extra.end());
        std::vector<char *> envp;
        for (std::string &variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string filterArgument = "--gtest_filter=" + filter;
        std::string name = "live_tests";
        char *argv[] = { name.data(), filterArgument.data(), nullptr };

        m_pid = fork();
        if (m_pid == 0) {
            if (setns(netns, CLONE_NEWNET) != 0 || dup2(output[1], 1) < 0 || dup2(input[0], 0) < 0
                || setgroups(0, nullptr) != 0
                || setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0
                || setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
                _exit(126);
            execve("/proc/self/exe", argv, envp.data());
            _exit(127);
        }
        close(output[1]);
        close(input[0]);
        close(netns);
        m_output = output[0];
        m_input = input[1];
    }
    ~NobodyRun()
    {
        if (m_input >= 0)
            close(m_input);
        if (m_output >= 0)
            close(m_output);
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }

    // Reads the child's output until it holds marker (or ends); all of it so far.
    const std::string &readUntil(const std::string &marker)
    {
        char buffer[4096];
        while (m_printed.find(marker) == std::string::npos) {
            const ssize_t n = read(m_output, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_printed.append(buffer, std::size_t(n));
        }
        return m_printed;
    }
    void say(const std::string &line) { (void)!write(m_input, line.data(), line.size()); }
    // Reads to the end and waits; true when the child's tests passed.
    bool passed()
    {
        readUntil("\x01never printed");
        int status = 0;
        m_reaped = waitpid(m_pid, &status, 0) == m_pid;
        return m_reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0
            && m_printed.find("[  PASSED  ] 1 test") != std::string::npos;
    }
    const std::string &printed() const { return m_printed; }

private:
    testsupport::TempDir m_runtime;
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_output = -1;
    int m_input = -1;
    std::string m_printed;
};

// The unprivileged side of the tests below: the capture request for the
// interface the parent named, into a working file of the child's own.
capture::CaptureRequest unprivilegedRequest(const char *interface, const std::string &path)
{
    const capture::DiscoveryResult found = capture::discoverInterfaces();
    capture::CaptureRequest request;
    request.adapterName = interface;
    for (const capture::InterfaceLine &line : capture::interfaceLines(found.table)) {
        if (found.table.adapter(line.adapterIndex)->adapterName == interface) {
            request.adapterIndex = line.adapterIndex;
            request.adapterIpv4Text = found.table.adapter(line.adapterIndex)->ipv4Text;
        }
    }
    request.workingCapture = path;
    return request;
}

// Run as a user without capture rights, the open failure says how to grant
// them, naming the capture helper. The check runs in a child process that
// gives up root and runs UnprivilegedCapture below.
TEST_F(LiveCapture, WithoutRightsTheMessageSaysHowToGrantThem)
{
    NobodyRun child(veth->captureNamespace, "UnprivilegedCapture.OpenFailureSaysHowToGrantTheRights",
        { "BRINDLE_UNPRIVILEGED_INTERFACE=" + veth->captureInterface });
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.passed()) << child.printed();
    EXPECT_NE(child.printed().find(
                  "\r\n\r\nTo capture without running as root, give the capture helper the capture "
                  "rights once:\r\nsudo setcap cap_net_raw,cap_net_admin=ep " BRINDLE_CAPTURE_HELPER
                  "<<<"),
        std::string::npos)
        << child.printed();
}

TEST(UnprivilegedCapture, OpenFailureSaysHowToGrantTheRights)
{
    const char *interface = std::getenv("BRINDLE_UNPRIVILEGED_INTERFACE");
    if (!interface)
        GTEST_SKIP() << "run by LiveCapture.WithoutRightsTheMessageSaysHowToGrantThem";
    ASSERT_NE(geteuid(), 0u);
    const testsupport::TempDir dir;
    const capture::CaptureRequest request = unprivilegedRequest(interface, dir + "/working.cap");
    ASSERT_GE(request.adapterIndex, 0);
    SessionProbe probe;
    ASSERT_TRUE(probe.session.start(request));
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 5000));
    EXPECT_FALSE(probe.captured);
    ASSERT_EQ(probe.failures.size(), 1);
    const QString text = probe.failures.first();
    EXPECT_TRUE(text.startsWith("Error:pcap_open: Cannot open WinPcap interface.\r\n"));
    // Printed whole for the parent, which knows the helper's path independently.
    std::printf("%s<<<\n", text.toStdString().c_str());
    std::fflush(stdout);
}

// The window as the user nobody, with only a copy of the helper holding the
// capture rights, captures the same frames and shows the same rows as root
// does; meanwhile the window has no effective capability, and the helper
// none after its open.
TEST_F(LiveCapture, AnUnprivilegedWindowCapturesThroughTheHelper)
{
    const testsupport::TempDir rights;
    ASSERT_EQ(chmod(rights.c_str(), 0755), 0);
    const std::string helper = rights + "/brindle-capture";
    std::filesystem::copy_file(BRINDLE_CAPTURE_HELPER, helper);
    ASSERT_EQ(chmod(helper.c_str(), 0755), 0);
    ASSERT_EQ(std::system(("setcap cap_net_raw,cap_net_admin=ep " + helper).c_str()), 0);

    NobodyRun child(veth->captureNamespace, "UnprivilegedCapture.CapturesThroughTheHelper",
        { "BRINDLE_UNPRIVILEGED_INTERFACE=" + veth->captureInterface,
            "BRINDLE_HELPER_COPY=" + helper });
    ASSERT_TRUE(child.started());
    ASSERT_NE(child.readUntil("CAPTURING\n").find("CAPTURING\n"), std::string::npos)
        << child.printed();
    livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
    ASSERT_TRUE(injector.ok());
    for (const Bytes &frame : known.all())
        ASSERT_TRUE(injector.send(frame));
    child.say("sent\n");
    EXPECT_TRUE(child.passed()) << child.printed();

    std::string expected;
    for (const Bytes &frame : known.all())
        expected += "FRAME " + hexText(frame) + "\n";
    const std::string &printed = child.printed();
    const std::size_t first = printed.find("FRAME ");
    ASSERT_NE(first, std::string::npos) << printed;
    EXPECT_EQ(printed.substr(first, expected.size()), expected);
    // One row per frame, in order.
    std::string protocols;
    for (std::size_t at = printed.find("\nROW "); at != std::string::npos;
         at = printed.find("\nROW ", at + 1)) {
        const std::string row = printed.substr(at + 5, printed.find('\n', at + 1) - at - 5);
        std::size_t field = 0;
        for (int skip = 0; skip < 3; ++skip)
            field = row.find('|', field) + 1;
        protocols += row.substr(field, row.find('|', field) - field) + ',';
    }
    EXPECT_EQ(protocols, "ARP,TCP,TCP,UDP,ICMP,UDP,");
    // Root, through the same helper program, writes the same frames.
    SessionProbe probe;
    captureAndInject(capture::CaptureSettings {}, known.all(), probe);
    EXPECT_EQ(framesInFile(path), known.all());
}

// The main dialog itself, Start to the rebuilt list, as the user nobody.
TEST(UnprivilegedCapture, CapturesThroughTheHelper)
{
    const char *interface = std::getenv("BRINDLE_UNPRIVILEGED_INTERFACE");
    const char *helper = std::getenv("BRINDLE_HELPER_COPY");
    if (!interface || !helper)
        GTEST_SKIP() << "run by LiveCapture.AnUnprivilegedWindowCapturesThroughTheHelper";
    ASSERT_NE(geteuid(), 0u);
    capture::setCaptureHelperPath(helper);
    testsupport::DialogFixture fixture;
    CTidewellDlg dialog(fixture.paths, capture::discoverInterfaces().table);
    auto *combo = qobject_cast<QComboBox *>(dialog.control(ids::IDC_INTERFACE));
    const int line = combo->findText(QString::fromLatin1(interface), Qt::MatchStartsWith);
    ASSERT_GE(line, 0);
    combo->setCurrentIndex(line);
    dialog.onCommand(ids::IDC_START_STOP);
    ASSERT_TRUE(pumpUntil([&] { return dialog.isCapturing(); }, 5000))
        << fixture.prompter->lastMessage().toStdString();

    EXPECT_EQ(capture::helper::effectiveCapabilitiesOf(0), 0u) << "the window";
    const pid_t helperPid = capturingHelper();
    ASSERT_GT(helperPid, 0);
    EXPECT_EQ(capture::helper::effectiveCapabilitiesOf(helperPid), 0u) << "the helper after its open";

    std::printf("CAPTURING\n");
    std::fflush(stdout);
    char answer[16] = {};
    ASSERT_GT(read(0, answer, sizeof answer), 0);
    dialog.onCommand(ids::IDC_START_STOP);
    ASSERT_TRUE(pumpUntil([&] { return !dialog.captureSession().isActive()
                                    && dialog.eventModel()->rowCount() > 0; }, 5000));
    for (const Bytes &frame : framesInFile(fixture.paths.workingCapturePath))
        std::printf("FRAME %s\n", hexText(frame).c_str());
    for (int row = 0; row < dialog.eventModel()->rowCount(); ++row) {
        std::string cells;
        for (const int column : { 0, 2, 3, 4, 5 })
            cells += dialog.eventModel()->cellString(row, column).toStdString() + '|';
        std::printf("ROW %s\n", cells.c_str());
    }
    std::fflush(stdout);
}

// Killed mid-capture, the helper takes the capture down with it: a message,
// a file of whole records only, and a count that is what the file holds.
TEST_F(LiveCapture, AHelperKilledMidCaptureStopsItWithAMessageAndWholeRecords)
{
    SessionProbe probe;
    startCapture(probe, capture::CaptureSettings {});
    ASSERT_TRUE(pumpUntil([&] { return probe.started; }, 5000));
    const pid_t helperPid = capturingHelper();
    ASSERT_GT(helperPid, 0);
    EXPECT_EQ(capture::helper::effectiveCapabilitiesOf(helperPid), 0u);

    // Frames of a size that the writer's buffer does not hold a whole
    // number of, so its writes end mid-record.
    livetest::FrameInjector injector(veth->senderNamespace, veth->senderInterface);
    ASSERT_TRUE(injector.ok());
    const Bytes frame = livetest::udpFrameOfSize(1001);
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(injector.send(frame));
    ASSERT_TRUE(pumpUntil([&] { return probe.session.packetCount() > 0; }, 3000));
    ASSERT_EQ(kill(helperPid, SIGKILL), 0);
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 3000));

    EXPECT_TRUE(probe.captured);
    ASSERT_EQ(probe.failures.size(), 1);
    EXPECT_EQ(probe.failures.first(),
        "Error: the capture helper ended unexpectedly (killed by signal 9).\r\n"
        "The capture has stopped; the working capture file keeps the packets written before.");
    const capture::CaptureStatistics stats = probe.session.statistics();
    EXPECT_TRUE(stats.sourceLost);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const capture::WholeRecords whole = capture::countWholeRecords(fd);
    struct stat st
    {
    };
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    EXPECT_EQ(whole.end, std::uint64_t(st.st_size)) << "nothing after the last whole record";
    EXPECT_EQ(stats.packetsWritten, whole.count);
    EXPECT_EQ(framesInFile(path).size(), whole.count);
    EXPECT_EQ(probe.counterTexts.last().section(' ', 0, 0).toULongLong(), whole.count);
}

// A helper that is not there: the message names it and says why.
TEST_F(LiveCapture, AHelperThatCannotBeStartedSaysSo)
{
    const std::string missing = dir + "/no-such-helper";
    struct PathGuard
    {
        ~PathGuard() { capture::setCaptureHelperPath(BRINDLE_CAPTURE_HELPER); }
    } restore;
    capture::setCaptureHelperPath(missing);
    SessionProbe probe;
    startCapture(probe, capture::CaptureSettings {});
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 5000));
    EXPECT_FALSE(probe.captured);
    EXPECT_FALSE(probe.started);
    EXPECT_EQ(probe.failures,
        QStringList { QString::fromStdString("Error: cannot start the capture helper.\r\nProgram: "
            + missing + "\r\nReason: No such file or directory") });
    EXPECT_EQ(access(path.c_str(), F_OK), -1) << "a capture that never started leaves no file";
}

TEST(CaptureSessionFailures, ReportTheirMessageAndEndWithoutCapturing)
{
    struct Case
    {
        int adapterIndex;
        const char *adapterName;
        const char *message;
    };
    const Case cases[] = {
        { -1, "", "Interface selection problem." },
        { 0, "no-such-if9",
            "Error: Unable to associate device name with interface.\r\nPlease exit and restart "
            "Quillmark." },
    };
    const testsupport::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        SessionProbe probe;
        capture::CaptureRequest request;
        request.adapterIndex = c.adapterIndex;
        request.adapterName = c.adapterName;
        request.workingCapture = dir + "/working.cap";
        ASSERT_TRUE(probe.session.start(request));
        ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 5000));
        EXPECT_FALSE(probe.captured);
        EXPECT_FALSE(probe.started);
        EXPECT_EQ(probe.failures, QStringList { c.message });
        EXPECT_TRUE(probe.counterTexts.isEmpty());
        EXPECT_EQ(access(request.workingCapture.shown.c_str(), F_OK), -1);
    }
}

} // namespace
