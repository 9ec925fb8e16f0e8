// brindle-cli conversations and endpoints against the analysers engineers
// check with: each TCP and UDP conversation's ends, packets and bytes as
// tshark's stream numbers group them, and each application as ndpiReader
// names it, on a flow-shaped capture with reused ends, retransmissions and
// reordering. Skipped where the peer is not installed.
#include "cli/cli_run.h"
#include "support/pcap_builder.h"
#include "support/peer_fields.h"
#include "support/temp_dir.h"

#include "../../bench/flow_frames.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace testsupport;

namespace {

bool onPath(const std::string &program)
{
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':');) {
        if (::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Runs a program found on PATH with its output into a file; its output, or nothing with a failure.
std::string runPeer(const TempDir &dir, std::vector<std::string> args)
{
    const std::string outPath = dir + "/peer.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_TRUE(started) << args[0];
    EXPECT_TRUE(
        started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << args[0] << " failed";
    const Bytes out = readFile(outPath);
    return std::string(out.begin(), out.end());
}

// The conversation rows of brindle-cli conversations, cells split.
std::vector<std::vector<std::string>> ourRows(const std::string &capture)
{
    const CliRun run = runCli({ "conversations", capture });
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<std::string>> rows;
    for (const std::string &line : testsupport::splitFields(run.out, '\n')) {
        if (line.empty())
            continue;
        EXPECT_EQ(line.back(), '\r');
        rows.push_back(testsupport::splitFields(line.substr(0, line.size() - 1), '\t'));
    }
    return rows;
}

struct FlowCapture
{
    explicit FlowCapture(std::size_t packets)
    {
        flowmix::FlowMix mix(20270104, 300);
        std::vector<TestPacket> frames;
        for (std::size_t i = 0; i < packets; ++i)
            frames.push_back({ mix.nextFrame(), 1700000000u + std::uint32_t(i / 1000),
                std::uint32_t(i % 1000) * 1000 });
        writeFile(path, buildSavefile(frames));
    }
    TempDir dir;
    std::string path = dir + "/flows.pcap";
};

// Ends, packets and bytes: the key both tables are compared by.
using Summary = std::tuple<std::string, std::string, std::string, std::string, std::string,
    std::uint64_t, std::uint64_t>;

TEST(ConversationsPeers, TcpAndUdpConversationsAsTsharkStreamsCountThem)
{
    if (!onPath("tshark"))
        GTEST_SKIP() << "tshark is not installed";
    const FlowCapture capture(40000);
    // One line a packet: the stream it is in, its ends and its length.
    const std::string fields = runPeer(capture.dir,
        { "tshark", "-n", "-r", capture.path, "-T", "fields", "-E", "separator=,", "-e",
            "frame.len", "-e", "ip.src", "-e", "ip.dst", "-e", "tcp.stream", "-e", "udp.stream",
            "-e", "tcp.srcport", "-e", "tcp.dstport", "-e", "udp.srcport", "-e", "udp.dstport" });
    std::map<std::pair<std::string, std::string>, Summary> streams;
    for (const std::string &line : testsupport::splitFields(fields, '\n')) {
        const std::vector<std::string> f = testsupport::splitFields(line, ',');
        if (f.size() != 9)
            continue;
        const bool tcp = !f[3].empty();
        if (!tcp && f[4].empty())
            continue;
        auto [at, added] = streams.try_emplace({ tcp ? "TCP" : "UDP", tcp ? f[3] : f[4] });
        Summary &s = at->second;
        if (added)
            s = { tcp ? "TCP" : "UDP", f[1], tcp ? f[5] : f[7], f[2], tcp ? f[6] : f[8], 0, 0 };
        ++std::get<5>(s);
        std::get<6>(s) += std::stoull(f[0]);
    }
    std::multiset<Summary> theirs;
    for (const auto &[stream, summary] : streams)
        theirs.insert(summary);
    std::multiset<Summary> ours;
    std::size_t reused = 0;
    std::set<std::vector<std::string>> ends;
    for (const auto &row : ourRows(capture.path)) {
        ASSERT_EQ(row.size(), 18u); // 17 cells, each followed by a tab
        if (row[0] != "TCP" && row[0] != "UDP")
            continue;
        ours.insert(
            { row[0], row[1], row[2], row[3], row[4], std::stoull(row[5]), std::stoull(row[6]) });
        reused += !ends.insert({ row[0], row[1], row[2], row[3], row[4] }).second;
    }
    EXPECT_GT(theirs.size(), 2000u);
    EXPECT_GT(reused, 10u); // the capture holds connections on reused ends
    EXPECT_EQ(ours, theirs);
}

TEST(ConversationsPeers, ApplicationsAsNdpiReaderNamesThem)
{
    if (!onPath("ndpiReader"))
        GTEST_SKIP() << "ndpiReader is not installed";
    const FlowCapture capture(40000);
    const std::string report
        = runPeer(capture.dir, { "ndpiReader", "-i", capture.path, "-v", "2" });
    // "  1  TCP 10.0.0.1:1234 <-> 192.168.0.5:443 [proto: 91/TLS]...[Confidence:
    // DPI]...[Hostname/SNI: name]"
    const std::regex flowLine(
        R"(^\s+\d+\s+(TCP|UDP) (\S+):(\d+) <?-> (\S+):(\d+) \[proto: [\d.]+/([^\]]+)\])");
    const std::regex hostName(R"(\[Hostname/SNI: ([^\]]+)\])");
    using Ends = std::pair<std::string, std::set<std::pair<std::string, std::string>>>;
    std::map<Ends, std::string> theirs;
    for (const std::string &line : testsupport::splitFields(report, '\n')) {
        std::smatch m, host;
        if (!std::regex_search(line, m, flowLine))
            continue;
        // A protocol matched by port alone is a guess, not a detection.
        std::string name
            = line.find("[Confidence: DPI]") != std::string::npos ? m[6].str() : "Unknown";
        if (std::regex_search(line, host, hostName))
            name += " (" + host[1].str() + ")";
        theirs[{ m[1], { { m[2], m[3] }, { m[4], m[5] } } }] = name;
    }
    std::map<Ends, std::vector<std::string>> ours;
    for (const auto &row : ourRows(capture.path)) {
        if (row[0] == "TCP" || row[0] == "UDP")
            ours[{ row[0], { { row[1], row[2] }, { row[3], row[4] } } }].push_back(row[16]);
    }
    std::size_t compared = 0;
    std::set<std::string> names;
    for (const auto &[ends, applications] : ours) {
        if (applications.size() != 1)
            continue; // ndpiReader takes reused ends for one flow
        const auto peer = theirs.find(ends);
        ASSERT_NE(peer, theirs.end()) << ends.second.begin()->first;
        EXPECT_EQ(applications[0], peer->second) << ends.second.begin()->first;
        names.insert(applications[0].substr(0, applications[0].find(' ')));
        ++compared;
    }
    EXPECT_GT(compared, 2000u);
    EXPECT_TRUE(names.count("TLS") && names.count("HTTP") && names.count("DNS"));
}

} // namespace
