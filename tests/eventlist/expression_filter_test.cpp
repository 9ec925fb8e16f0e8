// The expression filter keeps exactly the packets tcpdump keeps for the same
// expression and file: a table of expressions over a real capture, a
// generated one, hand-built frames (some cut short by the snapshot length)
// and a raw-IP capture. The kept rows keep their order, whatever it is.
#include "eventlist_test_support.h"

#include "capture/filter_program.h"
#include "eventlist/list_expression_filter.h"
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

using namespace testsupport;

namespace {

const char *const kExpressions[] = {
    "host 10.77.0.2",
    "src host 10.77.0.1",
    "dst net 10.77.0.0/24",
    "net 192.168.0.0/16",
    "src net 10.0.0.0/8 and dst net 192.168.0.0/16",
    "ip6 host fd77::2",
    "ip6 net fd77::/64",
    "ip6 and src net fe80::/10",
    "host 10.9.9.9 or host 10.1.1.1",
    "port 80",
    "tcp port 8080",
    "udp dst port 53",
    "src port 4001",
    "portrange 5000-5002",
    "tcp portrange 1-1024",
    "tcp",
    "udp",
    "icmp",
    "icmp6",
    "igmp",
    "arp",
    "ip6",
    "ip proto 17",
    "vlan",
    "vlan 77",
    "vlan and udp port 5000",
    "ether broadcast",
    "ether multicast",
    "ether host 02:00:00:00:00:77",
    "ether src 00:aa:bb:cc:dd:ee",
    "ip broadcast",
    "ip multicast",
    "len > 1000",
    "len <= 64",
    "greater 500",
    "less 100",
    "tcp[tcpflags] & tcp-syn != 0",
    "tcp[tcpflags] & (tcp-syn|tcp-ack) == tcp-syn",
    "tcp[tcpflags] & tcp-rst != 0",
    "tcp[13] = 0x18",
    "ip[8] = 64",
    "ether[12:2] = 0x86dd",
    "ip[2:2] > 1000",
    "icmp[icmptype] = icmp-echo",
    "ip6[6] = 58",
    "not arp",
    "not ip and not ip6",
    "tcp and not port 80",
    "(tcp or udp) and not host 10.77.0.1",
    "host 10.77.0.1 and (port 8080 or icmp)",
    "udp or arp or icmp6",
    "not (tcp or udp) and ip",
    "tcp and host 10.1.1.1 and port 4000 and host 192.168.1.7 and port 80",
};

// Expressions libpcap refuses, each for a reason of its own.
const char *const kBadExpressions[] = {
    "tcp porrt 80",
    "port 70000",
    "host 10.0.0.300",
    "ether host 00:11:22",
    "(tcp",
    "portrange 9-1-",
};

struct Corpus
{
    std::string name;
    std::string path;
    // A classic savefile of the same records (for a pcapng file: tcpdump
    // writes what it keeps as classic records); empty: path itself.
    std::string classicTwin;
};

// The frames that the mixed packets lack: tagged, cut short, each TCP flag.
std::vector<TestPacket> handBuiltPackets()
{
    std::vector<TestPacket> packets = mixedPackets(600, 99);
    const Bytes a = mac("00:11:22:33:44:55");
    const Bytes b = mac("02:00:00:00:00:77");
    for (std::uint8_t flags : { 0x02, 0x12, 0x10, 0x18, 0x04, 0x11, 0x01 }) {
        FrameBuilder f;
        f.ethernet(a, b, 0x0800)
            .ipv4(6, ip4("10.77.0.1"), ip4("10.77.0.2"), 40)
            .tcp(51000, 443, 1, 2, flags);
        packets.push_back({ f.take() });
    }
    for (std::uint16_t vlan : { 77, 78 }) {
        FrameBuilder f;
        f.ethernet(mac("ff:ff:ff:ff:ff:ff"), b, 0x8100).be16(vlan).be16(0x0800);
        f.ipv4(17, ip4("10.78.0.1"), ip4("10.78.0.2"), 36).udp(40000, 5000, 16).text("tagged!!");
        packets.push_back({ f.take() });
    }
    {
        // A large frame: its wire length says more than the snapshot kept.
        FrameBuilder f;
        f.ethernet(a, b, 0x0800)
            .ipv4(17, ip4("10.77.0.1"), ip4("10.77.0.255"), 1428)
            .udp(5001, 5001, 1408);
        f.zeros(1400);
        TestPacket big { f.take() };
        packets.push_back(big);
    }
    {
        FrameBuilder f; // to everyone: "ip broadcast" with the netmask of a file, 0
        f.ethernet(mac("ff:ff:ff:ff:ff:ff"), b, 0x0800)
            .ipv4(17, ip4("0.0.0.0"), ip4("255.255.255.255"), 28)
            .udp(68, 67, 8);
        packets.push_back({ f.take() });
    }
    for (bool reply : { false, true }) {
        // One conversation, both ways.
        FrameBuilder f;
        f.ethernet(a, b, 0x0800)
            .ipv4(6, ip4(reply ? "192.168.1.7" : "10.1.1.1"),
                ip4(reply ? "10.1.1.1" : "192.168.1.7"), 40)
            .tcp(reply ? 80 : 4000, reply ? 4000 : 80, 1, 2, 0x10);
        packets.push_back({ f.take() });
    }
    {
        FrameBuilder f; // IGMP
        f.ethernet(mac("01:00:5e:00:00:16"), b, 0x0800)
            .ipv4(2, ip4("10.77.0.1"), ip4("224.0.0.22"), 28)
            .zeros(8);
        packets.push_back({ f.take() });
    }
    std::shuffle(packets.begin() + 600, packets.end(), std::mt19937(7));
    return packets;
}

// IPv4 without a link header (link type 101).
std::vector<TestPacket> rawIpPackets()
{
    std::vector<TestPacket> packets;
    for (int i = 0; i < 40; ++i) {
        FrameBuilder f;
        const std::string host = "10.77.0." + std::to_string(1 + i % 3);
        if (i % 2 == 0)
            f.ipv4(6, ip4(host), ip4("192.168.1.7"), 40)
                .tcp(std::uint16_t(4000 + i % 5), 80, 1, 0, std::uint8_t(i % 3 == 0 ? 2 : 16));
        else
            f.ipv4(17, ip4("10.9.9.9"), ip4(host), 28).udp(53, std::uint16_t(5000 + i % 4), 8);
        packets.push_back({ f.take() });
    }
    return packets;
}

struct Record
{
    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0;
    std::uint32_t wireLength = 0;
    std::string bytes;
    bool operator==(const Record &) const = default;
};

// Every record of a little-endian classic savefile, as libpcap reads it:
// bytes past the snapshot length are skipped.
std::vector<Record> recordsOf(const std::string &path)
{
    const Bytes file = readFile(path);
    std::vector<Record> records;
    const auto field = [&file](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, file.data() + at, 4);
        return v;
    };
    if (file.size() < 24)
        return records;
    const std::uint32_t snapLength = capture::FilterProgram::effectiveSnapLength(field(16));
    for (std::size_t at = 24; at + 16 <= file.size();) {
        Record record { field(at), field(at + 4), field(at + 12), {} };
        const std::uint32_t captured = field(at + 8);
        if (at + 16 + captured > file.size())
            break;
        record.bytes.assign(
            reinterpret_cast<const char *>(file.data() + at + 16), std::min(captured, snapLength));
        records.push_back(std::move(record));
        at += 16 + captured;
    }
    return records;
}

struct TcpdumpResult
{
    bool compiled = false;
    std::string reason; // libpcap's, when it did not compile
    std::vector<std::uint32_t> packets; // the file positions of the packets kept
};

// What tcpdump -r FILE -w OUT EXPRESSION keeps: its records are those of
// the file in order, so each is found by walking the file's from the last
// one found (two equal records pass or fail alike).
TcpdumpResult tcpdumpKeeps(const std::string &file, const std::vector<Record> &all,
    const std::string &expression, const std::string &scratch)
{
    TcpdumpResult result;
    const std::string out = scratch + "/kept.pcap";
    const std::string log = scratch + "/tcpdump.log";
    std::string error;
    result.compiled
        = runProgram({ "tcpdump", "-r", file, "-w", out, expression }, { true, log, {} }, &error);
    if (!result.compiled) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("tcpdump: ", 0) == 0)
                result.reason = line.substr(9);
        }
        return result;
    }
    std::size_t from = 0;
    for (const Record &kept : recordsOf(out)) {
        while (from < all.size() && !(all[from] == kept))
            ++from;
        if (from == all.size()) {
            ADD_FAILURE() << "tcpdump kept a record the file does not hold, for " << expression;
            break;
        }
        result.packets.push_back(std::uint32_t(from++));
    }
    std::remove(out.c_str());
    return result;
}

bool haveTcpdump()
{
    std::string error;
    return runProgram({ "tcpdump", "--version" }, { true, {}, {} }, &error);
}

class ExpressionFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveTcpdump())
            GTEST_SKIP() << "tcpdump is not installed (tools/install-deps.sh installs it)";
        corpus.push_back(
            { "real veth traffic", std::string(BRINDLE_TEST_DATA) + "/veth_traffic.pcap", {} });
        const std::string generated = dir + "/generated.pcap";
        std::string error;
        ASSERT_TRUE(runProgram({ BRINDLE_GEN_CAPTURE, "20000", generated }, { true, {}, {} }, &error))
            << error;
        corpus.push_back({ "generated", generated, {} });
        SavefileOptions shortSnap;
        shortSnap.snapLen = 96; // the large frames are cut short
        writeFile(dir + "/built.pcap", buildSavefile(handBuiltPackets(), shortSnap));
        corpus.push_back({ "hand-built, snapshot 96", dir + "/built.pcap", {} });
        SavefileOptions raw;
        raw.linkType = 101;
        writeFile(dir + "/raw.pcap", buildSavefile(rawIpPackets(), raw));
        corpus.push_back({ "raw IP", dir + "/raw.pcap", {} });
        // pcapng, read through libpcap into a copy: its link type is already libpcap's own.
        writeFile(dir + "/built.pcapng", buildPcapng(handBuiltPackets()));
        writeFile(dir + "/built-twin.pcap", buildSavefile(handBuiltPackets()));
        corpus.push_back({ "hand-built, pcapng", dir + "/built.pcapng", dir + "/built-twin.pcap" });
        writeFile(dir + "/raw.pcapng", buildPcapng(rawIpPackets(), 101));
        corpus.push_back({ "raw IP, pcapng", dir + "/raw.pcapng", dir + "/raw.pcap" });
    }

    TempDir dir;
    std::vector<Corpus> corpus;
};

std::vector<std::uint32_t> identity(std::size_t count)
{
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = std::uint32_t(i);
    return order;
}

} // namespace

TEST_F(ExpressionFilterTest, KeepsExactlyWhatTcpdumpKeeps)
{
    std::map<std::string, int> keptSomewhere;
    std::map<std::string, int> droppedSomewhere;
    for (const Corpus &capture : corpus) {
        SCOPED_TRACE(capture.name);
        std::string error;
        const auto file = capture::CaptureFile::open(capture.path, &error);
        ASSERT_TRUE(file) << error;
        const std::vector<std::uint64_t> all = file->recordOffsets();
        const auto offsets = std::make_shared<const EventRows::Offsets>(all.begin(), all.end());
        const std::vector<Record> records
            = recordsOf(capture.classicTwin.empty() ? capture.path : capture.classicTwin);
        ASSERT_EQ(records.size(), all.size());
        // A sorted list: the kept rows keep that order.
        std::vector<std::uint32_t> shuffled = identity(all.size());
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
        const EventRows inFileOrder(
            file, offsets, std::make_shared<const EventRows::Order>(identity(all.size())), false);
        const EventRows inOtherOrder(
            file, offsets, std::make_shared<const EventRows::Order>(shuffled), false);
        for (const char *expression : kExpressions) {
            SCOPED_TRACE(expression);
            const TcpdumpResult expected = tcpdumpKeeps(capture.path, records, expression, dir);
            std::string reason;
            const auto program = capture::FilterProgram::compileFor(expression, *file, &reason);
            if (!expected.compiled) {
                // Expressions about Ethernet do not compile for raw IP, here as there.
                EXPECT_FALSE(program);
                EXPECT_EQ(reason, expected.reason);
                continue;
            }
            ASSERT_TRUE(program) << reason;
            EXPECT_EQ(listfilter::packetsOfRowsMatching(inFileOrder, *program), expected.packets);
            std::vector<std::uint32_t> keptInOrder;
            std::copy_if(shuffled.begin(), shuffled.end(), std::back_inserter(keptInOrder),
                [&](std::uint32_t p) {
                    return std::binary_search(expected.packets.begin(), expected.packets.end(), p);
                });
            EXPECT_EQ(listfilter::packetsOfRowsMatching(inOtherOrder, *program), keptInOrder);
            keptSomewhere[expression] += !expected.packets.empty();
            droppedSomewhere[expression] += expected.packets.size() < all.size();
        }
    }
    // Each expression tells packets apart somewhere: none is empty or total everywhere.
    for (const char *expression : kExpressions) {
        EXPECT_GT(keptSomewhere[expression], 0) << expression << " keeps nothing in any capture";
        EXPECT_GT(droppedSomewhere[expression], 0)
            << expression << " keeps everything in every capture";
    }
}

TEST_F(ExpressionFilterTest, BadExpressionGivesLibpcapsReason)
{
    const std::string path = corpus.front().path;
    std::string error;
    const auto file = capture::CaptureFile::open(path, &error);
    ASSERT_TRUE(file) << error;
    for (const char *expression : kBadExpressions) {
        SCOPED_TRACE(expression);
        const TcpdumpResult expected = tcpdumpKeeps(path, {}, expression, dir);
        ASSERT_FALSE(expected.compiled);
        std::string reason;
        EXPECT_FALSE(capture::FilterProgram::compileFor(expression, *file, &reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(reason, expected.reason);
    }
}

TEST(ExpressionFilter, RowsShowingNoPacketAndCancelKeepNothing)
{
    CaptureRows capture(mixedPackets(300));
    ASSERT_TRUE(capture.file);
    std::string reason;
    const auto program = capture::FilterProgram::compileFor("udp or arp", *capture.file, &reason);
    ASSERT_TRUE(program) << reason;
    // The hint row shows no packet.
    const EventRows hint(
        capture.file, capture.offsets, std::make_shared<const EventRows::Order>(), true);
    EXPECT_TRUE(listfilter::packetsOfRowsMatching(hint, *program).empty());
    // A row past the file's packets (a capture still growing) is not kept.
    std::vector<std::uint32_t> order = capture.fileOrder();
    order.push_back(std::uint32_t(capture.packetCount() + 5));
    const std::vector<std::uint32_t> kept
        = listfilter::packetsOfRowsMatching(capture.rows(order), *program);
    EXPECT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), capture.packetCount());
    EXPECT_EQ(std::count(kept.begin(), kept.end(), std::uint32_t(capture.packetCount() + 5)), 0);
    // A packet shown in two rows keeps both.
    order = { kept.front(), 0, kept.front() };
    const std::vector<std::uint32_t> twice
        = listfilter::packetsOfRowsMatching(capture.rows(order), *program);
    EXPECT_EQ(std::count(twice.begin(), twice.end(), kept.front()), 2);
    // Cancelled: nothing, never a part.
    capture::JobProgress progress;
    progress.cancel();
    EXPECT_TRUE(
        listfilter::packetsOfRowsMatching(capture.rows(capture.fileOrder()), *program, &progress)
            .empty());
}
