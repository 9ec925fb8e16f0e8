// Capture on a remote host for real: the system's ssh, Debian's sshd and
// tcpdump inside namespaces of the test's own making (sshd_host.h).
#include "../live/known_frames.h"
#include "capture/interface_discovery.h"
#include "capture/remote_capture.h"
#include "capture/savefile_writer.h"
#include "capture/settings_store.h"
#include "eventlist/event_list_model.h"
#include "sshd_host.h"
#include "support/child_processes.h"
#include "support/qt_wait.h"
#include "support/session_probe.h"
#include "ui/command_ids.h"
#include "ui/dialog_runner.h"
#include "ui/remote_capture_dialog.h"
#include "ui/tidewell_dlg.h"
#include "ui/ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using remotetest::SshdHost;
using testsupport::Bytes;
using testsupport::childProcesses;
using testsupport::SessionProbe;
using testsupport::pumpUntil;

namespace {

class RemoteSshd : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip leaves SetUp at once and the test body does not run, so the tests may use host
        // without checking it for null.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root (network namespaces, sshd, mounts)";
        if (access("/usr/sbin/sshd", X_OK) != 0 || access("/usr/bin/ssh", X_OK) != 0)
            GTEST_SKIP() << "needs openssh-server and openssh-client (tools/install-deps.sh)";
        host = std::make_unique<SshdHost>();
        ASSERT_TRUE(host->ok()) << host->error();
    }

    // A capture through the session, started from the sender namespace (so
    // that ssh runs there) on the remote interface given.
    void start(SessionProbe &probe, const std::string &interface, const std::string &target = {})
    {
        // The scope need only last until start() returns: a child process keeps the namespace it
        // was launched in, while the test's thread goes back to its own.
        livetest::NamespaceScope scope(host->veth.senderNamespace);
        ASSERT_TRUE(scope.entered());
        capture::CaptureRequest request;
        request.remote = capture::RemoteCaptureRequest { target.empty() ? host->target() : target,
            interface, false };
        request.workingCapture = host->dir + "/working.cap";
        ASSERT_TRUE(probe.session.start(request));
    }

    // The one message of a capture that fails to start.
    std::string failureOf(const std::string &interface, const std::string &target = {})
    {
        SessionProbe probe;
        start(probe, interface, target);
        // The wait is for the end of the session, not for the message, so a capture that wrongly
        // succeeds runs into the 15 seconds and fails here.
        EXPECT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 15000));
        EXPECT_FALSE(probe.captured);
        EXPECT_EQ(probe.failures.size(), 1);
        // value(0) gives an empty string when there is no failure, so the test goes on to report
        // its expectations instead of reading past the list.
        return probe.failures.value(0).toStdString();
    }

    std::unique_ptr<SshdHost> host;
};

// The event list's cells but "No." and the Timestamp, row by row.
QStringList rowsWithoutTimes(EventListModel &model)
{
    // What is left depends on the frames alone, which lets two captures made at different times be
    // compared as plain lists.
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = decode::ColumnSource; column < decode::EventColumnCount; ++column)
            cells << model.cellString(row, column);
        rows << cells.join(" | ");
    }
    return rows;
}

TEST_F(RemoteSshd, TheWindowsRowsEqualThoseOfALocalCaptureOfTheSameFrames)
{
    testsupport::DialogFixture fixture;
    std::unique_ptr<CTidewellDlg> dialog;
    {
        livetest::NamespaceScope scope(host->veth.captureNamespace);
        dialog = std::make_unique<CTidewellDlg>(fixture.paths, capture::discoverInterfaces().table);
    }
    dialog->setRebuildDelayForTests(200);
    auto *combo = qobject_cast<QComboBox *>(dialog->control(ids::IDC_INTERFACE));
    combo->setCurrentIndex(
        combo->findText(QString::fromStdString(host->veth.captureInterface), Qt::MatchStartsWith));
    ASSERT_GE(combo->currentIndex(), 0);
    const std::vector<Bytes> frames = livetest::KnownFrames().all();
    auto *counter = qobject_cast<QLineEdit *>(dialog->control(ids::IDC_PACKET_COUNTER));
    // The local capture's packets go when the remote one starts.
    fixture.prompter->unscriptedSaveChoice = SaveChoice::Discard;
    const auto captureAndStop = [&](auto startCommand) {
        startCommand();
        ASSERT_TRUE(pumpUntil([&] { return dialog->isCapturing(); }, 15000))
            << fixture.prompter->lastMessage().toStdString();
        livetest::FrameInjector injector(host->veth.senderNamespace, host->veth.senderInterface);
        ASSERT_TRUE(injector.ok());
        for (const Bytes &frame : frames)
            ASSERT_TRUE(injector.send(frame));
        // Frames still on their way when ssh ends are lost; wait for them.
        ASSERT_TRUE(pumpUntil([&] { return counter->text() == "6 packets"; }, 5000))
            << counter->text().toStdString();
        dialog->onCommand(ids::IDC_START_STOP);
        ASSERT_TRUE(pumpUntil([&] { return !dialog->captureSession().isActive(); }, 8000));
        ASSERT_TRUE(pumpUntil([&] { return dialog->eventModel()->rowCount() == 6; }, 5000));
        EXPECT_TRUE(fixture.prompter->messages.empty())
            << fixture.prompter->lastMessage().toStdString();
    };

    captureAndStop([&] {
        livetest::NamespaceScope scope(host->veth.captureNamespace);
        dialog->onCommand(ids::IDC_START_STOP);
    });
    const QStringList local = rowsWithoutTimes(*dialog->eventModel());

    setModalDialogRunner([&](QDialog &shown) {
        auto &remote = dynamic_cast<RemoteCaptureDialog &>(shown);
        qobject_cast<QLineEdit *>(remote.control(RemoteCaptureDialog::IDC_REMOTE_HOST))
            ->setText(QString::fromStdString(host->target()));
        qobject_cast<QLineEdit *>(remote.control(RemoteCaptureDialog::IDC_REMOTE_INTERFACE))
            ->setText(QString::fromStdString(host->veth.captureInterface));
        remote.accept();
        return remote.result();
    });
    captureAndStop([&] {
        livetest::NamespaceScope scope(host->veth.senderNamespace);
        dialog->onCommand(ids::ID_REMOTE_CAPTURE);
    });
    setModalDialogRunner(nullptr);
    EXPECT_EQ(rowsWithoutTimes(*dialog->eventModel()), local);
    EXPECT_EQ(local.size(), 6);
    EXPECT_EQ(counter->text(), "6 packets");
    EXPECT_EQ(childProcesses("ssh").size(), 0u) << "Stop ended ssh";
    EXPECT_EQ(
        settings::store().value("RemoteCapture/Host").toString().toStdString(), host->target());
    EXPECT_EQ(settings::store().value("RemoteCapture/Interface").toString().toStdString(),
        host->veth.captureInterface);

    // With nothing to write to, the remote tcpdump ends at its next packet.
    livetest::FrameInjector injector(host->veth.senderNamespace, host->veth.senderInterface);
    EXPECT_TRUE(pumpUntil(
        [&] {
            injector.send(frames.front());
            return host->processesInHost("tcpdump").empty();
        },
        5000));
}

// Each text would create the file if a shell ever ran it. The interface passes through the login
// shell on the remote host, the target through the start of ssh on this side, so both routes are
// tried.
TEST_F(RemoteSshd, ShellTextInTheInterfaceOrHostReachesNoShell)
{
    const std::string made = host->dir + "/injected";
    const struct
    {
        std::string interface;
        std::string target;
        // For an interface, tcpdump's own complaint must repeat the text unchanged, which shows
        // that it arrived as one word. The third case mixes backquotes with a single and a double
        // quote, as a single quote is what would end simple quoting early.
        std::string expected;
    } cases[] = {
        { "eth0; touch " + made, {}, "tcpdump: eth0; touch " + made + ": No such device exists" },
        { "$(touch " + made + ")", {}, "tcpdump: $(touch " + made + "): No such device exists" },
        { "`touch " + made + "`'\"", {},
            "tcpdump: `touch " + made + "`'\": No such device exists" },
        // ssh refuses such a host name itself (older ones fail to resolve it).
        { "eth0", "root@$(touch${IFS}" + made + "):2222",
            "ssh could not connect or log in (exit status 255)" },
    };
    for (const auto &c : cases) {
        const std::string message = failureOf(c.interface, c.target);
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // Looked for after each case, so that the message names the text that got through.
        EXPECT_FALSE(std::filesystem::exists(made)) << c.interface << c.target;
    }
}

// Provokes two refusals in the order ssh meets them: first the host's key is unknown, then the
// user's key is not accepted.
TEST_F(RemoteSshd, SshsOwnRefusalsAreShown)
{
    // Opening the stream truncates the file, so no host key is known any more.
    std::ofstream(host->knownHostsPath()) << "";
    std::string message = failureOf(host->veth.captureInterface);
    EXPECT_NE(message.find("ssh could not connect or log in (exit status 255)"), std::string::npos)
        << message;
    EXPECT_NE(message.find("Host key verification failed."), std::string::npos) << message;

    // The host key has to be back first, or ssh would stop at the same check again and never get
    // as far as logging in.
    std::ofstream(host->knownHostsPath()) << host->hostKeyLine();
    std::ofstream(host->authorizedKeysPath()) << "";
    message = failureOf(host->veth.captureInterface);
    EXPECT_NE(message.find("Permission denied (publickey)"), std::string::npos) << message;
}

TEST_F(RemoteSshd, ARemoteHostWithoutTcpdumpSaysSo)
{
    // The login still works, but the shell searches a directory that does not exist and ends with
    // 127, its status for a command not found.
    ASSERT_TRUE(host->startSshd("SetEnv PATH=/nonexistent")) << host->error();
    const std::string message = failureOf(host->veth.captureInterface);
    EXPECT_NE(message.find("tcpdump was not found on the remote host (exit status 127)"),
        std::string::npos)
        << message;
    EXPECT_NE(message.find("tcpdump: command not found"), std::string::npos) << message;
}

TEST_F(RemoteSshd, StopEndsSshAndTheFileHasWholeRecords)
{
    SessionProbe probe;
    start(probe, host->veth.captureInterface);
    // Waiting for either event lets a capture that fails early be reported by the next line at
    // once, not after 15 seconds.
    ASSERT_TRUE(pumpUntil([&] { return probe.started || probe.finishedCount; }, 15000));
    ASSERT_TRUE(probe.failures.isEmpty()) << probe.failures.join('\n').toStdString();
    livetest::FrameInjector injector(host->veth.senderNamespace, host->veth.senderInterface);
    ASSERT_TRUE(injector.ok());
    const Bytes frame = livetest::udpFrameOfSize(512);
    // How many of these arrive does not matter: the file is compared with the session's own count,
    // not with 2000. The number only has to keep the stream busy while the stop comes in.
    for (int i = 0; i < 2000; ++i)
        injector.send(frame);
    // Stopped as soon as the stream flows: ssh may end inside a record.
    ASSERT_TRUE(pumpUntil([&] { return probe.session.packetCount() > 0; }, 5000));
    probe.session.requestStop();
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 8000));
    EXPECT_TRUE(probe.captured);
    EXPECT_TRUE(probe.failures.isEmpty()) << probe.failures.join('\n').toStdString();
    EXPECT_EQ(childProcesses("ssh").size(), 0u);
    EXPECT_GT(probe.session.packetCount(), 0u);
    const std::string path = host->dir + "/working.cap";
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // Reads the file back from disk, independently of what the session believes it wrote.
    const capture::WholeRecords whole = capture::countWholeRecords(file);
    close(file);
    EXPECT_EQ(whole.count, probe.session.packetCount());
    // The count alone would not show a piece of a record left at the end; the last whole record
    // must also end exactly where the file does.
    EXPECT_EQ(whole.end, std::filesystem::file_size(path)) << "nothing but whole records";
}

} // namespace
