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

#include <atomic>
#include <cstring>
#include <filesystem>
#include <future>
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

// The process id keeps test runs on one machine off each other's abstract name, and the word given
// keeps the tests of one run apart. The same word gives the same name again within a process.
std::string uniqueName(const char *what)
{
    return std::string("brindle-test-") + what + "-" + std::to_string(getpid());
}

// A raw peer on the abstract name: sends bytes, then says whether the holder answered.
bool rawPeerGetsAnswer(const std::string &name, const std::string &bytes, int waitMs = 300)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte. The address is zeroed above and the name is copied
    // from the second byte on, which leaves that zero in place. The name must fit in the rest of
    // sun_path.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // Only the bytes in use are counted, because in an abstract name trailing zeros would be part
    // of the name and no listener would match. A 20-byte name gives the offset of sun_path + 21.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    bool answered = false;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), length) == 0) {
        // A send may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL makes a holder that has hung up an error instead of a SIGPIPE that would
        // end the test program. Such an error only ends the sending; the answer is still looked
        // for.
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        // Closing just the sending half shows the holder the end of the message while the answer
        // can still come back.
        shutdown(fd, SHUT_WR);
        timeval timeout { 0, waitMs * 1000 };
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char answer = 0;
        // One byte of any value counts as an answer. A closed connection (0) and an error (-1)
        // both count as none.
        answered = recv(fd, &answer, 1, 0) == 1;
    }
    close(fd);
    return answered;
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
    // This is exactly kMaxHandoverPath characters long. A slash with substr(1) of it meets the
    // limit to the byte, while a slash before the whole of it is one over.
    const std::string longest(app::kMaxHandoverPath, 'a');
    const struct
    {
        std::string message;
        std::optional<std::string> path;
    } cases[] = {
        { app::handoverMessage("/home/u/trace.pcap"), "/home/u/trace.pcap" },
        { app::handoverMessage("/" + longest.substr(1)), "/" + longest.substr(1) },
        { app::handoverMessage("/" + longest), std::nullopt }, // one byte too long
        { app::handoverMessage("trace.pcap"), std::nullopt }, // relative: whose folder?
        { app::handoverMessage(""), std::nullopt },
        { app::handoverMessage(std::string("/a\0/b.cap", 9)), std::nullopt },
        { "/home/u/trace.pcap", std::nullopt }, // no tag
        { "", std::nullopt }, // a start that only looked
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::handedOverPath(c.message), c.path) << c.message.substr(0, 40);
}

TEST(HandoverListener, TakesWellFormedPathsFromThisUserAndAnswersNothingElse)
{
    const std::string name = uniqueName("handover");
    app::SingleInstanceGuard guard(name);
    ASSERT_TRUE(guard.acquired());
    // The listener works on the guard's descriptor, so the guard has to outlive it; the order of
    // declaration sees to that.
    app::HandoverListener listener(guard.listeningDescriptor());
    std::vector<std::string> taken;
    QObject::connect(&listener, &app::HandoverListener::pathHandedOver,
                     [&taken](const std::string &path) { taken.push_back(path); });

    // A peer that connects and says nothing holds no one up; nor does one
    // that only looked whether an instance runs (a second guard).
    const int stalled = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        ASSERT_EQ(connect(stalled, reinterpret_cast<sockaddr *>(&address),
                          socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
                  0);
    }
    EXPECT_FALSE(app::SingleInstanceGuard(name).acquired());

    EXPECT_TRUE(sentWhileServing([&] { return app::handOverToRunningInstance("/srv/one trace.pcap", name); }));
    EXPECT_FALSE(sentWhileServing([&] { return rawPeerGetsAnswer(name, "open /etc/passwd"); }));
    EXPECT_FALSE(sentWhileServing(
        [&] { return rawPeerGetsAnswer(name, app::handoverMessage("/" + std::string(100000, 'x'))); }));
    // Sent from this thread with no one serving the listener: a relative path has to come back as
    // false without the listener's help.
    EXPECT_FALSE(app::handOverToRunningInstance("relative.cap", name));
    // The single entry shows that the refused messages were not just left unanswered but never
    // reported as paths either.
    EXPECT_EQ(taken, std::vector<std::string> { "/srv/one trace.pcap" });
    close(stalled);

    if (geteuid() == 0) {
        // Another user reaches the abstract name too, and is not heard.
        const pid_t other = fork();
        if (other == 0) {
            // The group goes first, since a process that has given up root may no longer change
            // it. Exit code 2 tells a failed switch from an answer received, which is 1.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            _exit(rawPeerGetsAnswer(name, app::handoverMessage("/tmp/planted.cap"), 2000) ? 1 : 0);
        }
        int status = -1;
        // Events are served while the child runs; otherwise its message would go unanswered merely
        // because no one was listening. If the child does not end in time, status stays -1, which
        // does not read as a normal exit.
        pumpUntil([&] { return waitpid(other, &status, WNOHANG) == other; }, 10000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(taken.size(), 1u);
    }
}

TEST(HandoverListener, AHolderThatDoesNotAnswerIsNoSuccess)
{
    const std::string name = uniqueName("mute");
    // The kernel completes a connection to a listening socket before anyone accepts it, so
    // connecting and sending can work here. Only the missing answer tells the sender that the path
    // was not taken.
    app::SingleInstanceGuard guard(name); // listening, but nobody reads
    ASSERT_TRUE(guard.acquired());
    EXPECT_FALSE(app::handOverToRunningInstance("/srv/trace.cap", name, 200));
    EXPECT_FALSE(app::handOverToRunningInstance("/srv/trace.cap", uniqueName("nobody-holds"), 200));
}

TEST(CommandLine, TheFileArgumentAsAnAbsolutePath)
{
    // The first argument is the program's name, and an empty result means no file was given.
    // Relative paths are joined to the folder passed in and tidied: ../x/./trace.cap from /home/u
    // becomes /home/x/trace.cap. After "--" a leading dash belongs to the file name.
    const struct
    {
        QStringList arguments;
        std::string file;
    } cases[] = {
        { { "Brindle" }, "" },
        { { "Brindle", "" }, "" },
        { { "Brindle", "trace.pcap" }, "/home/u/trace.pcap" },
        { { "Brindle", "../x/./trace.cap" }, "/home/x/trace.cap" },
        { { "Brindle", "/srv/a b.pcapng", "ignored" }, "/srv/a b.pcapng" },
        { { "Brindle", "--", "-dash.cap" }, "/home/u/-dash.cap" },
        { { "Brindle", "file:///srv/a%20b.cap" }, "/srv/a b.cap" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::captureFileArgument(c.arguments, "/home/u"), c.file) << c.arguments.join(' ').toStdString();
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
