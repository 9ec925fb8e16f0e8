// A window killed with SIGKILL in the middle of a capture: its helper still
// finishes the working file, every record in it is whole, and the next start
// offers it with the count of packets the kernel delivered.
//
// The window is this test program started again in a mode of its own (the
// disabled test below), so that it is a real window process to kill.
#include "app/left_capture_offer.h"
#include "capture/capture_limits_store.h"
#include "capture/interface_discovery.h"
#include "support/frames_in_file.h"
#include "capture/savefile_writer.h"
#include "capture/settings_store.h"
#include "eventlist/event_list_model.h"
#include "files/capture_recovery.h"
#include "known_frames.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"
#include "ui/command_ids.h"
#include "ui/job_runner.h"
#include "ui/prompter.h"
#include "ui/tidewell_dlg.h"
#include "ui/ui_test_support.h"
#include "veth_namespaces.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>

using namespace testsupport;

namespace {
constexpr char kFolderVariable[] = "BRINDLE_KILLED_WINDOW_FOLDER";
constexpr char kNamespaceVariable[] = "BRINDLE_KILLED_WINDOW_NAMESPACE";
constexpr char kInterfaceVariable[] = "BRINDLE_KILLED_WINDOW_INTERFACE";
constexpr char kRingVariable[] = "BRINDLE_KILLED_WINDOW_RING"; // "N/M": a ring of N MB in files of M MB
constexpr int kFrames = 400;

files::WorkingPaths pathsIn(const std::string &folder)
{
    return { folder + "/", folder + "/pkttmp.html", folder + "/pcapture.cap" };
}

// Starts this program as the capturing window; its standard output is read
// through *output. The pid, or -1.
pid_t startWindow(const std::string &folder, const livetest::VethNamespaces &veth, int *output,
                  const std::string &ring = {})
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        setenv(kFolderVariable, folder.c_str(), 1);
        setenv(kNamespaceVariable, veth.captureNamespace.c_str(), 1);
        setenv(kInterfaceVariable, veth.captureInterface.c_str(), 1);
        if (!ring.empty())
            setenv(kRingVariable, ring.c_str(), 1);
        execl("/proc/self/exe", "live_tests", "--gtest_filter=KilledWindow.DISABLED_CapturingWindow",
              "--gtest_also_run_disabled_tests", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    *output = pipeEnds[0];
    return pid;
}

// True once line arrives on descriptor within timeoutMs.
bool readsLine(int descriptor, const std::string &line, int timeoutMs)
{
    std::string seen;
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        pollfd ready { descriptor, POLLIN, 0 };
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        seen.append(buffer, std::size_t(got));
        if (seen.find(line + "\n") != std::string::npos)
            return true;
    }
    return false;
}

// startWindow, once the window says it captures; -1 (the child ended) when it
// does not within 15 s.
pid_t startCapturingWindow(const std::string &folder, const livetest::VethNamespaces &veth,
    int *output, const std::string &ring = {})
{
    const pid_t window = startWindow(folder, veth, output, ring);
    if (window <= 0 || readsLine(*output, "capturing", 15000))
        return window;
    kill(window, SIGKILL);
    waitpid(window, nullptr, 0);
    close(*output);
    return -1;
}
} // namespace

// The window, as the test below starts it: captures UDP port 9 on the veth
// end and says so, then runs until it is killed.
TEST(KilledWindow, DISABLED_CapturingWindow)
{
    const char *folder = std::getenv(kFolderVariable);
    ASSERT_NE(folder, nullptr);
    settings::useFile(QString::fromStdString(std::string(folder) + "/Brindle.ini"));
    Prompter::install(std::make_unique<ScriptedPrompter>());
    if (const char *ring = std::getenv(kRingVariable)) {
        capture::CaptureLimits limits;
        ASSERT_EQ(std::sscanf(ring, "%lu/%lu", &limits.ringMegabytes, &limits.ringFileMegabytes), 2);
        capture::saveCaptureLimits(settings::store(), limits);
    }
    const files::WorkingPaths paths = pathsIn(folder);
    livetest::NamespaceScope scope(std::getenv(kNamespaceVariable));
    ASSERT_TRUE(scope.entered());
    CTidewellDlg dialog(paths, capture::discoverInterfaces().table);
    auto *combo = qobject_cast<QComboBox *>(dialog.control(ids::IDC_INTERFACE));
    combo->setCurrentIndex(combo->findText(QString::fromUtf8(std::getenv(kInterfaceVariable)), Qt::MatchStartsWith));
    ASSERT_GE(combo->currentIndex(), 0);
    // Only the test's frames: whatever else the veth pair says is left out.
    qobject_cast<QAbstractButton *>(dialog.control(ids::IDC_FILTER_BY_PORT))->click();
    qobject_cast<QLineEdit *>(dialog.control(ids::IDC_PORT))->setText("9");
    dialog.onCommand(ids::IDC_START_STOP);
    ASSERT_TRUE(pumpUntil([&] { return dialog.isCapturing(); }, 10000));
    std::puts("capturing");
    std::fflush(stdout);
    pumpUntil([] { return false; }, 60000);
}

TEST(KilledWindow, LeavesWholeRecordsThatTheNextStartOffers)
{
    if (!livetest::runningAsRoot())
        GTEST_SKIP() << "live capture needs root (network namespaces, raw sockets)";
    livetest::VethNamespaces veth;
    ASSERT_TRUE(veth.ok()) << veth.error();
    const TempDir folder;
    const files::WorkingPaths paths = pathsIn(folder);

    int output = -1;
    const pid_t window = startCapturingWindow(folder, veth, &output);
    ASSERT_GT(window, 0) << "the window did not start capturing";

    livetest::FrameInjector injector(veth.senderNamespace, veth.senderInterface);
    ASSERT_TRUE(injector.ok());
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(injector.send(livetest::udpFrameOfSize(60 + std::size_t(i % 900))));
    // Killed while the frames are still on their way through the helper.
    kill(window, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(window, &status, 0), window);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    close(output);

    // The next start: it waits for the helper to let go of the file.
    const auto left = files::inspectLeftCapture(paths.workingCapture(), 5000);
    ASSERT_TRUE(left);
    const int fd = open(paths.workingCapturePath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    const capture::WholeRecords whole = capture::countWholeRecords(fd);
    close(fd);
    EXPECT_EQ(whole.end, std::uint64_t(st.st_size)) << "every record is whole";
    EXPECT_EQ(whole.count, std::uint64_t(kFrames)) << "every frame the kernel delivered";
    EXPECT_EQ(left->packets, whole.count);

    // Yes: the window shows them, unsaved.
    DialogFixture fixture;
    CTidewellDlg dialog(paths, capture::InterfaceTable {});
    fixture.prompter->answers = { true };
    app::offerLeftCapture(dialog, *left, paths.workingCapture(), {});
    dialog.jobs().waitUntilIdle();
    EXPECT_EQ(fixture.prompter->questions.back().toStdString(), files::recoveryQuestion(*left));
    EXPECT_EQ(dialog.eventModel()->rowCount(), kFrames);
    EXPECT_TRUE(dialog.hasUnsavedPackets());
}

// The same in a ring: the next start offers the files the ring kept, joined
// in order, the newest packets.
TEST(KilledWindow, InARingLeavesTheKeptFilesThatTheNextStartOffersJoined)
{
    if (!livetest::runningAsRoot())
        GTEST_SKIP() << "live capture needs root (network namespaces, raw sockets)";
    livetest::VethNamespaces veth;
    ASSERT_TRUE(veth.ok()) << veth.error();
    const TempDir folder;
    const files::WorkingPaths paths = pathsIn(folder);
    int output = -1;
    const pid_t window = startCapturingWindow(folder, veth, &output, "2/1");
    ASSERT_GT(window, 0) << "the window did not start capturing";
    // 1 MB files hold 984 records of 1000 bytes: 3500 make three full files
    // and 548 over; a 2 MB ring keeps the last two full ones and the newest.
    constexpr int kSent = 3500;
    constexpr int kKept = 2 * 984 + 548;
    const auto frame = livetest::numberedFrame;
    livetest::FrameInjector injector(veth.senderNamespace, veth.senderInterface);
    ASSERT_TRUE(injector.ok());
    for (int i = 0; i < kSent; ++i)
        ASSERT_TRUE(injector.send(frame(i)));
    kill(window, SIGKILL);
    ASSERT_EQ(waitpid(window, nullptr, 0), window);
    close(output);

    const auto left = files::inspectLeftCapture(paths.workingCapture(), 5000);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->packets, std::uint64_t(kKept));
    std::vector<testsupport::Bytes> expected;
    for (int i = kSent - kKept; i < kSent; ++i)
        expected.push_back(frame(i));
    EXPECT_EQ(testsupport::framesInFile(paths.workingCapturePath), expected);
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("pcapture-ring-", 0), std::string::npos);
}
