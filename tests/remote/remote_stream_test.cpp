// A capture on a remote host as the window's side sees it, with a stand-in
// for ssh that plays the far side: the stream it sends, its error output and
// its exit status. The real ssh and sshd are in remote_sshd_test.cpp.
#include "capture/capture_file.h"
#include "capture/remote_capture.h"
#include "support/frames_in_file.h"
#include "support/pcap_builder.h"
#include "support/qt_wait.h"
#include "support/session_probe.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using testsupport::Bytes;
using testsupport::framesInFile;
using testsupport::pumpUntil;
using testsupport::SessionProbe;
using testsupport::TestPacket;

namespace {

// Frame i is filled with the byte i, so a lost or swapped frame shows up in a comparison:
// someFrames(3) gives 100 bytes each of 0, 1 and 2. The value wraps, so frame 256 looks like frame
// 0 again.
std::vector<Bytes> someFrames(int count, std::size_t size = 100)
{
    std::vector<Bytes> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(Bytes(size, std::uint8_t(i)));
    return frames;
}

// Builds the bytes tcpdump would write to its standard output: a savefile header, then one record
// per frame.
Bytes streamOf(const std::vector<Bytes> &frames)
{
    std::vector<TestPacket> packets;
    for (const Bytes &frame : frames)
        packets.push_back({ frame, 1700000000, 0, 0 });
    testsupport::SavefileOptions options;
    options.snapLen = 262144;
    return testsupport::buildSavefile(packets, options);
}

// Replaces ssh with a shell script that takes its part from files in the test's own directory. The
// script stays the same while farSide() changes the files, so farSide() has to be called before
// the capture starts.
class RemoteStream : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string script = dir + "/ssh";
        std::ofstream out(script);
        // The script writes its arguments down one per line, sends the stream and then the error
        // text, and exits with the given status, or 0 if there is none. With a linger file it
        // stays alive instead; exec puts sleep in the shell's own process, so a signal sent to
        // that process ends it at once.
        out << "#!/bin/sh\n"
               "printf '%s\\n' \"$@\" > '"
            << dir.path() << "/args'\n"
            << "cat '" << dir.path() << "/stream' 2>/dev/null\n"
            << "cat '" << dir.path() << "/stderr' >&2 2>/dev/null\n"
            << "[ -f '" << dir.path() << "/linger' ] && exec sleep 30\n"
            << "exit $(cat '" << dir.path() << "/status' 2>/dev/null || echo 0)\n";
        // Closed before it is used: this flushes the text, and a file still open for writing
        // cannot be executed.
        out.close();
        chmod(script.c_str(), 0700);
        capture::setSshProgramPath(script);
    }
    // The program path outlives the fixture, and the script it names goes away with the directory.
    void TearDown() override { capture::setSshProgramPath(std::string()); }

    // Each call replaces stream, error text and status, so a loop can play several far sides in
    // turn. The linger file is only ever added, and then holds for the rest of the test.
    void farSide(const Bytes &stream, const std::string &errors, int status, bool linger = false)
    {
        testsupport::writeFile(dir + "/stream", stream);
        std::ofstream(dir + "/stderr") << errors;
        std::ofstream(dir + "/status") << status;
        if (linger)
            std::ofstream(dir + "/linger") << "";
    }

    void start(SessionProbe &probe, const std::string &target = "ana@far.example:2222")
    {
        capture::CaptureRequest request;
        request.remote = capture::RemoteCaptureRequest { target, "eth0", false };
        request.workingCapture = working;
        ASSERT_TRUE(probe.session.start(request));
    }

    // Runs a capture that ends by itself; its one failure message.
    QString failureOf(SessionProbe &probe)
    {
        // The probe belongs to the caller, who can go on to check its other results after the
        // message.
        start(probe);
        EXPECT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 5000));
        EXPECT_EQ(probe.failures.size(), 1);
        return probe.failures.value(0);
    }

    testsupport::TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    std::string working = dir + "/working.cap";
};

TEST_F(RemoteStream, RecordsBecomeTheWorkingFileAndStopEndsSsh)
{
    const std::vector<Bytes> frames = someFrames(5);
    // Lingering keeps the far side open after the fifth record, so the capture can only end
    // through the stop below.
    farSide(streamOf(frames), "tcpdump: listening on eth0\n", 0, true);
    SessionProbe probe;
    start(probe);
    ASSERT_TRUE(pumpUntil([&] { return probe.session.packetCount() == 5; }, 5000));
    EXPECT_TRUE(probe.started);
    EXPECT_TRUE(probe.session.isCapturing());
    EXPECT_TRUE(pumpUntil([&] { return probe.counterTexts.contains("5 packets"); }, 2000));
    // The live rows read the file up to what was last flushed.
    EXPECT_TRUE(pumpUntil([&] { return probe.session.flushedRecords() == 5; }, 2000));

    QElapsedTimer stopping;
    stopping.start();
    probe.session.requestStop();
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 8000));
    // The script would sleep for 30 seconds, so a stop that merely waited for ssh to exit could
    // not meet this limit.
    EXPECT_LT(stopping.elapsed(), 2000) << "SIGTERM ends ssh at once";
    EXPECT_TRUE(probe.captured);
    EXPECT_TRUE(probe.failures.isEmpty()) << probe.failures.join('\n').toStdString();
    EXPECT_EQ(framesInFile(working), frames);
    EXPECT_EQ(probe.counterTexts.first(), "0 packets");
    EXPECT_EQ(probe.counterTexts.last(), "5 packets");

    std::ifstream args(dir + "/args");
    std::string all((std::istreambuf_iterator<char>(args)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all,
        "-o\nBatchMode=yes\n-T\n-p\n2222\n-l\nana\n--\nfar.example\n"
        "'tcpdump' '-i' 'eth0' '-U' '-w' '-'\n");
}

TEST_F(RemoteStream, TheWindowsCaptureFiltersGoAlongOnlyWhenAsked)
{
    capture::CaptureSettings settings;
    settings.filterByPort = 1;
    settings.filterPortNumber = 53;
    settings.localIpsOnly = 1; // the local interface's address means nothing over there
    for (const bool use : { true, false }) {
        // An empty stream and status 1 end the capture quickly; only the arguments the script
        // wrote down are of interest.
        farSide({}, "", 1);
        SessionProbe probe;
        capture::CaptureRequest request;
        request.remote = capture::RemoteCaptureRequest { "far", "eth0", use };
        request.settings = settings;
        request.workingCapture = working;
        ASSERT_TRUE(probe.session.start(request));
        ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 5000));
        std::ifstream args(dir + "/args");
        std::string all((std::istreambuf_iterator<char>(args)), std::istreambuf_iterator<char>());
        // Cut at "--" to leave out the options before it. Of the two filters set, only the port
        // may appear, as 'port 53', and without the request's flag neither does.
        EXPECT_EQ(all.substr(all.find("--\n")),
            use ? "--\nfar\n'tcpdump' '-i' 'eth0' '-U' '-w' '-' 'port 53'\n"
                : "--\nfar\n'tcpdump' '-i' 'eth0' '-U' '-w' '-'\n");
    }
}

TEST_F(RemoteStream, FailuresBeforeTheStreamNameTheirCauseAndSshsWords)
{
    const struct
    {
        const char *name;
        // The text in the "not a capture" case is 24 bytes long, as long as a savefile header, so
        // it is turned down for what it says and not for being too short.
        Bytes stream;
        const char *errors;
        int status;
        // The messages show how error output is treated: line ends become "\r\n", the last one is
        // dropped, and markup stays as plain text.
        const char *message;
    } cases[] = {
        { "ssh", {}, "Host key verification failed.\r\n", 255,
            "Error: the capture on the remote host far.example did not start: ssh could not "
            "connect or "
            "log in (exit status 255).\r\n\r\nMessages from ssh and the remote host:\r\n"
            "Host key verification failed." },
        { "no tcpdump", {}, "bash: line 1: tcpdump: command not found\n", 127,
            "Error: the capture on the remote host far.example did not start: tcpdump was not "
            "found on the "
            "remote host (exit status 127).\r\n\r\nMessages from ssh and the remote host:\r\n"
            "bash: line 1: tcpdump: command not found" },
        { "not allowed", {},
            "tcpdump: eth0: You don't have permission to capture on that device\n<b>markup</b>\n",
            1,
            "Error: the capture on the remote host far.example did not start: the remote command "
            "failed "
            "(exit status 1).\r\n\r\nMessages from ssh and the remote host:\r\n"
            "tcpdump: eth0: You don't have permission to capture on that device\r\n<b>markup</b>" },
        { "not a capture",
            Bytes { 'h', 'e', 'l', 'l', 'o', ' ', 'f', 'r', 'o', 'm', ' ', 'b', 'a', 's', 'h', 'r',
                'c', ' ', 'l', 'o', 'g', 'i', 'n', '\n' },
            "", 0,
            "Error: the capture on the remote host far.example did not start: it sent something "
            "that is "
            "not an Ethernet capture: it does not begin with a capture file header." },
        { "nothing", {}, "", 0,
            "Error: the capture on the remote host far.example did not start: the remote command "
            "ended "
            "before sending a capture (exit status 0)." },
    };
    // The cases share one directory, so a working file left by one of them would also be seen by
    // the next.
    for (const auto &c : cases) {
        farSide(c.stream, c.errors, c.status);
        SessionProbe probe;
        EXPECT_EQ(failureOf(probe).toStdString(), c.message) << c.name;
        EXPECT_FALSE(probe.captured) << c.name;
        EXPECT_FALSE(probe.started) << c.name;
        EXPECT_FALSE(std::filesystem::exists(working))
            << c.name << ": a failed start leaves no file";
    }
}

// Such a capture is both a success and a failure: captured is set because there are records to
// show, and one message still tells why it ended.
TEST_F(RemoteStream, AStreamThatEndsEarlyKeepsItsWholeRecordsAndSaysWhy)
{
    Bytes stream = streamOf(someFrames(3));
    // A record here takes 116 bytes, 16 of header and 100 of frame. Without the last 20, the third
    // keeps its header and 80 bytes, so it promises more than follows.
    stream.resize(stream.size() - 20); // the last record is cut
    farSide(stream, "tcpdump: pcap_loop: The interface disappeared\n", 1);
    SessionProbe probe;
    const QString message = failureOf(probe);
    EXPECT_TRUE(probe.captured) << "the rows of what came are due";
    EXPECT_EQ(message.toStdString(),
        "Error: the capture on the remote host far.example ended unexpectedly: the stream ended "
        "inside a "
        "record (exit status 1).\r\nThe capture has stopped; the working capture file keeps the "
        "packets "
        "written before.\r\n\r\nMessages from ssh and the remote host:\r\n"
        "tcpdump: pcap_loop: The interface disappeared");
    // The third frame must be gone entirely, with no shortened version of it in the file.
    EXPECT_EQ(framesInFile(working), someFrames(2));
    EXPECT_EQ(probe.session.statistics().packetsWritten, 2u);
    EXPECT_TRUE(probe.session.statistics().sourceLost);
}

TEST_F(RemoteStream, ABadRecordMidStreamEndsTheCaptureAfterTheGoodOnes)
{
    Bytes stream = streamOf(someFrames(3));
    // The third record's captured length becomes 0x7f0000ff: beyond any snapshot length.
    const std::size_t thirdCaplen = 24 + 2 * (16 + 100) + 8;
    // The offset is 264: 24 bytes of file header, two records of 116, and the 8 bytes of time in
    // the third. The length is stored lowest byte first, so these two writes change its lowest and
    // highest byte.
    stream[thirdCaplen] = 0xff;
    stream[thirdCaplen + 3] = 0x7f;
    // The far side stays alive after the bad record, so it is the record itself, not the end of
    // the stream, that has to end the capture.
    farSide(stream, "", 0, true);
    SessionProbe probe;
    const QString message = failureOf(probe);
    EXPECT_TRUE(message.startsWith(
        "Error: the capture on the remote host far.example ended unexpectedly: it "
        "sent something that is not an Ethernet capture: a record holds "))
        << message.toStdString();
    EXPECT_EQ(framesInFile(working), someFrames(2));
}

TEST_F(RemoteStream, OnlyTheLastFourKilobytesOfErrorOutputAreShown)
{
    // The 400 lines come to 15490 bytes, well over the 4096 that are kept.
    std::string errors;
    for (int i = 0; i < 400; ++i)
        errors += "line " + std::to_string(i) + " of a very chatty login script\n";
    farSide({}, errors, 255);
    SessionProbe probe;
    const std::string message = failureOf(probe).toStdString();
    // The dots directly after the heading mark that the beginning was cut off.
    const std::string block = "Messages from ssh and the remote host:\r\n...";
    ASSERT_NE(message.find(block), std::string::npos);
    EXPECT_NE(message.find("line 399 of a very chatty login script"), std::string::npos);
    EXPECT_EQ(message.find("line 0 of"), std::string::npos);
    // Each "\n" grows by one byte to "\r\n". With lines of 39 bytes about 105 fit in the tail,
    // which makes some 4201 bytes, below the limit of 4505.
    EXPECT_LE(message.size() - message.find(block) - block.size(), 4096u + 4096u / 10)
        << "the tail, with its line ends widened";
}

TEST_F(RemoteStream, AStopBeforeTheStreamBeginsEndsQuietly)
{
    farSide({}, "", 0, true);
    SessionProbe probe;
    start(probe);
    // The condition is never true, so this simply runs the event loop for 200 ms, enough to have
    // ssh running with nothing sent yet.
    pumpUntil([] { return false; }, 200);
    probe.session.requestStop();
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 5000));
    EXPECT_FALSE(probe.captured);
    EXPECT_TRUE(probe.failures.isEmpty()) << probe.failures.join('\n').toStdString();
    EXPECT_FALSE(std::filesystem::exists(working));
}

// A target that begins with '-' could be read by ssh as an option. The refusal comes as a failure
// message and a finished session, while start() itself still returns true.
TEST_F(RemoteStream, AHostTextThatCannotBeUsedStartsNothing)
{
    farSide(streamOf(someFrames(1)), "", 0);
    SessionProbe probe;
    start(probe, "-oProxyCommand=touch");
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 5000));
    ASSERT_EQ(probe.failures.size(), 1);
    EXPECT_EQ(probe.failures[0].toStdString(),
        "The remote host \"-oProxyCommand=touch\" cannot be used: it must not begin with '-'.\r\n"
        "Enter it as [user@]host[:port].");
    // Writing this file is the first thing the script does, so its absence shows that the script
    // never ran.
    EXPECT_FALSE(std::filesystem::exists(dir + "/args")) << "ssh was not started";
}

TEST_F(RemoteStream, AFullDiskEndsTheCaptureWithWholeRecordsAndTheWriteError)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    // Declared before the probe and so destroyed after it, when the session no longer uses the
    // file on this disk.
    testsupport::SmallTmpfs disk(dir + "/small", "64k");
    ASSERT_TRUE(disk.mounted()) << disk.skipReason();
    // Must be changed before start(), which copies the path into the request.
    working = disk.path() + "/working.cap";
    // 400 records of 1016 bytes and the header make 406424 bytes, over six times what the disk
    // holds.
    farSide(streamOf(someFrames(400, 1000)), "", 0, true);
    SessionProbe probe;
    start(probe);
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 8000));
    EXPECT_TRUE(probe.captured);
    // A failed write on this side is reported as an error number of its own and not as a failure
    // of the remote host.
    EXPECT_EQ(probe.writeErrors, QList<int> { ENOSPC });
    EXPECT_TRUE(probe.failures.isEmpty()) << probe.failures.join('\n').toStdString();
    const std::vector<Bytes> kept = framesInFile(working);
    EXPECT_GT(kept.size(), 10u);
    // At most 64 records of 1016 bytes fit into 65536 bytes, so 70 leaves a little room; the lower
    // limit shows that writing had got going.
    EXPECT_LT(kept.size(), 70u);
    const std::vector<Bytes> sent = someFrames(400, 1000);
    // What was kept must be an unbroken run from the first frame on, with nothing missing in the
    // middle.
    EXPECT_EQ(kept, std::vector<Bytes>(sent.begin(), sent.begin() + long(kept.size())));
    EXPECT_EQ(probe.session.statistics().packetsWritten, kept.size());
}

} // namespace

// The window's limits hold on the far side's stream too: the capture ends by
// itself at the limit, as a stop ends it, with exactly that many records.
TEST_F(RemoteStream, ACaptureStopsAtItsLimitsByItself)
{
    struct Case
    {
        const char *name;
        capture::CaptureLimits limits;
        std::size_t kept;
    };
    // 1 MB holds (1000000 - 24) / (16 + 9984) whole records of 9984 bytes.
    for (const Case &c : { Case { "packets", { 3, 0, 0 }, 3 }, Case { "megabytes", { 0, 1, 0 }, 99 } }) {
        SCOPED_TRACE(c.name);
        const std::vector<Bytes> frames = someFrames(150, 9984);
        farSide(streamOf(frames), "", 0, true);
        SessionProbe probe;
        capture::CaptureRequest request;
        request.remote = capture::RemoteCaptureRequest { "far.example", "eth0", false };
        request.workingCapture = working;
        request.limits = c.limits;
        ASSERT_TRUE(probe.session.start(request));
        ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 8000));
        EXPECT_TRUE(probe.captured);
        EXPECT_TRUE(probe.failures.isEmpty()) << probe.failures.join('\n').toStdString();
        EXPECT_EQ(framesInFile(working), std::vector<Bytes>(frames.begin(), frames.begin() + std::ptrdiff_t(c.kept)));
        std::filesystem::remove(dir + "/linger");
    }
}

// A ring on a remote capture: the newest files stay, and on Stop they are
// joined in order into the working file.
TEST_F(RemoteStream, ARingKeepsTheNewestFilesAndJoinsThemInOrder)
{
    // 1 MB files hold (1000000 - 24) / (16 + 9984) = 99 records each: 500
    // records make five full files and five over; a 2 MB ring keeps the last
    // two full files and the newest one.
    std::vector<Bytes> frames = someFrames(500, 9984);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i][0] = std::uint8_t(i >> 8);
        frames[i][1] = std::uint8_t(i);
    }
    farSide(streamOf(frames), "", 0, true);
    SessionProbe probe;
    capture::CaptureRequest request;
    request.remote = capture::RemoteCaptureRequest { "far.example", "eth0", false };
    request.workingCapture = working;
    request.limits.ringMegabytes = 2;
    request.limits.ringFileMegabytes = 1;
    ASSERT_TRUE(probe.session.start(request));
    ASSERT_TRUE(pumpUntil([&] { return probe.session.packetCount() == 500; }, 8000));
    EXPECT_TRUE(pumpUntil([&] { return probe.counterTexts.contains("500 packets (kept 203)"); }, 2000))
        << probe.counterTexts.join('|').toStdString();
    probe.session.requestStop();
    ASSERT_TRUE(pumpUntil([&] { return probe.finishedCount > 0; }, 8000));
    EXPECT_TRUE(probe.failures.isEmpty()) << probe.failures.join('\n').toStdString();
    EXPECT_EQ(framesInFile(working), std::vector<Bytes>(frames.begin() + 297, frames.end()));
    EXPECT_EQ(probe.session.statistics().packetsWritten, 203u);
    EXPECT_EQ(probe.counterTexts.last(), "500 packets (kept 203)");
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("pcapture-ring-", 0), std::string::npos)
            << "the ring's files are gone once joined";
}
