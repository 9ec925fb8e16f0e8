// brindle-cli list: the clipboard text of the event list, exactly.
#include "support/pcap_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

using namespace testsupport;

namespace {
// Runs the tool's list command as a separate process and compares exit status, standard output and
// standard error with fixed texts. Each test writes savefiles into its own temporary folder,
// passes their paths to runCli and checks the CliRun it returns. runCli goes through the shell and
// uses a fresh folder for the output of each run, so several runs in one test don't mix.
struct CliRun
{
    std::string out, err;
    int status = -1;
};

// The environment text stands before the program, so the shell sets it for that run alone.
// Arguments are joined in unquoted, so the shell splits them at spaces. The status stays -1 unless
// system() reports a normal exit. Both output files are copied into the result before dir is
// destroyed.
CliRun runCli(const std::string &arguments, const std::string &environment = "TZ=UTC")
{
    const TempDir dir;
    const std::string command = environment + " " BRINDLE_CLI " " + arguments + " >" + dir + "/out 2>" + dir + "/err";
    CliRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const Bytes out = readFile(dir + "/out"), err = readFile(dir + "/err");
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

const char kHeader[] = "No.\tTimestamp (bytes in packet)\tSource IPv4/IPv6 (or mac)\tDest IPv4/IPv6 (or mac)\tProtocol\tComments\t\r\n";
} // namespace

TEST(CliList, PrintsTheHeaderAndOneLinePerPacket)
{
    const TempDir dir;
    const Bytes a = mac("00:11:22:33:44:55"), b = mac("66:77:88:99:aa:bb");
    // The first frame has 14 + 20 + 8 = 42 bytes. The second holds 18 bytes but gives 60 as its
    // wire length, so the expected "(18)" proves that the captured length is listed.
    std::vector<TestPacket> packets = {
        { FrameBuilder().ethernet(b, a, 0x0800).ipv4(17, ip4("10.0.0.1"), ip4("10.0.0.2"), 28).udp(53, 1053, 8, 0xbeef).take(),
          1797136733, 4512 },
        { FrameBuilder().ethernet(mac("01:80:c2:00:00:00"), a, 38).zeros(4).take(), 1797136734, 5, 60 },
    };
    writeFile(dir + "/two.pcap", buildSavefile(packets));
    const std::string expected = std::string(kHeader)
            + "1\t12/13/26 04:38:53.004512 (42)\t10.0.0.1\t10.0.0.2\tUDP\tlen: 28, ttl: 64, src: 53, dest: 1053, udp len: 8, chksum: 0xBEEF\t\r\n"
              "2\t12/13/26 04:38:54.000005 (18)\t00-11-22-33-44-55\t01-80-C2-00-00-00\tSTP\tSpanning Tree Protocol (Bridges), data length = 38\t\r\n";
    CliRun run = runCli("list " + dir + "/two.pcap");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");

    // The same capture from a big-endian writer with nanosecond stamps lists the same.
    for (auto &p : packets)
        p.fraction *= 1000;
    // The fractions now count nanoseconds: 4512000 has to come out as .004512 again.
    writeFile(dir + "/two-be-ns.pcap", buildSavefile(packets, { true, true }));
    EXPECT_EQ(runCli("list " + dir + "/two-be-ns.pcap").out, expected);

    // Local time follows TZ.
    run = runCli("list " + dir + "/two.pcap", "TZ=America/New_York");
    // New York is five hours behind UTC in December, so the date moves back a day as well.
    EXPECT_NE(run.out.find("\t12/12/26 23:38:53.004512 (42)\t"), std::string::npos) << run.out;
}

TEST(CliList, EmptyTruncatedAndUnreadableFiles)
{
    const TempDir dir;
    writeFile(dir + "/empty.pcap", buildSavefile({}));
    CliRun run = runCli("list " + dir + "/empty.pcap");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kHeader);

    // A record cut short ends the list after the packets before it.
    Bytes cut = buildSavefile({ { Bytes(60, 0xAA) }, { Bytes(60, 0xBB) } });
    // The second packet keeps 50 of its 60 bytes. The two line ends counted below are the header's
    // and the first packet's.
    cut.resize(cut.size() - 10);
    writeFile(dir + "/cut.pcap", cut);
    run = runCli("list " + dir + "/cut.pcap");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);

    writeFile(dir + "/junk.pcap", Bytes(100, 0x42));
    run = runCli("list " + dir + "/junk.pcap");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(dir + "/junk.pcap"), std::string::npos);
    // One line end means a single message, with no usage text after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);

    run = runCli("list " + dir + "/missing.pcap");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");

    EXPECT_EQ(runCli("list").status, 2);
    EXPECT_EQ(runCli("frobnicate x").status, 2);
    EXPECT_NE(runCli("").err.find("usage"), std::string::npos);
}

TEST(CliList, TimeOptionShowsSecondsSinceTheFirstOrThePreviousPacket)
{
    const TempDir dir;
    std::vector<TestPacket> packets;
    for (const auto [seconds, micros] :
        { std::pair { 1797136733u, 4512u }, { 1797136745u, 350190u }, { 1797136745u, 350067u } })
        packets.push_back({ FrameBuilder()
                                .ethernet(mac("01:80:c2:00:00:00"), mac("00:11:22:33:44:55"), 38)
                                .zeros(4)
                                .take(),
            seconds, micros });
    const std::string path = dir + "/three.pcap";
    writeFile(path, buildSavefile(packets));
    const auto timeCells = [](const std::string &out) {
        std::vector<std::string> cells;
        for (std::size_t line = out.find("\r\n") + 2; line < out.size();
             line = out.find("\r\n", line) + 2) {
            const std::size_t cell = out.find('\t', line) + 1;
            cells.push_back(out.substr(cell, out.find('\t', cell) - cell));
        }
        return cells;
    };
    const struct
    {
        std::string arguments;
        std::vector<std::string> cells;
    } cases[] = {
        { "list " + path,
            { "12/13/26 04:38:53.004512 (18)", "12/13/26 04:39:05.350190 (18)",
                "12/13/26 04:39:05.350067 (18)" } },
        { "list " + path + " --time=date",
            { "12/13/26 04:38:53.004512 (18)", "12/13/26 04:39:05.350190 (18)",
                "12/13/26 04:39:05.350067 (18)" } },
        { "list " + path + " --time=first",
            { "0.000000 (18)", "12.345678 (18)", "12.345555 (18)" } },
        { "list --time=previous " + path, { "0.000000 (18)", "12.345678 (18)", "-0.000123 (18)" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.substr(0, sizeof kHeader - 1), kHeader);
        EXPECT_EQ(timeCells(run.out), c.cells);
    }
    for (const std::string &wrong :
        { "--time=reference", "--time=", "--time", "--time=first --time=first", "--time=FIRST" }) {
        SCOPED_TRACE(wrong);
        const CliRun run = runCli("list " + path + " " + wrong);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "usage: brindle-cli list FILE [--time=date|first|previous] [EXPRESSION]\n");
    }
}

// A cooked and a raw-IP capture list as their frames say; a capture of a
// link type the decoders do not read is refused by every command that reads
// frames, with Load's text.
TEST(CliList, DecodesOtherLinkTypesAndRefusesTheRest)
{
    const TempDir dir;
    const Bytes packet = FrameBuilder().ipv4(47, ip4("10.1.0.1"), ip4("10.1.0.2"), 48).zeros(28).take();
    writeFile(dir + "/cooked.pcap",
              buildSavefile({ { FrameBuilder().linuxSll(0, mac("00:11:22:33:44:55"), 0x0800).raw(packet).take() } },
                            { .linkType = 113 }));
    writeFile(dir + "/raw.pcap", buildSavefile({ { packet } }, { .linkType = 101 }));
    for (const char *name : { "/cooked.pcap", "/raw.pcap" }) {
        SCOPED_TRACE(name);
        const CliRun run = runCli(std::string("list ") + dir + name);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("\t10.1.0.1\t10.1.0.2\tGRE\t\t\r\n"), std::string::npos) << run.out;
    }

    // The viewer's texts name the cooked header.
    const CliRun parse = runCli("parse " + dir + "/cooked.pcap 0");
    EXPECT_EQ(parse.status, 0);
    EXPECT_EQ(parse.out.rfind("Linux cooked capture: packet type 0 (to us), ARPHRD 1, address 00:11:22:33:44:55, "
                              "protocol 0x0800\r\n\r\nParse of IP Packet received: ", 0), 0u) << parse.out;
    const CliRun hex = runCli("hex " + dir + "/cooked.pcap 0");
    EXPECT_EQ(hex.out.rfind("Linux Cooked Header:\r\n0000 00 00 00 01 00 06 ", 0), 0u) << hex.out;

    writeFile(dir + "/wireless.pcap", buildSavefile({ { Bytes(24) } }, { .linkType = 105 }));
    for (const char *command : { "list", "stats", "hex", "parse", "find" }) {
        SCOPED_TRACE(command);
        const std::string extra = std::string(command) == "hex" || std::string(command) == "parse" ? " 1"
                : std::string(command) == "find"                                                  ? " x"
                                                                                                  : "";
        const CliRun run = runCli(std::string(command) + " " + dir + "/wireless.pcap" + extra);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "brindle-cli: Cannot load this file: link type IEEE802_11 (105) is not supported.\n");
    }
}
