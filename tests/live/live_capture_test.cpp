// Real captures on a veth pair inside namespaces of the test's own making.
#include "capture/capture_file.h"
#include "capture/capture_session.h"
#include "capture/interface_discovery.h"
#include "known_frames.h"
#include "support/pcap_builder.h"
#include "support/qt_wait.h"
#include "veth_namespaces.h"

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

using livetest::KnownFrames;
using livetest::tcpFrame;

namespace {

using testsupport::pumpUntil;

std::vector<Bytes> framesInFile(const std::string &path)
{
    std::vector<Bytes> frames;
    std::string error;
    auto file = capture::CaptureFile::open(path, &error);
    EXPECT_TRUE(file) << error;
    if (!file)
        return frames;
    EXPECT_EQ(file->linkType(), 1);
    std::uint64_t offset = file->firstRecordOffset();
    decode::PacketRecord record;
    while (file->next(offset, record)) {
        const decode::ByteReader reader = record.reader();
        Bytes frame(reader.size());
        reader.copy(0, frame.size(), frame.data());
        frames.push_back(frame);
    }
    return frames;
}

// Everything a test needs to run one capture and look at its outcome.
struct SessionProbe
{
    capture::CaptureSession session;
    QStringList failures;
    QStringList counterTexts;
    QStringList toolTips;
    bool started = false;
    int finishedCount = 0;
    bool captured = false;

    SessionProbe()
    {
        QObject::connect(&session, &capture::CaptureSession::failureMessage,
            [this](const QString &text) { failures << text; });
        QObject::connect(&session, &capture::CaptureSession::packetCountChanged,
            [this](const QString &text, const QString &toolTip) {
                counterTexts << text;
                toolTips << toolTip;
            });
        QObject::connect(
            &session, &capture::CaptureSession::captureStarted, [this] { started = true; });
        QObject::connect(&session, &capture::CaptureSession::finished, [this](bool c) {
            ++finishedCount;
            captured = c;
        });
    }
};

class LiveCapture : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!livetest::runningAsRoot())
            GTEST_SKIP() << "live capture needs root (network namespaces, raw sockets)";
        veth = std::make_unique<livetest::VethNamespaces>();
        ASSERT_TRUE(veth->ok()) << veth->error();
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

    std::unique_ptr<livetest::VethNamespaces> veth;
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
    // Capabilities belong to each thread, and a new thread inherits its
    // creator's: drop CAP_NET_RAW here while the capture thread is created.
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    ASSERT_EQ(syscall(SYS_capget, &header, saved), 0);
    __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
    reduced[0].effective &= ~(1u << CAP_NET_RAW);
    ASSERT_EQ(syscall(SYS_capset, &header, reduced), 0);
    SessionProbe probe;
    startCapture(probe, capture::CaptureSettings {});
    ASSERT_EQ(syscall(SYS_capset, &header, saved), 0);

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

    // The child stops this whole process (the capture thread with it),
    // floods, and lets it go on again.
    const pid_t parent = getpid();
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

// Run as a user without capture rights, the open failure says how to grant
// them, naming this very program. The check runs in a child process that
// gives up root and runs UnprivilegedCapture below.
TEST_F(LiveCapture, WithoutRightsTheMessageSaysHowToGrantThem)
{
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const int netns = open(("/run/netns/" + veth->captureNamespace).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(netns, 0);
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);

    // The child's own runtime folder, so Qt makes none of its own in /tmp.
    const testsupport::TempDir runtime;
    ASSERT_EQ(chown(runtime.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    // Everything the child needs is made before fork: it may not allocate.
    std::vector<std::string> environment;
    for (char **variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "XDG_RUNTIME_DIR=", 16) != 0)
            environment.emplace_back(*variable);
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.path());
    environment.push_back("BRINDLE_UNPRIVILEGED_INTERFACE=" + veth->captureInterface);
    std::vector<char *> envp;
    for (std::string &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=UnprivilegedCapture.*";
    std::string name = "live_tests";
    char *argv[] = { name.data(), filter.data(), nullptr };

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setns(netns, CLONE_NEWNET) != 0 || dup2(output[1], 1) < 0 || setgroups(0, nullptr) != 0
            || setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0
            || setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
            _exit(126);
        execve("/proc/self/exe", argv, envp.data());
        _exit(127);
    }
    close(output[1]);
    close(netns);
    std::string printed;
    char buffer[4096];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, std::size_t(n));
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    EXPECT_NE(printed.find("[  PASSED  ] 1 test"), std::string::npos) << printed;

    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_NE(
        printed.find("\r\n\r\nTo capture without running as root, give the program the capture "
                     "rights once:\r\nsudo setcap cap_net_raw,cap_net_admin=eip "
            + program + "<<<"),
        std::string::npos)
        << printed;
}

TEST(UnprivilegedCapture, OpenFailureSaysHowToGrantTheRights)
{
    const char *interface = std::getenv("BRINDLE_UNPRIVILEGED_INTERFACE");
    if (!interface)
        GTEST_SKIP() << "run by LiveCapture.WithoutRightsTheMessageSaysHowToGrantThem";
    ASSERT_NE(geteuid(), 0u);
    const capture::DiscoveryResult found = capture::discoverInterfaces();
    capture::CaptureRequest request;
    request.adapterName = interface;
    for (const capture::InterfaceLine &line : capture::interfaceLines(found.table)) {
        if (found.table.adapter(line.adapterIndex)->adapterName == interface) {
            request.adapterIndex = line.adapterIndex;
            request.adapterIpv4Text = found.table.adapter(line.adapterIndex)->ipv4Text;
        }
    }
    ASSERT_GE(request.adapterIndex, 0);
    request.workingCapture = "/nonexistent/working.cap";
    SessionProbe probe;
    ASSERT_TRUE(probe.session.start(request));
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 5000));
    EXPECT_FALSE(probe.captured);
    ASSERT_EQ(probe.failures.size(), 1);
    const QString text = probe.failures.first();
    EXPECT_TRUE(text.startsWith("Error:pcap_open: Cannot open WinPcap interface.\r\n"));
    // Printed whole for the parent, which knows the program's path independently.
    std::printf("%s<<<\n", text.toStdString().c_str());
    std::fflush(stdout);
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
