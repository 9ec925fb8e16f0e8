// brindle-cli conversations and endpoints: the window's Copy text, from a
// file or standard input, and their usage.
#include "cli/cli_run.h"
#include "support/pcap_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

using namespace testsupport;

namespace {

Bytes udp(const std::string &from, std::uint16_t port, const std::string &to, std::uint16_t toPort)
{
    return FrameBuilder()
        .ethernet(mac("66:77:88:99:aa:bb"), mac("00:11:22:33:44:55"), 0x0800)
        .ipv4(17, ip4(from), ip4(to), 36)
        .udp(port, toPort, 16)
        .text("query 12")
        .take();
}

} // namespace

TEST(ConversationsCommand, PrintsBothTablesFromAFileOrStandardInput)
{
    const TempDir dir;
    writeFile(dir + "/in.pcap",
        buildSavefile({ { udp("10.0.0.1", 1000, "10.0.0.2", 53), 1700000000, 0 },
            { udp("10.0.0.2", 53, "10.0.0.1", 1000), 1700000000, 250000, 1514 },
            { udp("10.0.0.3", 1000, "10.0.0.2", 53), 1700000001, 0 } }));
    const CliRun conversations = runCli({ "conversations", dir + "/in.pcap" });
    ASSERT_EQ(conversations.status, 0) << conversations.err;
    // The second packet's port 53 to 1000 is its first one's answer: one conversation, A the asker.
    EXPECT_EQ(conversations.out,
        "Protocol\tAddress A\tPort A\tAddress B\tPort B\tPackets\tBytes\tPackets A to B\tBytes A "
        "to B\tPackets B to "
        "A\tBytes B to A\tStart\tDuration (s)\tBits/s A to B\tBits/s B to "
        "A\tState\tApplication\t\r\n"
        "UDP\t10.0.0.1\t1000\t10.0.0.2\t53\t2\t1564\t1\t50\t1\t1514\t11/14/23 "
        "22:13:20.000000\t0.250000\t1600\t48448\t\t"
        "Unknown\t\r\n"
        "UDP\t10.0.0.3\t1000\t10.0.0.2\t53\t1\t50\t1\t50\t0\t0\t11/14/23 "
        "22:13:21.000000\t0.000000\t\t\t\tUnknown\t\r\n");
    const CliRun endpoints = runCli({ "endpoints", dir + "/in.pcap" });
    ASSERT_EQ(endpoints.status, 0) << endpoints.err;
    EXPECT_EQ(endpoints.out.substr(0, endpoints.out.find("\r\n")),
        "Address\tPackets\tBytes\tPackets sent\tBytes sent\tPackets received\tBytes "
        "received\tConversations\tFirst\tLast\t");
    EXPECT_NE(
        endpoints.out.find("\r\n10.0.0.2\t3\t1614\t1\t1514\t2\t100\t2\t11/14/23 22:13:20.000000\t"
                           "11/14/23 22:13:21.000000\t\r\n"),
        std::string::npos);

    // An expression tallies only the packets it matches; a bad one is libpcap's reason.
    const CliRun answered
        = runCli({ "conversations", dir + "/in.pcap", "src", "host", "10.0.0.3" });
    ASSERT_EQ(answered.status, 0) << answered.err;
    EXPECT_EQ(answered.out.substr(answered.out.find("\r\n") + 2),
        "UDP\t10.0.0.3\t1000\t10.0.0.2\t53\t1\t50\t1\t50\t0\t0\t11/14/23 "
        "22:13:21.000000\t0.000000\t\t\t\tUnknown\t\r\n");
    const CliRun fromAnswers = runCli({ "endpoints", dir + "/in.pcap", "udp src port 53" });
    ASSERT_EQ(fromAnswers.status, 0) << fromAnswers.err;
    EXPECT_NE(fromAnswers.out.find("\r\n10.0.0.2\t1\t1514\t1\t1514\t0\t0\t1\t"), std::string::npos)
        << fromAnswers.out;
    EXPECT_EQ(fromAnswers.out.find("10.0.0.3"), std::string::npos);
    const CliRun bad = runCli({ "conversations", dir + "/in.pcap", "port" });
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("syntax error"), std::string::npos) << bad.err;

    // The same text from a pipe.
    const std::string command
        = "TZ=UTC '" BRINDLE_CLI "' conversations - < '" + dir + "/in.pcap' > '" + dir + "/out'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    const Bytes piped = readFile(dir + "/out");
    EXPECT_EQ(std::string(piped.begin(), piped.end()), conversations.out);
}

TEST(ConversationsCommand, WrongCallsSayTheUsage)
{
    for (const std::string word : { "conversations", "endpoints" }) {
        const CliRun none = runCli({ word });
        EXPECT_EQ(none.status, 2);
        EXPECT_EQ(none.err, "usage: brindle-cli " + word + " FILE [EXPRESSION]\n");
        const CliRun missing = runCli({ word, "/nonexistent/in.pcap" });
        EXPECT_EQ(missing.status, 2);
        EXPECT_NE(missing.err.find("brindle-cli: "), std::string::npos);
        EXPECT_EQ(missing.out, "");
    }
}
