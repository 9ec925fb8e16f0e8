// Captures opened the desktop way: a file on the command line, a file handed
// over by a later start through the single-instance socket, and a file
// dropped on the window. Each is checked as a path from outside and loads as
// Load does, asking Load's question only when a capture is shown.
#include "app/command_line.h"
#include "app/handover_listener.h"
#include "app/single_instance.h"
#include "eventlist/event_list_model.h"
#include "files/file_messages.h"
#include "ui/command_ids.h"
#include "ui/job_runner.h"
#include "ui/tidewell_dlg.h"
#include "support/qt_wait.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <future>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;
namespace msg = files::messages;

namespace {

// Packet i goes to 10.0.0.(i + 2), so the frames differ: packets(3) ends in .2, .3 and .4. The
// last octet stays valid up to a count of 254. The length 28 is a 20-byte IPv4 header plus the
// bare 8-byte UDP header.
std::vector<TestPacket> packets(int count)
{
    std::vector<TestPacket> all;
    for (int i = 0; i < count; ++i) {
        all.push_back({ FrameBuilder()
                            .ethernet(mac("66:77:88:99:aa:bb"), mac("00:11:22:33:44:55"), 0x0800)
                            .ipv4(17, ip4("10.0.0.1"), ip4("10.0.0." + std::to_string(i + 2)), 28)
                            .udp(53, 53, 8)
                            .take() });
    }
    return all;
}

// A folder of the test's own for the instance socket (private, as the
// runtime folder must be).
struct InstanceFolder
{
    TempDir dir;
    std::shared_ptr<const capture::WorkingFolder> folder
        = std::make_shared<const capture::WorkingFolder>(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), dir.path());
    std::string socketPath() const { return dir + "/" + app::kInstanceSocketName; }
};

// A raw peer on the socket at path: connected, or -1.
int connectTo(const std::string &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends bytes to the socket at path, then says whether the holder answered.
bool rawPeerGetsAnswer(const std::string &path, const std::string &bytes, int waitMs = 300)
{
    const int fd = connectTo(path);
    if (fd < 0)
        return false;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    shutdown(fd, SHUT_WR);
    timeval timeout { waitMs / 1000, (waitMs % 1000) * 1000 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char answer = 0;
    const bool answered = recv(fd, &answer, 1, 0) == 1;
    close(fd);
    return answered;
}

// Runs body as the user nobody in a child; its exit status, or -1.
template<typename Body> int asNobody(Body body)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        _exit(body());
    }
    int status = -1;
    pumpUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 20000);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs sending on a thread while this one serves the listener's events.
template<typename Send> bool sentWhileServing(Send send)
{
    // The sender blocks until it is answered or gives up, and the listener can answer only while
    // this thread runs its events, so the two need separate threads. If the pumping times out,
    // get() still waits for the sender, which therefore has to end by itself.
    auto result = std::async(std::launch::async, send);
    pumpUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
    return result.get();
}

// The fixture f is declared before dlg, so the window is destroyed first and the paths and
// prompter it was given are still there while it goes.
struct DesktopOpen : ::testing::Test
{
    DialogFixture f;
    std::unique_ptr<CTidewellDlg> dlg;
    Bytes three = buildSavefile(packets(3));
    Bytes one = buildSavefile(packets(1));

    void SetUp() override
    {
        dlg = std::make_unique<CTidewellDlg>(f.paths, capture::InterfaceTable {});
        f.prompter->messages.clear(); // the "no interfaces" message of start-up
        writeFile(f.dir + "/three.cap", three);
        writeFile(f.dir + "/one.pcap", one);
    }
    // Returns once the load has ended, so a test can check rows, messages and files right after
    // it. A test about a load that has to wait calls the window directly instead.
    void open(const std::string &path)
    {
        dlg->openCaptureFromDesktop(path);
        dlg->jobs().waitUntilIdle();
    }
    // The hint row is a row of the model too, so it is counted as 0 here; otherwise an empty list
    // would look like a capture of one packet.
    int rows() { return dlg->eventModel()->isHintRowShown() ? 0 : dlg->eventModel()->rowCount(); }
    // Reading empties the prompter's list, so each call gives only the messages since the one
    // before.
    std::vector<QString> messages()
    {
        std::vector<QString> texts;
        for (const auto &m : f.prompter->messages)
            texts.push_back(m.text);
        f.prompter->messages.clear();
        return texts;
    }
};

} // namespace

TEST(HandoverMessage, OnlyTheTagAndAnAbsoluteBoundedPathAreTaken)
{
    const std::string longest(app::kMaxHandoverPath, 'a');
    const struct
    {
        std::string message;
        std::optional<std::string> path;
    } cases[] = {
        { app::handoverMessage("/home/u/trace.pcap"), "/home/u/trace.pcap" },
        { app::handoverMessage("/srv/\xff\xfe.pcap"), "/srv/\xff\xfe.pcap" }, // bytes, not text
        { app::handoverMessage("/" + longest.substr(1)), "/" + longest.substr(1) },
        { app::handoverMessage("/" + longest), std::nullopt }, // one byte too long
        { app::handoverMessage("trace.pcap"), std::nullopt }, // relative: whose folder?
        { app::handoverMessage(""), "" }, // a start without a file asks only whether one runs
        { app::handoverMessage(std::string("/a\0/b.cap", 9)), std::nullopt },
        { "/home/u/trace.pcap", std::nullopt }, // no tag
        { "", std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::handedOverPath(c.message), c.path) << c.message.substr(0, 40);
}

TEST(HandoverListener, TakesWellFormedPathsFromThisUserAndAnswersNothingElse)
{
    const InstanceFolder here;
    app::SingleInstanceGuard guard(here.folder);
    ASSERT_TRUE(guard.acquired());
    app::HandoverListener listener(guard.listeningDescriptor());
    std::vector<std::string> taken;
    QObject::connect(&listener, &app::HandoverListener::pathHandedOver,
                     [&taken](const std::string &path) { taken.push_back(path); });

    // A peer that connects and says nothing holds no one up.
    const int stalled = connectTo(here.socketPath());
    ASSERT_GE(stalled, 0);
    EXPECT_FALSE(app::SingleInstanceGuard(here.folder).acquired());

    EXPECT_TRUE(sentWhileServing([&] { return app::handOverToRunningInstance(*here.folder, "/srv/one trace.pcap"); }));
    EXPECT_TRUE(sentWhileServing([&] { return app::handOverToRunningInstance(*here.folder, "/srv/\xff\xfe.pcap"); }));
    // A start without a file gets its answer, and nothing is opened.
    EXPECT_TRUE(sentWhileServing([&] { return app::handOverToRunningInstance(*here.folder, ""); }));
    EXPECT_FALSE(sentWhileServing([&] { return rawPeerGetsAnswer(here.socketPath(), "open /etc/passwd"); }));
    EXPECT_FALSE(sentWhileServing([&] {
        return rawPeerGetsAnswer(here.socketPath(), app::handoverMessage("/" + std::string(100000, 'x')));
    }));
    EXPECT_FALSE(app::handOverToRunningInstance(*here.folder, "relative.cap"));
    EXPECT_EQ(taken, (std::vector<std::string> { "/srv/one trace.pcap", "/srv/\xff\xfe.pcap" }));
    close(stalled);

    if (geteuid() == 0) {
        // Another user that reaches the socket all the same is not heard.
        ASSERT_EQ(chmod(here.dir.c_str(), 0755), 0);
        ASSERT_EQ(chmod(here.socketPath().c_str(), 0777), 0);
        const std::string socketPath = here.socketPath();
        EXPECT_EQ(asNobody([&] {
                      if (rawPeerGetsAnswer(socketPath, app::handoverMessage("/tmp/planted.cap"), 2000))
                          return 1;
                      return connectTo(socketPath) >= 0 ? 0 : 2; // it did get through to be refused
                  }),
                  0);
        EXPECT_EQ(taken.size(), 2u);
    }
}

// A holder that never answers, and one whose queue is full, cost a later
// start a bounded wait and no success.
TEST(HandoverListener, AHolderThatDoesNotAnswerIsNoSuccess)
{
    const InstanceFolder here;
    app::SingleInstanceGuard guard(here.folder); // listening, but nobody reads
    ASSERT_TRUE(guard.acquired());
    EXPECT_FALSE(app::handOverToRunningInstance(*here.folder, "/srv/trace.cap", 200));
    EXPECT_FALSE(app::handOverToRunningInstance(*here.folder, "", 200));
    std::vector<int> queued;
    for (int i = 0; i < 16; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, here.socketPath().c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close(fd);
            break; // the queue is full
        }
        queued.push_back(fd);
    }
    EXPECT_LT(queued.size(), 16u);
    EXPECT_FALSE(app::handOverToRunningInstance(*here.folder, "/srv/trace.cap", 300));
    for (const int fd : queued)
        close(fd);

    const InstanceFolder empty; // no instance at all
    EXPECT_FALSE(app::handOverToRunningInstance(*empty.folder, "/srv/trace.cap", 200));
}

// A socket at our name that another user listens on (here put there by
// root) hears nothing from a later start, not even which file.
TEST(HandoverListener, AnInstanceOfAnotherUserIsToldNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    const InstanceFolder here;
    ASSERT_EQ(chmod(here.dir.c_str(), 0777), 0);
    int ready[2], heard[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(heard), 0);
    const pid_t squatter = fork();
    if (squatter == 0) {
        close(ready[0]);
        close(heard[0]);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, here.socketPath().c_str(), sizeof address.sun_path - 1);
        if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
            _exit(1);
        [[maybe_unused]] ssize_t n = write(ready[1], "r", 1);
        // Accepts whoever comes and answers as an instance would; reports what it was sent.
        std::string got;
        for (;;) {
            const int peer = accept(fd, nullptr, nullptr);
            if (peer < 0)
                _exit(1);
            char block[256];
            ssize_t r;
            while ((r = read(peer, block, sizeof block)) > 0)
                got.append(block, std::size_t(r));
            n = send(peer, &app::kHandoverTaken, 1, MSG_NOSIGNAL);
            close(peer);
            const std::string report = std::to_string(got.size()) + "\n";
            n = write(heard[1], report.data(), report.size());
        }
    }
    close(ready[1]);
    close(heard[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ASSERT_EQ(lchown(here.socketPath().c_str(), 0, 0), 0); // passes for ours by its owner

    EXPECT_FALSE(app::handOverToRunningInstance(*here.folder, "/home/victim/secret.pcap", 2000));
    EXPECT_FALSE(app::handOverToRunningInstance(*here.folder, "", 2000));
    std::string reports;
    pollfd wait { heard[0], POLLIN, 0 };
    while (std::count(reports.begin(), reports.end(), '\n') < 2 && poll(&wait, 1, 10000) == 1) {
        char block[64];
        const ssize_t n = read(heard[0], block, sizeof block);
        if (n <= 0)
            break;
        reports.append(block, std::size_t(n));
    }
    close(heard[0]);
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
    EXPECT_EQ(reports, "0\n0\n") << "connected, then closed without a word";
}

TEST(CommandLine, TheFileArgumentAsAnAbsolutePathOfTheSameBytes)
{
    const struct
    {
        std::vector<std::string> arguments;
        std::string file;
    } cases[] = {
        { { "Brindle" }, "" },
        { { "Brindle", "" }, "" },
        { { "Brindle", "trace.pcap" }, "/home/u/trace.pcap" },
        { { "Brindle", "../x/./trace.cap" }, "/home/x/trace.cap" },
        { { "Brindle", "/srv/a b.pcapng", "ignored" }, "/srv/a b.pcapng" },
        { { "Brindle", "--", "-dash.cap" }, "/home/u/-dash.cap" },
        { { "Brindle", "--", "--help" }, "/home/u/--help" },
        { { "Brindle", "-", }, "/home/u/-" },
        { { "Brindle", "\xff\xfe.pcap" }, "/home/u/\xff\xfe.pcap" },
        { { "Brindle", "/srv/\xff\xfe.pcap" }, "/srv/\xff\xfe.pcap" },
        { { "Brindle", "file:///srv/a%20b.cap" }, "/srv/a b.cap" },
        { { "Brindle", "file:///srv/%FF%FE.cap" }, "/srv/\xff\xfe.cap" },
        { { "Brindle", "file://localhost/srv/%C3%A9.cap" }, "/srv/\xc3\xa9.cap" },
        { { "Brindle", "file:///srv/\xff\xfe.cap" }, "/srv/\xff\xfe.cap" }, // raw bytes in a URL
        { { "Brindle", "file://elsewhere/srv/a.cap" }, "" }, // not a local file
        { { "Brindle", "file:///srv/a%00b.cap" }, "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::captureFileArgument(c.arguments, "/home/u"), c.file) << c.arguments.back();
}

TEST_F(DesktopOpen, LoadsWithoutAQuestionUntilACaptureIsShown)
{
    open(f.dir + "/three.cap");
    EXPECT_TRUE(f.prompter->questions.empty());
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(readFile(f.paths.workingCapturePath), three);

    // Now a capture is shown: Load's question, and No changes nothing.
    open(f.dir + "/one.pcap");
    // No answer has been set up yet, and the prompter then declines, so the three rows stay.
    EXPECT_EQ(f.prompter->questions, std::vector<QString> { msg::kLoadQuestion });
    EXPECT_EQ(rows(), 3);
    f.prompter->answers = { true };
    open(f.dir + "/one.pcap");
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(readFile(f.paths.workingCapturePath), one);
    EXPECT_TRUE(messages().empty());
}

TEST_F(DesktopOpen, WhatIsNotACaptureGetsLoadsMessagesAndTouchesNothing)
{
    // Right name, wrong content; notes.txt below is the reverse, a valid capture under a name that
    // is refused. Each can fail only the one check it is meant for.
    writeFile(f.dir + "/junk.cap", Bytes(100, 0x41));
    writeFile(f.dir + "/notes.txt", one);
    // Opening a pipe that has no writer blocks a plain reader, so a load that opened it before
    // looking at its type could hang here.
    ASSERT_EQ(mkfifo((f.dir + "/pipe.cap").c_str(), 0600), 0);
    std::filesystem::create_directory(f.dir + "/folder.pcap");
    const std::string cannot = "Cannot load this file: ";
    const struct
    {
        std::string path;
        std::string message;
    } cases[] = {
        { f.dir + "/notes.txt", msg::kLoadNeedsCapExtension },
        { f.dir + "/pipe.cap", cannot + msg::kNotARegularFile },
        { f.dir + "/missing.cap", cannot + msg::kFileNotFound },
        { "three.cap", cannot + msg::kFileNotFound }, // relative: not looked up anywhere
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        open(c.path);
        EXPECT_EQ(messages(), std::vector<QString> { QString::fromStdString(c.message) });
        EXPECT_EQ(rows(), 0);
        EXPECT_FALSE(std::filesystem::exists(f.paths.workingCapturePath));
    }
    // What libpcap refuses and a folder: told as Load tells them.
    for (const char *name : { "/junk.cap", "/folder.pcap" }) {
        // The rest of these texts depends on the reason reported, so only their common beginning
        // is compared.
        open(f.dir + name);
        const std::vector<QString> told = messages();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].startsWith(QString::fromStdString(cannot))) << told[0].toStdString();
    }
    EXPECT_TRUE(f.prompter->questions.empty());
    EXPECT_TRUE(dlg->eventModel()->isHintRowShown());
}

TEST_F(DesktopOpen, ADroppedFileLoadsAfterTheDrop)
{
    QMimeData file;
    file.setUrls({ QUrl::fromLocalFile(QString::fromStdString(f.dir + "/three.cap")) });
    QMimeData text;
    text.setText("three.cap");
    QMimeData two;
    two.setUrls({ QUrl::fromLocalFile("/a.cap"), QUrl::fromLocalFile("/b.cap") });

    const QPoint middle(dlg->width() / 2, dlg->height() / 2);
    // A file name as plain text is no file, and two files leave open which one to load. Both are
    // turned away as the drag enters, before any drop.
    for (QMimeData *refused : { &text, &two }) {
        QDragEnterEvent enter(middle, Qt::CopyAction, refused, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dlg.get(), &enter);
        EXPECT_FALSE(enter.isAccepted());
    }
    QDragEnterEvent enter(middle, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(middle, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(rows(), 0); // not inside the drop
    // Waits for the job's end as well as for the rows, so the working file is complete when it is
    // compared.
    ASSERT_TRUE(pumpUntil([&] { return rows() == 3 && !dlg->jobs().isBusy(); }, 10000));
    EXPECT_EQ(readFile(f.paths.workingCapturePath), three);
}

// A wireless capture is refused whether named at start or dropped, and
// nothing is shown of it; a cooked capture opened the same way lists its
// IP addresses.
TEST_F(DesktopOpen, ACaptureOfALinkTypeNotDecodedIsRefusedNamedOrDropped)
{
    writeFile(f.dir + "/wireless.pcap", buildSavefile({ { Bytes(24, 0x08) } }, { .linkType = 105 }));
    const QString refusal = "Cannot load this file: link type IEEE802_11 (105) is not supported.";
    open(f.dir + "/wireless.pcap");
    EXPECT_EQ(messages(), std::vector<QString> { refusal });
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(std::filesystem::exists(f.paths.workingCapturePath));

    QMimeData file;
    file.setUrls({ QUrl::fromLocalFile(QString::fromStdString(f.dir + "/wireless.pcap")) });
    const QPoint middle(dlg->width() / 2, dlg->height() / 2);
    QDragEnterEvent enter(middle, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &enter);
    QDropEvent drop(middle, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &drop);
    ASSERT_TRUE(pumpUntil([&] { return !f.prompter->messages.empty() && !dlg->jobs().isBusy(); }, 10000));
    EXPECT_EQ(messages(), std::vector<QString> { refusal });
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(std::filesystem::exists(f.paths.workingCapturePath));

    const Bytes cooked = FrameBuilder()
                                 .linuxSll(0, mac("00:11:22:33:44:55"), 0x0800)
                                 .ipv4(17, ip4("10.1.2.3"), ip4("10.3.2.1"), 28)
                                 .udp(53, 53, 8)
                                 .take();
    writeFile(f.dir + "/cooked.pcap", buildSavefile({ { cooked } }, { .linkType = 113 }));
    open(f.dir + "/cooked.pcap");
    EXPECT_TRUE(messages().empty());
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(dlg->eventModel()->index(0, 2).data().toString(), "10.1.2.3");
    EXPECT_EQ(dlg->eventModel()->index(0, 3).data().toString(), "10.3.2.1");
    EXPECT_EQ(dlg->eventModel()->index(0, 4).data().toString(), "UDP");
}

TEST_F(DesktopOpen, AFileNamedWhileAJobRunsWaitsForItsEnd)
{
    // The job holds a reference to this flag, so it must finish before the test returns. The
    // checks made before the release are therefore EXPECTs: an ASSERT that failed there would
    // leave the job reading a variable that is gone.
    std::atomic<bool> release { false };
    dlg->jobs().start(Job { "busy", [&release](capture::JobProgress &) {
                               while (!release)
                                   std::this_thread::sleep_for(std::chrono::milliseconds(5));
                           },
                            {}, {}, {} });
    dlg->openCaptureFromDesktop(f.dir + "/one.pcap");
    dlg->openCaptureFromDesktop(f.dir + "/three.cap"); // the last one named counts
    // The condition is never met, so events are served for the whole time given, and a load that
    // did not wait for the job would have its chance to show.
    pumpUntil([] { return false; }, 600);
    EXPECT_TRUE(messages().empty()); // no "please wait"
    EXPECT_EQ(rows(), 0);
    release = true;
    // The row count tells which file won: three.cap gives 3, one.pcap would give 1.
    ASSERT_TRUE(pumpUntil([&] { return rows() == 3 && !dlg->jobs().isBusy(); }, 10000));
    EXPECT_EQ(readFile(f.paths.workingCapturePath), three);
}

// A file whose name is no valid text (bytes ff fe) loads handed over by a
// later start and dropped on the window: its name stays the bytes it is.
TEST_F(DesktopOpen, AFileNamedInBytesThatAreNoTextLoadsHandedOverAndDropped)
{
    const std::string named = f.dir + "/\xff\xfe.pcap";
    writeFile(named, three);
    const std::string other = f.dir + "/\xfe\xff.cap";
    writeFile(other, one);

    const InstanceFolder here;
    app::SingleInstanceGuard guard(here.folder);
    app::HandoverListener listener(guard.listeningDescriptor());
    QObject::connect(&listener, &app::HandoverListener::pathHandedOver, dlg.get(),
                     [this](const std::string &path) { dlg->openCaptureFromDesktop(path); });
    EXPECT_TRUE(sentWhileServing([&] { return app::handOverToRunningInstance(*here.folder, named); }));
    ASSERT_TRUE(pumpUntil([&] { return rows() == 3 && !dlg->jobs().isBusy(); }, 10000)) << messages().size();
    EXPECT_EQ(readFile(f.paths.workingCapturePath), three);

    QMimeData file;
    file.setData("text/uri-list", "file://" + QByteArray::fromStdString(other).toPercentEncoding("/") + "\r\n");
    const QPoint middle(dlg->width() / 2, dlg->height() / 2);
    QDragEnterEvent enter(middle, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    f.prompter->answers.push_back(true); // replace the capture shown
    QDropEvent drop(middle, Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &drop);
    ASSERT_TRUE(pumpUntil([&] { return rows() == 1 && !dlg->jobs().isBusy(); }, 10000)) << (f.prompter->messages.empty() ? std::string() : f.prompter->messages.front().text.toStdString());
    EXPECT_EQ(readFile(f.paths.workingCapturePath), one);
    EXPECT_TRUE(messages().empty());
}
