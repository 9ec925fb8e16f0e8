// A real "tcpdump -i any" capture (a Linux cooked capture) of traffic in a
// network namespace of the test's own making: the list's addresses and
// Protocol cells against tshark's reading of the same file.
#include "capture/capture_file.h"
#include "decode/event_row.h"
#include "decode/name_tables.h"
#include "support/pcap_builder.h"
#include "support/peer_fields.h"
#include "support/temp_dir.h"
#include "veth_namespaces.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool installed(const char *program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string output(const std::string &command)
{
    std::string text;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    pclose(pipe);
    return text;
}

} // namespace

TEST(CookedCapture, AnyInterfaceCaptureReadsAsTsharkReadsIt)
{
    if (!livetest::runningAsRoot())
        GTEST_SKIP() << "needs root for network namespaces";
    if (!installed("tcpdump") || !installed("tshark") || !installed("ping"))
        GTEST_SKIP() << "needs tcpdump, tshark and ping (tools/install-deps.sh installs them)";
    livetest::VethNamespaces veth;
    ASSERT_TRUE(veth.ok()) << veth.error();
    const testsupport::TempDir dir;
    const std::string file = dir + "/any.pcap";
    const std::string inNamespace = "ip netns exec " + veth.captureNamespace + " ";
    // The namespaces have IPv6 turned off against stray traffic: on for the loopback only.
    ASSERT_EQ(std::system((inNamespace + "sysctl -qw net.ipv6.conf.lo.disable_ipv6=0").c_str()), 0);
    ASSERT_EQ(std::system((inNamespace + "ip link set lo up").c_str()), 0);
    // IPv4 and IPv6 echoes over the namespace's loopback, seen on "any".
    const std::string script = "tcpdump -i any -U -n -Z root -w '" + file
        + "' >/dev/null 2>&1 & pid=$!; sleep 1; " + "ping -c 4 -i 0.2 "
        + livetest::VethNamespaces::kCaptureAddress + " >/dev/null; "
        + "ping -6 -c 4 -i 0.2 ::1 >/dev/null; sleep 0.5; kill -INT $pid; wait $pid";
    ASSERT_EQ(std::system((inNamespace + "sh -c '" +
                  [&] {
                      std::string quoted;
                      for (char c : script)
                          quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
                      return quoted;
                  }()
                  + "'")
                              .c_str()),
        0);

    std::string error;
    const auto capture = capture::CaptureFile::open(file, &error);
    ASSERT_TRUE(capture) << error;
    EXPECT_TRUE(capture->decodedLinkType() == decode::LinkType::LinuxSll2
        || capture->decodedLinkType() == decode::LinkType::LinuxSll)
        << "link type " << capture->linkType();
    std::stringstream tshark(output("tshark -r '" + file
        + "' -T fields -e ip.src -e ip.dst -e ipv6.src -e ipv6.dst -e ip.proto -e ipv6.nxt"
          " 2>/dev/null"));
    std::uint64_t offset = capture->firstRecordOffset();
    decode::PacketRecord record;
    int ipv4 = 0, ipv6 = 0, packets = 0;
    for (std::string line; std::getline(tshark, line);) {
        SCOPED_TRACE("packet " + std::to_string(packets + 1) + ": " + line);
        ASSERT_TRUE(capture->next(offset, record));
        ++packets;
        std::vector<std::string> f = testsupport::splitFields(line);
        f.resize(6);
        const bool isIpv4 = !f[0].empty();
        if (!isIpv4 && f[2].empty())
            continue;
        (isIpv4 ? ipv4 : ipv6) += 1;
        EXPECT_EQ(testsupport::cellOf(record, decode::ColumnSource), isIpv4 ? f[0] : f[2]);
        EXPECT_EQ(testsupport::cellOf(record, decode::ColumnDest), isIpv4 ? f[1] : f[3]);
        const char *name = decode::IpProtocolName(unsigned(std::stoi(isIpv4 ? f[4] : f[5])));
        EXPECT_EQ(testsupport::cellOf(record, decode::ColumnProtocol), name ? name : "");
    }
    EXPECT_FALSE(capture->next(offset, record)) << "tshark read fewer packets";
    // Echoes of both families were seen (the first IPv6 ones may go while
    // the loopback's address is still being checked).
    EXPECT_GE(ipv4, 4);
    EXPECT_GE(ipv6, 2);
}
