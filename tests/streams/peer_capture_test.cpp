// The bytes each end sent, as the reference analyser reassembles them, on a
// real capture of lossy loopback traffic made here in a namespace of its own.
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Runs a program (found on PATH) with its standard output into outPath: 0
// when it exited with status 0.
int runToFile(const std::vector<std::string> &args, const std::string &outPath,
    const std::string &errPath = {})
{
    std::string error;
    return testsupport::runProgram(args, { false, errPath, outPath }, &error) ? 0 : 1;
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool onPath(const char *program)
{
    return runToFile({ "sh", "-c", std::string("command -v ") + program }, "/dev/null") == 0;
}

std::string fromHex(const std::string &hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Takes the reference's marks of bytes it lacks ("[N bytes missing in
// capture file]" and a NUL, in the bytes themselves) out of bytes, and
// names each as brindle-cli does on standard error.
std::string takeOutHoleMarks(std::string &bytes)
{
    static const std::string kMark = " bytes missing in capture file]";
    std::string holes, kept;
    std::size_t from = 0;
    for (std::size_t at; (at = bytes.find(kMark + '\0', from)) != std::string::npos;) {
        std::size_t open = at;
        while (open > from && bytes[open - 1] >= '0' && bytes[open - 1] <= '9')
            --open;
        if (open == from || open == at || bytes[open - 1] != '[') {
            kept.append(bytes, from, at + 1 - from);
            from = at + 1;
            continue;
        }
        kept.append(bytes, from, open - 1 - from);
        holes += "[" + bytes.substr(open, at - open) + " bytes missing at offset "
            + std::to_string(kept.size()) + "]\n";
        from = at + kMark.size() + 1;
    }
    kept.append(bytes, from, std::string::npos);
    bytes = kept;
    return holes;
}

// The two nodes' bytes of the reference analyser's raw follow output.
std::pair<std::string, std::string> referenceBytes(const std::string &output)
{
    std::pair<std::string, std::string> nodes;
    std::istringstream lines(output);
    bool inData = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Node 1:", 0) == 0) {
            inData = true;
            continue;
        }
        if (!inData || line.rfind("====", 0) == 0)
            continue;
        if (!line.empty() && line[0] == '\t')
            nodes.second += fromHex(line.substr(1));
        else
            nodes.first += fromHex(line);
    }
    return nodes;
}
} // namespace

TEST(PeerCapture, EachDirectionsBytesMatchTheReferenceAnalyserOnALossyLoopbackCapture)
{
    if (geteuid() != 0 || !onPath("tshark") || !onPath("tcpdump") || !onPath("unshare"))
        GTEST_SKIP() << "needs root, tshark, tcpdump and unshare";
    testsupport::TempDir dir;
    const std::string capture = dir + "/loopback.pcap";
    ASSERT_EQ(runToFile({ "timeout", "120", "bash", BRINDLE_STREAMS_SCRIPTS "/loopback_capture.sh",
                            capture },
                  dir + "/log"),
        0);

    // The first packet of each TCP and UDP conversation, as the reference numbers them.
    ASSERT_EQ(runToFile({ "tshark", "-r", capture, "-T", "fields", "-e", "frame.number", "-e",
                            "tcp.stream", "-e", "udp.stream" },
                  dir + "/streams"),
        0);
    std::map<std::pair<std::string, int>, long> firstFrames;
    std::istringstream fields(readAll(dir + "/streams"));
    for (std::string line; std::getline(fields, line);) {
        std::istringstream cells(line);
        std::string frame, tcp, udp;
        std::getline(cells, frame, '\t');
        std::getline(cells, tcp, '\t');
        std::getline(cells, udp, '\t');
        if (!tcp.empty())
            firstFrames.try_emplace({ "tcp", std::stoi(tcp) }, std::stol(frame));
        if (!udp.empty())
            firstFrames.try_emplace({ "udp", std::stoi(udp) }, std::stol(frame));
    }
    ASSERT_GE(firstFrames.size(), 4u);
    for (const auto &[stream, frame] : firstFrames) {
        const std::string name = stream.first + " stream " + std::to_string(stream.second);
        ASSERT_EQ(
            runToFile({ "tshark", "-r", capture, "-q", "-z",
                          "follow," + stream.first + ",raw," + std::to_string(stream.second) },
                dir + "/reference"),
            0);
        auto reference = referenceBytes(readAll(dir + "/reference"));
        const std::string holesA = takeOutHoleMarks(reference.first);
        const std::string holesB = takeOutHoleMarks(reference.second);
        EXPECT_FALSE(reference.first.empty()) << name;
        const std::string position = std::to_string(frame - 1);
        ASSERT_EQ(runToFile({ BRINDLE_CLI, "follow", capture, position, "--raw", "a" }, dir + "/a",
                      dir + "/holes"),
            0)
            << name;
        EXPECT_EQ(readAll(dir + "/holes"), holesA) << name;
        ASSERT_EQ(runToFile({ BRINDLE_CLI, "follow", capture, position, "--raw", "b" }, dir + "/b",
                      dir + "/holes"),
            0)
            << name;
        EXPECT_EQ(readAll(dir + "/holes"), holesB) << name;
        const std::string a = readAll(dir + "/a"), b = readAll(dir + "/b");
        EXPECT_EQ(a.size(), reference.first.size()) << name;
        EXPECT_EQ(b.size(), reference.second.size()) << name;
        EXPECT_TRUE(a == reference.first) << name << ": end A's bytes differ";
        EXPECT_TRUE(b == reference.second) << name << ": end B's bytes differ";
    }
}
