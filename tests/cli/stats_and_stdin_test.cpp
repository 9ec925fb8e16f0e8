// brindle-cli stats, and every command reading the capture from standard input ("-").
#include "support/pcap_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

using namespace testsupport;

namespace {

// Runs the tool inside shell pipelines and checks the statistics table and the reading of a
// capture from standard input. writeFixture puts a capture into the test's folder, and runPipeline
// runs a pipeline there and returns a ShellRun. The standard input tests first take a command's
// output for the file, then expect the same output from a pipe and from a redirect. They also look
// into the folder's tmp, which has to be empty after each run.
struct ShellRun
{
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell pipeline in which $CLI is the tool; TMPDIR is the scratch
// folder's "tmp", so what the tool leaves behind there can be seen.
ShellRun runPipeline(const TempDir &dir, const std::string &pipeline)
{
    std::filesystem::create_directories(dir.path() + "/tmp");
    // The pipeline stands in single quotes, so the inner shell, where CLI is set, expands $CLI. A
    // pipeline must therefore contain no single quote itself. The redirects belong to the inner
    // shell and catch the output of the whole pipeline. Its status is that of the last command.
    const std::string command = "cd '" + dir.path() + "' && CLI='" BRINDLE_CLI "' TZ=UTC TMPDIR='" + dir.path()
            + "/tmp' sh -c '" + pipeline + "' >out 2>err";
    const int raw = std::system(command.c_str());
    ShellRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const Bytes out = readFile(dir.path() + "/out"), err = readFile(dir.path() + "/err");
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

bool isEmptyFolder(const std::string &path)
{
    return std::filesystem::is_empty(path);
}

// Each frame has 14 + 20 + 8 + 17 = 59 bytes. Every third packet from 0 on is marked TCP, which
// gives 14 TCP and 26 UDP; the header after IP has the same UDP layout in both. Seconds advance by
// one every ten packets, and packet i adds i microseconds.
void writeFixture(const TempDir &dir)
{
    const Bytes a = mac("00:11:22:33:44:55"), b = mac("66:77:88:99:aa:bb");
    std::vector<TestPacket> packets;
    for (std::uint32_t i = 0; i < 40; ++i) {
        packets.push_back({ FrameBuilder().ethernet(b, a, 0x0800).ipv4(i % 3 ? 17 : 6, ip4("10.0.0.1"), ip4("10.0.0.2"), 28)
                                    .udp(53, std::uint16_t(1000 + i), 8).text("payload with text").take(),
                            1797136733 + i / 10, i, i < 4 ? 1514u : 0u }); // the first four cut by a snapshot length
    }
    writeFile(dir.path() + "/fixture.pcap", buildSavefile(packets));
}

} // namespace

TEST(CliStats, PrintsTheTableAndTheProtocolCounts)
{
    TempDir dir;
    writeFixture(dir);
    const ShellRun run = runPipeline(dir, "$CLI stats fixture.pcap");
    EXPECT_EQ(run.status, 0) << run.err;
    // Captured bytes are 40 * 59 = 2360. On the wire, four packets count 1514 and 36 count 59, so
    // 6056 + 2124 = 8180. UDP has two of the long ones: 2 * 1514 + 24 * 59 = 4444, or 54.3%. The
    // rates divide by 3.000039 seconds.
    EXPECT_EQ(run.out,
              "Packets\t40\t\r\n"
              "Bytes\t2360\t\r\n"
              "First packet\t12/13/26 04:38:53.000000\t\r\n"
              "Last packet\t12/13/26 04:38:56.000039\t\r\n"
              "Duration (s)\t3.000039\t\r\n"
              "Packets/s\t13.3\t\r\n"
              "Bytes/s\t786.7\t\r\n"
              "Bytes on the wire\t8180\t\r\n"
              "Bytes on the wire/s\t2726.6\t\r\n"
              "Protocol on the wire\tBytes\tBytes %\t\r\n"
              "UDP\t4444\t54.3%\t\r\n"
              "TCP\t3736\t45.7%\t\r\n"
              "Top sources\tPackets\t\r\n"
              "10.0.0.1\t40\t\r\n"
              "Top destinations\tPackets\t\r\n"
              "10.0.0.2\t40\t\r\n"
              "Protocol\tPackets\tPackets %\tBytes\tBytes %\t\r\n"
              "UDP\t26\t65.0%\t1534\t65.0%\t\r\n"
              "TCP\t14\t35.0%\t826\t35.0%\t\r\n");

    const ShellRun missing = runPipeline(dir, "$CLI stats no-such.pcap");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err, "");
}

TEST(CliStdin, EveryCommandReadsAPipeAsItReadsTheFile)
{
    TempDir dir;
    writeFixture(dir);
    // The second text is appended directly after the file name or "-", so it brings its own
    // leading space.
    const std::vector<std::pair<std::string, std::string>> commands = {
        { "list", "" }, { "hex", " 7" }, { "parse", " 39" }, { "find", " \"with text\" 5" }, { "stats", "" },
    };
    for (const auto &[command, rest] : commands) {
        const ShellRun fromFile = runPipeline(dir, "$CLI " + command + " fixture.pcap" + rest);
        // A failed or empty run from the file would make the comparisons below worthless, so the
        // test stops here.
        ASSERT_EQ(fromFile.status, 0) << command << fromFile.err;
        ASSERT_NE(fromFile.out, "") << command;
        const ShellRun fromPipe = runPipeline(dir, "cat fixture.pcap | $CLI " + command + " -" + rest);
        EXPECT_EQ(fromPipe.status, 0) << command << fromPipe.err;
        EXPECT_EQ(fromPipe.out, fromFile.out) << command;
        const ShellRun redirected = runPipeline(dir, "$CLI " + command + " - " + rest + " <fixture.pcap");
        EXPECT_EQ(redirected.out, fromFile.out) << command;
        // The private copy of the input is gone once the tool ends.
        EXPECT_TRUE(isEmptyFolder(dir.path() + "/tmp")) << command;
    }
}

TEST(CliStdin, EmptyOrForeignInputFailsAndLeavesNothingBehind)
{
    TempDir dir;
    for (const char *pipeline : { "$CLI list - </dev/null", "echo not a capture | $CLI list -" }) {
        const ShellRun run = runPipeline(dir, pipeline);
        EXPECT_EQ(run.status, 2) << pipeline;
        EXPECT_EQ(run.out, "") << pipeline;
        EXPECT_NE(run.err, "") << pipeline;
        EXPECT_TRUE(isEmptyFolder(dir.path() + "/tmp")) << pipeline;
    }
    // A TMPDIR that cannot take the copy is reported, not ignored.
    const ShellRun noTemp = runPipeline(dir, "TMPDIR=/nonexistent/dir $CLI list - </dev/null");
    EXPECT_EQ(noTemp.status, 2);
    EXPECT_NE(noTemp.err.find("/nonexistent/dir"), std::string::npos) << noTemp.err;
}
