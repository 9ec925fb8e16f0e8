// brindle-cli list and stats with a capture filter expression after the file.
#include "cli_run.h"
#include "support/pcap_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testsupport;

namespace {

// Packets 1 to 12: TCP to port 80 from 10.0.0.1, UDP to 53, ARP, in turn.
std::string writeCapture(const TempDir &dir)
{
    const Bytes a = mac("00:11:22:33:44:55"), b = mac("66:77:88:99:aa:bb");
    std::vector<TestPacket> packets;
    for (int i = 0; i < 12; ++i) {
        FrameBuilder f;
        if (i % 3 == 0)
            f.ethernet(b, a, 0x0800)
                .ipv4(6, ip4("10.0.0.1"), ip4("10.0.0.2"), 40)
                .tcp(4000, 80, 1, 0, 0x02);
        else if (i % 3 == 1)
            f.ethernet(b, a, 0x0800)
                .ipv4(17, ip4("10.0.0.3"), ip4("10.0.0.2"), 28)
                .udp(4000, 53, 8);
        else
            f.ethernet(mac("ff:ff:ff:ff:ff:ff"), a, 0x0806)
                .arp(1, a, ip4("10.0.0.1"), mac("00:00:00:00:00:00"), ip4("10.0.0.9"));
        packets.push_back({ f.take(), 1797136733u + std::uint32_t(i) });
    }
    const std::string path = dir + "/capture.pcap";
    writeFile(path, buildSavefile(packets));
    return path;
}

// The "No." cells of list's rows, after its header line.
std::vector<int> numbersListed(const std::string &out)
{
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    std::vector<int> numbers;
    while (std::getline(lines, line))
        numbers.push_back(std::stoi(line.substr(0, line.find('\t'))));
    return numbers;
}

std::string statsValue(const std::string &out, const std::string &label)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label + "\t", 0) == 0)
            return line.substr(
                label.size() + 1, line.find('\t', label.size() + 1) - label.size() - 1);
    }
    return {};
}

} // namespace

TEST(CliExpression, ListKeepsTheMatchingRowsWithTheirNumbers)
{
    TempDir dir;
    const std::string path = writeCapture(dir);
    const CliRun all = runCli({ "list", path });
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(numbersListed(all.out).size(), 12u);

    // One argument or many words: the same expression.
    const CliRun one = runCli({ "list", path, "udp or arp" });
    const CliRun words = runCli({ "list", path, "udp", "or", "arp" });
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(words.status, 0) << words.err;
    EXPECT_EQ(numbersListed(one.out), (std::vector<int> { 2, 3, 5, 6, 8, 9, 11, 12 }));
    EXPECT_EQ(one.out, words.out);
    // Each kept row is the whole list's row for that packet.
    std::istringstream allLines(all.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(allLines, line);)
        rows.push_back(line);
    std::istringstream kept(runCli({ "list", path, "tcp" }).out);
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, rows[0]); // the header
    for (int number : { 1, 4, 7, 10 }) {
        ASSERT_TRUE(std::getline(kept, line));
        EXPECT_EQ(line, rows[std::size_t(number)]);
    }
    EXPECT_FALSE(std::getline(kept, line));

    // With a time form, "previous" is the line printed above; "first" is the
    // file's first packet, whether or not it is printed.
    const auto timeCells = [](const std::string &out) {
        std::istringstream lines(out);
        std::string line;
        std::getline(lines, line);
        std::vector<std::string> cells;
        while (std::getline(lines, line)) {
            const std::size_t cell = line.find('\t') + 1;
            cells.push_back(line.substr(cell, line.find('\t', cell) - cell));
        }
        return cells;
    };
    const CliRun previous = runCli({ "list", "--time=previous", path, "udp" });
    ASSERT_EQ(previous.status, 0) << previous.err;
    EXPECT_EQ(timeCells(previous.out),
        (std::vector<std::string> { "0.000000 (42)", "3.000000 (42)", "3.000000 (42)", "3.000000 (42)" }));
    const CliRun first = runCli({ "list", path, "--time=first", "udp" });
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(timeCells(first.out),
        (std::vector<std::string> { "1.000000 (42)", "4.000000 (42)", "7.000000 (42)", "10.000000 (42)" }));

    const CliRun none = runCli({ "list", path, "icmp" });
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(numbersListed(none.out).empty());
}

TEST(CliExpression, StatsCountsOnlyTheMatchingPackets)
{
    TempDir dir;
    const std::string path = writeCapture(dir);
    const CliRun all = runCli({ "stats", path });
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(statsValue(all.out, "Packets"), "12");
    const CliRun tcp = runCli({ "stats", path, "tcp", "and", "dst", "port", "80" });
    ASSERT_EQ(tcp.status, 0) << tcp.err;
    EXPECT_EQ(statsValue(tcp.out, "Packets"), "4");
    EXPECT_EQ(statsValue(tcp.out, "Bytes"), "216"); // four frames of 54 bytes
    const CliRun none = runCli({ "stats", path, "icmp" });
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(statsValue(none.out, "Packets"), "0");
}

TEST(CliExpression, ABadExpressionGivesLibpcapsReasonAndStatusTwo)
{
    TempDir dir;
    const std::string path = writeCapture(dir);
    for (const char *command : { "list", "stats" }) {
        SCOPED_TRACE(command);
        const CliRun bad = runCli({ command, path, "tcp", "port", "eighty" });
        EXPECT_EQ(bad.status, 2);
        EXPECT_TRUE(bad.out.empty());
        EXPECT_NE(bad.err.find("brindle-cli: "), std::string::npos) << bad.err;
        EXPECT_NE(bad.err.find("eighty"), std::string::npos) << bad.err; // libpcap names the word
        const CliRun unbalanced = runCli({ command, path, "(tcp" });
        EXPECT_EQ(unbalanced.status, 2);
        EXPECT_NE(unbalanced.err.find("syntax error"), std::string::npos) << unbalanced.err;
    }
}
