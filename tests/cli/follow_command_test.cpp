// brindle-cli follow: the text view, and the exact bytes of one end with its holes on stderr.
#include "cli/cli_run.h"
#include "streams/stream_frames.h"
#include "support/pcap_builder.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace streamtest;

namespace {
class FollowCommand : public testing::Test
{
protected:
    void SetUp() override
    {
        const Ends ends;
        std::vector<TestPacket> packets;
        for (const Bytes &frame : {
                 tcpFrame(ends, true, 100, 0, kSyn),
                 tcpFrame(ends, false, 500, 101, kSyn | kAck),
                 tcpFrame(ends, true, 101, 501, kAck, "GET / HTTP/1.1\r\n"),
                 tcpFrame(ends, true, 121, 501, kAck, "\r\n"), // 4 bytes never captured
                 tcpFrame(ends, false, 501, 123, kAck, std::string("OK\x00\x01\n", 5)),
                 udpFrame(ends, true, "datagram"),
             })
            packets.push_back({ frame });
        writeFile(path, buildSavefile(packets));
    }
    TempDir dir;
    const std::string path = dir + "/follow.pcap";
};
} // namespace

TEST_F(FollowCommand, PrintsTheTextViewOfThePacketsConversation)
{
    const CliRun run = runCli({ "follow", path, "4" });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "GET / HTTP/1.1\n[4 bytes missing]\n\nOK..\n");
    EXPECT_EQ(runCli({ "follow", path, "5" }).out, "datagram\n");
}

TEST_F(FollowCommand, RawWritesExactlyTheBytesOneEndSentAndNamesEachHoleOnStandardError)
{
    const CliRun a = runCli({ "follow", path, "1", "--raw", "a" });
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(a.err, "[4 bytes missing at offset 16]\n");
    const CliRun b = runCli({ "follow", path, "1", "--raw", "b" });
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.out, std::string("OK\x00\x01\n", 5));
    EXPECT_EQ(b.err, "");
    EXPECT_EQ(runCli({ "follow", path, "0", "--raw", "a" }, "/dev/full").status, 2);
}

TEST_F(FollowCommand, WrongCallsAndPacketsThatAreNotTcpOrUdpFail)
{
    const Bytes arp = FrameBuilder()
                          .ethernet(mac("ff:ff:ff:ff:ff:ff"), mac("00:00:00:00:00:02"), 0x0806)
                          .arp(1, mac("00:00:00:00:00:02"), ip4("10.0.0.2"),
                              mac("00:00:00:00:00:00"), ip4("10.0.0.1"))
                          .take();
    writeFile(dir + "/arp.pcap", buildSavefile({ { arp } }));
    const struct
    {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        { { "follow", path }, "brindle-cli: usage: brindle-cli follow FILE N [--raw a|b]\n" },
        { { "follow", path, "1", "--raw", "c" },
            "brindle-cli: usage: brindle-cli follow FILE N [--raw a|b]\n" },
        { { "follow", path, "1", "--raw" },
            "brindle-cli: usage: brindle-cli follow FILE N [--raw a|b]\n" },
        { { "follow", path, "x1" }, "brindle-cli: x1: not a packet number\n" },
        { { "follow", path, "6" },
            "brindle-cli: " + path + ": no packet 6 (the file ends before it)\n" },
        { { "follow", dir + "/arp.pcap", "0" }, "brindle-cli: packet 0 is neither TCP nor UDP\n" },
    };
    for (const auto &c : cases) {
        const CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, 2) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}
