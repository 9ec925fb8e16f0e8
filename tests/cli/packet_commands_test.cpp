// brindle-cli hex, parse and find, run as a separate program on savefiles built here.
#include "cli/cli_run.h"
#include "decode/packet_parse.h"
#include "support/pcap_builder.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

using namespace testsupport;

namespace {
// The lengths fit a one-digit index: "packet 5" is 8 bytes, so UDP has 8 + 8 = 16 and IP 20 + 16 =
// 36.
Bytes plainFrame(int index)
{
    return FrameBuilder()
        .ethernet(mac("66:77:88:99:aa:bb"), mac("00:11:22:33:44:55"), 0x0800)
        .ipv4(17, ip4("10.0.0.1"), ip4("10.0.0.2"), 36)
        .udp(1000 + index, 53, 16)
        .text("packet " + std::to_string(index))
        .take();
}

// Ten packets; the text "Needle" is only in packets 3 and 7.
class PacketCommands : public testing::Test
{
protected:
    // TZ must be set before any time is formatted here or a child is started. Packets 3 and 7 get
    // their text after the end given by the IP length, so a search finds it only if it covers the
    // whole frame. Packet i is stamped i seconds and i * 5 microseconds after the base time.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        for (int i = 0; i < 10; ++i) {
            Bytes frame = plainFrame(i);
            if (i == 3 || i == 7)
                frame = FrameBuilder().raw(frame).text(i == 3 ? "GET Needle" : "xNEEDLE").take();
            packets.push_back({ frame, std::uint32_t(1700000000 + i), std::uint32_t(i * 5) });
        }
        path = dir + "/ten.pcap";
        writeFile(path, buildSavefile(packets));
    }

    // Position counts from 0, as on the command line. The record only points at the packet's
    // bytes, which the fixture keeps alive.
    decode::PacketTexts viewerTexts(int position) const
    {
        const TestPacket &p = packets[std::size_t(position)];
        decode::PacketRecord record;
        record.seconds = p.seconds;
        record.micros = p.fraction;
        record.capturedLength = std::uint32_t(p.bytes.size());
        record.wireLength = record.capturedLength;
        record.bytes = p.bytes.data();
        return decode::ParsePacketTexts(record);
    }

    std::vector<TestPacket> packets;
    TempDir dir;
    std::string path;
};
} // namespace

TEST_F(PacketCommands, HexAndParsePrintTheViewerTextsOfPacketN)
{
    for (int position : { 0, 3, 9 }) {
        const CliRun hex = runCli({ "hex", path, std::to_string(position) });
        EXPECT_EQ(hex.status, 0);
        EXPECT_EQ(hex.out, viewerTexts(position).hex);
        const CliRun parse = runCli({ "parse", path, std::to_string(position) });
        EXPECT_EQ(parse.status, 0);
        EXPECT_EQ(parse.out, viewerTexts(position).parse);
        EXPECT_EQ(parse.err, "");
    }
    // The loop above compares two results of the same decoder, so this part checks fixed text too.
    // Packet 9 is stamped 9 seconds and 45 microseconds after the base, and its source port is
    // 1000 + 9. rfind with position 0 tests for a prefix.
    const CliRun parse = runCli({ "parse", path, "9" });
    EXPECT_EQ(parse.out.rfind(
                  "Parse of IP Packet received: 11/14/23 22:13:29.000045\r\n\r\nIP HEADER\r\n", 0),
        0u);
    EXPECT_NE(
        parse.out.find("   Source Port: 1009        | Dest Port: 53   \r\n"), std::string::npos);
}

TEST_F(PacketCommands, PacketBeyondTheFileOrBadArguments)
{
    // Ten packets have positions 0 to 9, so 10 is the first one outside.
    const CliRun beyond = runCli({ "parse", path, "10" });
    EXPECT_EQ(beyond.status, 2);
    EXPECT_EQ(beyond.out, "");
    EXPECT_NE(beyond.err.find(path), std::string::npos);

    // In turn: a negative position, characters after the number, no position, and one argument too
    // many.
    for (const std::vector<std::string> &args :
        std::vector<std::vector<std::string>> { { "hex", path, "-1" }, { "hex", path, "2x" },
            { "hex", path }, { "parse", path, "1", "2" } }) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

TEST_F(PacketCommands, UnreadableFileIsOneLineNamingIt)
{
    const std::string garbage = dir + "/not-a-capture.cap";
    writeFile(garbage, Bytes(100, 0x42));
    const std::string missing = dir + "/missing.cap";
    for (const std::string &file : { garbage, missing }) {
        for (const char *command : { "hex", "parse", "find" }) {
            // Each command gets arguments that are otherwise valid, so only the file can cause the
            // failure.
            const CliRun run
                = runCli({ command, file, command == std::string("find") ? "x" : "0" });
            EXPECT_EQ(run.status, 2) << command << " " << file;
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
            // The first line end must be the last character. With an empty text both sides would
            // be npos and agree; the check for the file name above rules that out.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
    }
}

TEST_F(PacketCommands, FindWalksForwardWithoutWrapping)
{
    struct Case
    {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    // The start position is included: from 3 the answer is 3, from 4 it is 7. From 8 nothing is
    // left, and packet 3 must not be reported again. A start of 1000 is also just "not found" with
    // status 1, while parse treats a position past the end as an error.
    const Case cases[] = {
        { { "needle" }, 0, "3\n" },
        { { "needle", "3" }, 0, "3\n" },
        { { "needle", "4" }, 0, "7\n" },
        { { "NeEdLe", "7" }, 0, "7\n" },
        { { "needle", "8" }, 1, "" },
        { { "needle", "1000" }, 1, "" },
        { { "get needle" }, 0, "3\n" },
        { { "packet 5" }, 0, "5\n" },
        { { "not there" }, 1, "" },
    };
    for (const Case &c : cases) {
        std::vector<std::string> args { "find", path };
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, c.status) << c.args.front();
        EXPECT_EQ(run.out, c.out) << c.args.front();
    }
    // Empty search text and a start that isn't a number are errors (2), not searches without a
    // result (1).
    EXPECT_EQ(runCli({ "find", path, "" }).status, 2);
    EXPECT_EQ(runCli({ "find", path, "x", "y" }).status, 2);
}

TEST(VerifyCommand, SaysWhetherTheSignatureBesideTheFileMatches)
{
    const TempDir folder;
    const std::string capturePath = folder + "/trace.cap";
    const Bytes capture = buildSavefile({ { plainFrame(1) }, { plainFrame(2) } });
    writeFile(capturePath, capture);
    const std::string digest = QCryptographicHash::hash(
        QByteArrayView(capture.data(), qsizetype(capture.size())), QCryptographicHash::Md5)
                                   .toHex()
                                   .toStdString();
    // Each outcome has its own status, so a script can tell a missing signature (3) from a wrong
    // one (1). A signature that isn't a digest at all counts as wrong.
    const struct
    {
        std::optional<std::string> signature; // none beside the file
        const char *printed;
        int status;
    } cases[] = {
        { digest, "OK\n", 0 },
        { std::nullopt, "NO SIGNATURE\n", 3 },
        { "d41d8cd98f00b204e9800998ecf8427e", "MISMATCH\n", 1 },
        { "not a digest", "MISMATCH\n", 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printed);
        // Removes the signature of the case before; otherwise the case without one would still
        // find the first digest. Removing a file that isn't there is no error.
        std::filesystem::remove(folder + "/trace.md5");
        if (c.signature)
            writeFile(folder + "/trace.md5", Bytes(c.signature->begin(), c.signature->end()));
        const CliRun run = runCli({ "verify", capturePath });
        EXPECT_EQ(run.out, c.printed);
        EXPECT_EQ(run.status, c.status);
    }
    // A capture that can't be read is a failure, not a verdict.
    const CliRun missing = runCli({ "verify", folder + "/gone.cap" });
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.status, 2);
}
