// brindle-cli's --help and --version, and file names that are not UTF-8.
#include "cli/cli_run.h"
#include "support/pcap_builder.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <filesystem>

using namespace testsupport;

namespace {
const char *const kCommandWords[] = { "list", "hex", "parse", "find", "stats", "conversations", "endpoints", "verify" };

Bytes udpFrame(int index)
{
    return FrameBuilder()
        .ethernet(mac("66:77:88:99:aa:bb"), mac("00:11:22:33:44:55"), 0x0800)
        .ipv4(17, ip4("10.0.0.1"), ip4("10.0.0.2"), 36)
        .udp(std::uint16_t(1000 + index), 53, 16)
        .text(index == 2 ? "the needle" : "packet " + std::to_string(index))
        .take();
}
} // namespace

TEST(CliConventions, HelpIsTheOutputWrongCallsGetItAsTheComplaint)
{
    for (const char *option : { "--help", "-h" }) {
        const CliRun help = runCli({ option });
        EXPECT_EQ(help.status, 0) << option;
        EXPECT_EQ(help.err, "") << option;
        EXPECT_EQ(help.out.rfind("usage: brindle-cli ", 0), 0u) << help.out;
        for (const char *word : kCommandWords)
            EXPECT_NE(
                help.out.find(std::string("brindle-cli ") + word + " FILE"), std::string::npos)
                << word;
        EXPECT_NE(help.out.find("--version"), std::string::npos);
    }
    const std::string usage = runCli({ "--help" }).out;
    for (const std::vector<std::string> &wrong :
        { std::vector<std::string> {}, { "frobnicate" }, { "--helpx" } }) {
        const CliRun run = runCli(wrong);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, usage);
    }
    // Output that cannot be written is not a success.
    EXPECT_EQ(runCli({ "--help" }, "/dev/full").status, 2);
    EXPECT_EQ(runCli({ "--version" }, "/dev/full").status, 2);
}

TEST(CliConventions, VersionIsTheBuildsVersion)
{
    const CliRun run = runCli({ "--version" });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "brindle-cli " BRINDLE_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

// Bytes ff fe are no UTF-8: the name must reach open() as it is, in a folder
// name as well as a file name, and come back as it is in an error line.
TEST(CliConventions, FileNamesThatAreNotUtf8WorkInEveryCommand)
{
    const TempDir dir;
    const std::string folder = dir + "/d\xff\xfe";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::vector<TestPacket> packets;
    for (int i = 0; i < 4; ++i)
        packets.push_back({ udpFrame(i), std::uint32_t(1700000000 + i) });
    const Bytes classic = buildSavefile(packets);
    writeFile(dir + "/plain.pcap", classic);
    writeFile(folder + "/x\xff\xfe.cap", classic);
    writeFile(folder + "/y\xff\xfe.pcapng", buildPcapng(packets));
    const std::string digest = QCryptographicHash::hash(
        QByteArrayView(classic.data(), qsizetype(classic.size())), QCryptographicHash::Md5)
                                   .toHex()
                                   .toStdString();
    writeFile(folder + "/x\xff\xfe.md5", Bytes(digest.begin(), digest.end()));

    const std::vector<std::vector<std::string>> commands
        = { { "list" }, { "stats" }, { "conversations" }, { "endpoints" }, { "hex", "1" }, { "parse", "3" }, { "find", "needle" } };
    for (const auto &command : commands) {
        std::vector<std::string> plainArgs { command[0], dir + "/plain.pcap" };
        plainArgs.insert(plainArgs.end(), command.begin() + 1, command.end());
        const CliRun expected = runCli(plainArgs);
        ASSERT_EQ(expected.status, 0) << command[0] << ": " << expected.err;
        ASSERT_NE(expected.out, "");
        for (const char *name : { "/x\xff\xfe.cap", "/y\xff\xfe.pcapng" }) {
            std::vector<std::string> args = plainArgs;
            args[1] = folder + name;
            const CliRun run = runCli(args);
            EXPECT_EQ(run.status, 0) << command[0] << ": " << run.err;
            EXPECT_EQ(run.out, expected.out) << command[0];
            EXPECT_EQ(run.err, "") << command[0];
        }
    }
    const CliRun verified = runCli({ "verify", folder + "/x\xff\xfe.cap" });
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out, "OK\n");

    const std::string missing = folder + "/z\xff\xfe.cap";
    const CliRun gone = runCli({ "list", missing });
    EXPECT_EQ(gone.status, 2);
    EXPECT_EQ(gone.err, "brindle-cli: " + missing + ": No such file or directory\n");
}
