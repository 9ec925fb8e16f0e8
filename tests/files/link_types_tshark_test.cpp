// The addresses and IP protocol of every packet of generated captures of
// each link type the list decodes (and of VLAN-tagged Ethernet), as the
// list's cells give them and as tshark reads the same files.
#include "capture/capture_file.h"
#include "decode/event_row.h"
#include "decode/name_tables.h"
#include "files_test_support.h"
#include "support/pcap_builder.h"
#include "support/peer_fields.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace testsupport;

namespace {

enum class Link { Ethernet, Sll, Sll2, Raw, Ipv4Only, Ipv6Only, Null, Loop };

struct Generated
{
    const char *name;
    Link link;
    std::uint32_t linkType; // as the file stores it
};

const Generated kCaptures[] = {
    { "tagged Ethernet", Link::Ethernet, 1 },
    { "Linux cooked", Link::Sll, 113 },
    { "Linux cooked v2", Link::Sll2, 276 },
    { "raw IP", Link::Raw, 101 },
    { "raw IPv4", Link::Ipv4Only, 228 },
    { "raw IPv6", Link::Ipv6Only, 229 },
    { "BSD loopback", Link::Null, 0 },
    { "OpenBSD loopback", Link::Loop, 108 },
};

// An IPv4 or IPv6 packet of a random protocol, none of which carries
// another IP header that tshark would also name.
Bytes networkPacket(std::mt19937 &random, bool ipv6, std::uint8_t &protocol)
{
    FrameBuilder f;
    const std::string host = std::to_string(1 + random() % 200);
    if (!ipv6) {
        const std::uint8_t protocols[] = { 6, 17, 1, 2, 132, 50, 103 };
        protocol = protocols[random() % std::size(protocols)];
        f.ipv4(protocol, ip4("10.0." + std::to_string(random() % 4) + "." + host),
            ip4("192.168.7." + host), 40);
        if (protocol == 6)
            f.tcp(std::uint16_t(33000 + random() % 100), 33999, std::uint32_t(random()), 0, 0x02);
        else if (protocol == 17)
            f.udp(std::uint16_t(33000 + random() % 100), 33999, 20).zeros(12);
        else if (protocol == 1)
            f.u8(8).u8(0).be16(0).be16(1).be16(std::uint16_t(random())).zeros(12); // echo request
        else
            f.zeros(20);
    } else {
        const std::uint8_t protocols[] = { 6, 17, 58 };
        protocol = protocols[random() % std::size(protocols)];
        f.ipv6(protocol, ip6("2001:db8::" + host), ip6("fe80::" + std::to_string(random() % 9 + 1)),
            20);
        if (protocol == 6)
            f.tcp(std::uint16_t(33000 + random() % 100), 33999, std::uint32_t(random()), 0, 0x02);
        else if (protocol == 17)
            f.udp(std::uint16_t(33000 + random() % 100), 33999, 20).zeros(12);
        else
            f.u8(128).u8(0).be16(0).be16(1).be16(std::uint16_t(random())).zeros(12); // echo request
    }
    return f.take();
}

Bytes framed(std::mt19937 &random, Link link, const Bytes &packet, bool ipv6)
{
    const Bytes sender = mac("02:00:00:00:00:0" + std::to_string(random() % 9));
    const std::uint16_t type = ipv6 ? 0x86DD : 0x0800;
    FrameBuilder f;
    switch (link) {
    case Link::Ethernet:
        switch (random() % 4) {
        case 0:
            f.ethernet(mac("02:00:00:00:00:ff"), sender, type);
            break;
        case 1:
            f.ethernet(mac("02:00:00:00:00:ff"), sender, 0x8100)
                .vlanTag(std::uint16_t(random() % 4095), type);
            break;
        case 2:
            f.ethernet(mac("02:00:00:00:00:ff"), sender, 0x88A8)
                .vlanTag(10, 0x8100)
                .vlanTag(2423, type);
            break;
        default:
            f.ethernet(mac("02:00:00:00:00:ff"), sender, 0x9100)
                .vlanTag(7, 0x8100)
                .vlanTag(8, type);
            break;
        }
        break;
    case Link::Sll:
        f.linuxSll(std::uint16_t(random() % 5), sender, type);
        break;
    case Link::Sll2:
        f.linuxSll2(type, std::uint32_t(1 + random() % 3), std::uint8_t(random() % 5), sender);
        break;
    case Link::Null:
        f.loopback(ipv6 ? (random() % 2 ? 24 : 30) : 2, false);
        break;
    case Link::Loop:
        f.loopback(ipv6 ? 28 : 2, true);
        break;
    case Link::Raw:
    case Link::Ipv4Only:
    case Link::Ipv6Only:
        break;
    }
    return f.raw(packet).take();
}

// A non-IP frame the link carries: ARP and a link-layer protocol.
Bytes nonIpFrame(std::mt19937 &random, Link link)
{
    const Bytes sender = mac("02:00:00:00:00:0" + std::to_string(random() % 9));
    const Bytes arp
        = FrameBuilder().arp(1, sender, ip4("10.0.0.9"), Bytes(6), ip4("10.0.0.1")).take();
    const bool isArp = random() % 2;
    const std::uint16_t type = isArp ? 0x0806 : 0x88CC;
    const Bytes body = isArp ? arp : Bytes(30, 0);
    FrameBuilder f;
    if (link == Link::Ethernet)
        f.ethernet(mac("ff:ff:ff:ff:ff:ff"), sender, 0x8100).vlanTag(5, type);
    else if (link == Link::Sll)
        f.linuxSll(1, sender, type);
    else
        f.linuxSll2(type, 2, 1, sender);
    return f.raw(body).take();
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(LinkTypesAgainstTshark, AddressesAndProtocolOfEveryPacket)
{
    if (!filestest::tsharkInstalled())
        GTEST_SKIP() << "tshark is not installed (tools/install-deps.sh installs it)";
    const TempDir dir;
    std::mt19937 random(20270104);
    for (const Generated &g : kCaptures) {
        SCOPED_TRACE(g.name);
        std::vector<TestPacket> packets;
        for (int i = 0; i < 300; ++i) {
            const bool nonIp
                = (g.link == Link::Ethernet || g.link == Link::Sll || g.link == Link::Sll2)
                && random() % 8 == 0;
            const bool ipv6
                = g.link == Link::Ipv6Only || (g.link != Link::Ipv4Only && random() % 3 == 0);
            std::uint8_t protocol = 0;
            const Bytes frame = nonIp
                ? nonIpFrame(random, g.link)
                : framed(random, g.link, networkPacket(random, ipv6, protocol), ipv6);
            packets.push_back({ frame, 1700000000u + std::uint32_t(i), 0 });
        }
        const std::string path = dir + "/" + std::to_string(g.linkType) + ".pcap";
        writeFile(path, buildSavefile(packets, { .linkType = g.linkType }));

        const std::vector<std::string> tshark
            = splitLines(filestest::commandOutput("tshark -r '" + path
                + "' -T fields -e ip.src -e ip.dst -e ipv6.src -e ipv6.dst -e ip.proto -e ipv6.nxt "
                  "2>/dev/null"));
        ASSERT_EQ(tshark.size(), packets.size());
        std::string error;
        const auto file = capture::CaptureFile::open(path, &error);
        ASSERT_TRUE(file) << error;
        std::uint64_t offset = file->firstRecordOffset();
        decode::PacketRecord record;
        int ipPackets = 0;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            SCOPED_TRACE("packet " + std::to_string(i + 1) + ": " + tshark[i]);
            ASSERT_TRUE(file->next(offset, record));
            const std::vector<std::string> f = testsupport::splitFields(tshark[i]);
            ASSERT_EQ(f.size(), 6u);
            const std::string source = testsupport::cellOf(record, decode::ColumnSource);
            const std::string dest = testsupport::cellOf(record, decode::ColumnDest);
            const std::string protocol = testsupport::cellOf(record, decode::ColumnProtocol);
            const bool ipv4 = !f[0].empty();
            const bool ipv6 = !f[2].empty();
            if (!ipv4 && !ipv6) {
                EXPECT_TRUE(protocol == "ARP" || protocol == "unknown") << protocol;
                continue;
            }
            ++ipPackets;
            EXPECT_EQ(source, ipv4 ? f[0] : f[2]);
            EXPECT_EQ(dest, ipv4 ? f[1] : f[3]);
            const int number = std::stoi(ipv4 ? f[4] : f[5]);
            const char *name = decode::IpProtocolName(std::uint8_t(number));
            EXPECT_EQ(protocol, name ? name : "");
        }
        EXPECT_GT(ipPackets, 250);
    }
}
